#include "patterneditor/RangeEdits.h"

#include "notation/PatternNotation.h"
#include "patterneditor/StepInterval.h"

#include <algorithm>

namespace
{
using Step = ModulePattern::Step;
using Rhythm = ModulePattern::Rhythm;

const char* kindWord (ModulePattern::Kind kind)
{
    return kind == ModulePattern::Kind::grid ? "grid" : "detailed";
}

/** The rhythms of a pattern the block covers, to change. */
std::vector<Rhythm*> coveredRhythms (ModulePattern& pattern, const StepRange& range)
{
    std::vector<Rhythm*> covered;

    for (auto& rhythm : pattern.rhythms)
        if (rhythm.index >= range.getFirstRhythm() && rhythm.index <= range.getLastRhythm() && ! range.isEmpty())
            covered.push_back (&rhythm);

    return covered;
}

/** Calls f for each cell of the block, in the rows' own steps. */
template <typename F>
void forEachCell (ModulePattern& pattern, const StepRange& range, F&& f)
{
    for (auto* rhythm : coveredRhythms (pattern, range))
        for (auto b = range.getFirstBeat(); b <= juce::jmin (range.getLastBeat(), rhythm->steps); ++b)
            f (*rhythm, rhythm->beats[(size_t) b - 1]);
}

juce::Result nothingSelected()
{
    return juce::Result::fail ("select some steps first (Shift-click or Shift and the arrows)");
}

juce::Result noNotes()
{
    return juce::Result::fail ("the selection holds no notes");
}

/** The first statement of a pattern's text, past blank lines and comments. */
int firstStatementLine (const juce::StringArray& lines)
{
    for (int i = 0; i < lines.size(); ++i)
        if (const auto statement = lines[i].upToFirstOccurrenceOf ("#", false, false).trim(); statement.isNotEmpty())
            return i;

    return -1;
}
} // namespace

juce::String RangeEdits::toText (const ModulePattern& pattern, const StepRange& range)
{
    ModulePattern part;
    part.kind = pattern.kind;

    for (const auto& rhythm : pattern.rhythms)
    {
        if (! range.contains (rhythm.index, range.getFirstBeat()))
            continue;

        Rhythm copy;
        copy.index = (int) part.rhythms.size();
        copy.steps = range.getWidth();
        copy.selection = (float) copy.steps;

        for (int i = 0; i < copy.steps; ++i)
            if (range.getFirstBeat() + i <= rhythm.steps)
                copy.beats[(size_t) i] = rhythm.beats[(size_t) (range.getFirstBeat() + i - 1)];

        part.rhythms.push_back (copy);
    }

    return PatternNotation::print (part);
}

bool RangeEdits::holdsSteps (const juce::String& text)
{
    const auto lines = juce::StringArray::fromLines (text);
    const auto first = firstStatementLine (lines);
    const auto statement = first < 0 ? juce::String() : lines[first].upToFirstOccurrenceOf ("#", false, false).trim();
    return statement == "detailed" || statement == "grid";
}

juce::Result RangeEdits::paste (PatternDocument& document, const juce::String& text, int rhythm, int beat, StepRange& pasted)
{
    if (! holdsSteps (text))
        return juce::Result::fail ("the clipboard holds no copied steps");

    // Read as the pattern's own kind, so the notation refuses what this kind cannot hold.
    auto lines = juce::StringArray::fromLines (text);
    lines.set (firstStatementLine (lines), kindWord (document.getPattern().kind));
    ModulePattern copied;

    if (const auto parsed = PatternNotation::parse (lines.joinIntoString ("\n"), copied); parsed.failed())
        return juce::Result::fail ("the copied steps do not fit this pattern: " + parsed.getErrorMessage());

    const auto& rows = document.getPattern().rhythms;
    const auto start = std::find_if (rows.begin(), rows.end(), [rhythm] (const auto& r)
                                     { return r.index == rhythm; });

    if (start == rows.end() || beat < 1)
        return juce::Result::fail ("put the cursor on a step to paste at");

    auto written = StepRange();
    const auto result = document.edit ("Paste", [&] (ModulePattern& next)
                                       {
                                           const auto first = (size_t) std::distance (rows.begin(), start);

                                           for (size_t k = 0; k < copied.rhythms.size(); ++k)
                                           {
                                               const auto& source = copied.rhythms[k];
                                               auto* target = first + k < next.rhythms.size() ? &next.rhythms[first + k] : nullptr;

                                               for (int i = 0; i < source.steps; ++i)
                                               {
                                                   const auto& step = source.beats[(size_t) i];
                                                   const auto b = beat + i;

                                                   if (target != nullptr && b <= target->steps)
                                                   {
                                                       target->beats[(size_t) b - 1] = step;
                                                       written = written.isEmpty() ? StepRange::cell (target->index, b)
                                                                                   : StepRange (written.getFirstRhythm(), written.getFirstBeat(), target->index, juce::jmax (b, written.getLastBeat()));
                                                   }
                                                   else if (! step.isEmpty())
                                                   {
                                                       return juce::Result::fail (target == nullptr ? "the copied steps have " + juce::String ((int) copied.rhythms.size()) + " rows: there are not as many from rhythm " + juce::String (rhythm) + " down"
                                                                                                    : "the copied steps reach past rhythm " + juce::String (target->index) + "'s " + juce::String (target->steps) + " steps");
                                                   }
                                               }
                                           }

                                           return juce::Result::ok(); });

    if (result.wasOk())
        pasted = written;

    return result;
}

