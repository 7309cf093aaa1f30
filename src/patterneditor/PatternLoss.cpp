#include "patterneditor/PatternLoss.h"

#include "modulefiles/GridModuleRules.h"
#include "modulefiles/ModuleFile.h"

#include <set>

namespace
{
using Kind = ModulePattern::Kind;
using Step = ModulePattern::Step;

constexpr int maxListed = 6;

const ModulePattern::Rhythm* find (const ModulePattern& pattern, int index)
{
    for (const auto& rhythm : pattern.rhythms)
        if (rhythm.index == index)
            return &rhythm;

    return nullptr;
}

/** A step's length in steps and its hold, as it sounds in a pattern of this kind. */
std::pair<float, bool> soundOf (const Step& step, Kind kind)
{
    return kind == Kind::grid ? std::pair { GridModuleRules::noteLength, true } : std::pair { step.length, step.sustain };
}

juce::String plural (int count, const char* one, const char* many)
{
    return juce::String (count) + " " + (count == 1 ? one : many);
}

/** "rhythm 0 beats 13, 14" and so on, up to a few places. */
class Places final
{
public:
    void add (int rhythm, int beat) { places.emplace_back (rhythm, beat); }
    int size() const { return (int) places.size(); }

    juce::String describe() const
    {
        juce::StringArray shown;
        int lastRhythm = -1;

        for (size_t i = 0; i < places.size() && i < (size_t) maxListed; ++i)
        {
            const auto [rhythm, beat] = places[i];
            shown.add ((rhythm != lastRhythm ? "rhythm " + juce::String (rhythm) + " beat " : juce::String()) + juce::String (beat));
            lastRhythm = rhythm;
        }

        return shown.joinIntoString (", ") + (places.size() > (size_t) maxListed ? " and " + juce::String ((int) places.size() - maxListed) + " more" : juce::String());
    }

private:
    std::vector<std::pair<int, int>> places;
};

juce::String interval (float semitones)
{
    return (semitones > 0.0f ? "+" : "") + ModuleFile::formatNumber (semitones);
}
} // namespace

juce::StringArray PatternLoss::between (const ModulePattern& before, const ModulePattern& after, int droppedKeys)
{
    juce::StringArray losses;
    Places notes, intervals, lengths, holds, rests;
    std::set<float> intervalValues;

    for (const auto& old : before.rhythms)
    {
        const auto* now = find (after, old.index);
        const auto name = "rhythm " + juce::String (old.index);

        if (now == nullptr)
        {
            const auto count = (int) std::count_if (old.beats.begin(), old.beats.end(), [] (const Step& s)
                                                    { return s.on; });
            losses.add (name + (count > 0 ? " and its " + plural (count, "note", "notes") : juce::String()));
            continue;
        }

        // A grid layer's span and selection are fixed, so they say nothing a grid file held.
        if (before.kind == Kind::detailed && now->bars != old.bars)
            losses.add (name + "'s span of " + ModuleFile::formatNumber (old.bars) + " bars (now " + ModuleFile::formatNumber (now->bars) + ")");

        // A rhythm that played all its steps and still does loses nothing by its count.
        const auto playedAll = old.selection == (float) old.steps && now->selection == (float) now->steps;

        if (before.kind == Kind::detailed && now->selection != old.selection && ! playedAll)
            losses.add (name + " playing " + ModuleFile::formatNumber (old.selection) + " of its " + juce::String (old.steps)
                        + " steps (now " + ModuleFile::formatNumber (now->selection) + ")");

        for (int b = 1; b <= ModulePattern::maxSteps; ++b)
        {
            const auto& was = old.beats[(size_t) b - 1];
            const auto& is = now->beats[(size_t) b - 1];

            if (was.on && ! is.on)
            {
                notes.add (old.index, b);
                continue;
            }

            if (! was.on)
            {
                if (! was.isEmpty() && is.isEmpty())
                    rests.add (old.index, b);

                continue;
            }

            if (was.semitone != is.semitone || was.octave != is.octave)
            {
                intervals.add (old.index, b);
                intervalValues.insert (was.semitone + 12.0f * was.octave);
            }

            const auto [oldLength, oldHold] = soundOf (was, before.kind);
            const auto [newLength, newHold] = soundOf (is, after.kind);

            if (oldLength != newLength)
                lengths.add (old.index, b);

            if (oldHold != newHold)
                holds.add (old.index, b);
        }
    }

    if (notes.size() > 0)
        losses.add (plural (notes.size(), "note", "notes") + " (" + notes.describe() + ")");

    if (intervals.size() > 0)
    {
        juce::StringArray values;

        for (const auto value : intervalValues)
            values.add (interval (value));

        losses.add (plural (intervals.size(), "interval", "intervals") + " (" + values.joinIntoString (", ") + " on " + intervals.describe() + ")");
    }

    const auto what = after.kind == Kind::grid && before.kind == Kind::detailed ? juce::String (": a grid note lasts its whole step, held") : juce::String();

    if (lengths.size() > 0)
        losses.add ("the length of " + plural (lengths.size(), "note", "notes") + " (" + lengths.describe() + ")" + what);

    if (holds.size() > 0)
        losses.add ("whether " + plural (holds.size(), "note is", "notes are") + " held (" + holds.describe() + ")" + (lengths.size() > 0 ? juce::String() : what));

    if (rests.size() > 0)
        losses.add ("the values kept on " + plural (rests.size(), "rest", "rests") + " (" + rests.describe() + ")");

    if (before.kind == Kind::detailed && before.barOffset != 0.0f && after.barOffset != before.barOffset)
        losses.add ("the bar offset of " + ModuleFile::formatNumber (before.barOffset) + (before.barOffset == 1.0f ? " bar" : " bars"));

    // A grid's layers start together; a detailed module plays its rhythms one after another.
    if (before.kind == Kind::grid && after.kind == Kind::detailed
        && std::count_if (after.rhythms.begin(), after.rhythms.end(), [] (const auto& r)
                          { return r.on; })
               > 1)
        losses.add ("the layers playing together: a detailed module plays its rhythms one after another");

    if (droppedKeys > 0)
        losses.add (plural (droppedKeys, "key", "keys") + " of the file that the engine never reads");

    return losses;
}

juce::StringArray PatternLoss::retimed (const ModulePattern& before, const ModulePattern& after)
{
    juce::StringArray lines;

    for (const auto& old : before.rhythms)
    {
        const auto* now = find (after, old.index);

        if (now == nullptr || now->steps == old.steps)
            continue;

        // The first step starts the rhythm whatever its length; every later one moves.
        Places moved;

        for (int b = 2; b <= juce::jmin (old.steps, now->steps); ++b)
            if (old.beats[(size_t) b - 1].on && now->beats[(size_t) b - 1].on)
                moved.add (old.index, b);

        if (moved.size() > 0)
            lines.add ("the timing of " + plural (moved.size(), "note", "notes") + " kept (" + moved.describe() + "): "
                       + juce::String (now->steps) + " steps now share its " + ModuleFile::formatNumber (now->bars) + " " + (now->bars == 1.0f ? "bar" : "bars")
                       + ", where " + juce::String (old.steps) + " did");
    }

    return lines;
}