juce::Result RangeEdits::clear (PatternDocument& document, const StepRange& range, const juce::String& name)
{
    if (range.rhythmsIn (document.getPattern()).empty())
        return nothingSelected();

    return document.edit (name, [&] (ModulePattern& next)
                          {
                              forEachCell (next, range, [] (Rhythm&, Step& step)
                                           { step = Step {}; });
                              return juce::Result::ok(); });
}

juce::Result RangeEdits::nudge (PatternDocument& document, const StepRange& range, int by)
{
    jassert (by == 1 || by == -1);

    if (range.rhythmsIn (document.getPattern()).empty())
        return nothingSelected();

    return document.edit (by > 0 ? "Nudge right" : "Nudge left", [&] (ModulePattern& next)
                          {
                              for (auto* rhythm : coveredRhythms (next, range))
                              {
                                  const auto first = range.getFirstBeat(), last = juce::jmin (range.getLastBeat(), rhythm->steps);

                                  if (first > rhythm->steps)
                                      continue;

                                  if (first + by < 1 || last + by > rhythm->steps)
                                      return juce::Result::fail ("the selection is at the " + juce::String (by < 0 ? "first" : "last") + " step of rhythm " + juce::String (rhythm->index));

                                  // The span the block and the step it moves over take, rotated by one.
                                  auto* from = rhythm->beats.data() + (by < 0 ? first - 2 : first - 1);
                                  auto* to = rhythm->beats.data() + (by < 0 ? last : last + 1);

                                  if (by < 0)
                                      std::rotate (from, from + 1, to);
                                  else
                                      std::rotate (from, to - 1, to);
                              }

                              return juce::Result::ok(); });
}

juce::Result RangeEdits::transpose (PatternDocument& document, const StepRange& range, int semitones, int octaves)
{
    if (range.rhythmsIn (document.getPattern()).empty())
        return nothingSelected();

    const auto kind = document.getPattern().kind;
    const auto oneCell = range.getWidth() == 1 && range.rhythmsIn (document.getPattern()).size() == 1;
    return document.edit ("Transpose", [&] (ModulePattern& next)
                          {
                              auto moved = 0;
                              auto why = noNotes();

                              forEachCell (next, range, [&] (Rhythm&, Step& step)
                                           {
                                               // A rest is passed over, and named when it is all there is.
                                               if (! step.on && kind != ModulePattern::Kind::grid)
                                               {
                                                   if (oneCell)
                                                       why = StepInterval::checkTransposable (step, kind);

                                                   return;
                                               }

                                               if (const auto done = StepInterval::transpose (step, kind, semitones, octaves); done.wasOk())
                                                   ++moved;
                                               else
                                                   why = done; });

                              return moved > 0 ? juce::Result::ok() : why; });
}

float RangeEdits::audibleVelocity (float velocity)
{
    return juce::jlimit (minimumVelocity, 1.0f, std::round (velocity * 127.0f) / 127.0f);
}

juce::Result RangeEdits::scaleVelocities (PatternDocument& document, const StepRange& range, float factor)
{
    if (range.rhythmsIn (document.getPattern()).empty())
        return nothingSelected();

    return document.edit ("Scale velocities", [&] (ModulePattern& next)
                          {
                              auto notes = 0;

                              forEachCell (next, range, [&] (Rhythm&, Step& step)
                                           {
                                               if (step.on)
                                               {
                                                   step.velocity = audibleVelocity (step.velocity * factor);
                                                   ++notes;
                                               } });

                              return notes > 0 ? juce::Result::ok() : noNotes(); });
}
