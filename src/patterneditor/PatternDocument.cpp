#include "patterneditor/PatternDocument.h"

#include "notation/Plural.h"
#include "patterneditor/PatternEdit.h"
#include "patterneditor/PatternLoss.h"
#include "patterneditor/RowTools.h"

#include "modulefiles/GridModuleRules.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int newRhythmSteps = 16;

/** Gives a rhythm its index and its steps, all of them played. */
void shape (ModulePattern::Rhythm& rhythm, int index, int steps)
{
    rhythm.index = index;
    rhythm.steps = steps;
    rhythm.selection = (float) steps;
}

ModulePattern::Rhythm makeRhythm (int index, int steps)
{
    ModulePattern::Rhythm rhythm;
    shape (rhythm, index, steps);
    return rhythm;
}

/** A rhythm by index, const or not as the pattern is. */
template <typename Pattern>
auto* find (Pattern& pattern, int index)
{
    for (auto& rhythm : pattern.rhythms)
        if (rhythm.index == index)
            return &rhythm;

    return static_cast<decltype (&pattern.rhythms.front())> (nullptr);
}

juce::Result noRhythm (int index)
{
    return juce::Result::fail ("the pattern has no rhythm " + juce::String (index));
}

juce::Result noBeat (int beat)
{
    return juce::Result::fail ("a rhythm has beats 1 to 32, not " + juce::String (beat));
}

bool sameRhythm (const ModulePattern::Rhythm& a, const ModulePattern::Rhythm& b)
{
    return a.index == b.index && a.on == b.on && a.steps == b.steps && a.bars == b.bars && a.selection == b.selection
           && a.beats == b.beats;
}

/** The keys kept from the file, dropped or given back as one step of an edit. */
class KeptEntriesEdit final : public juce::UndoableAction
{
public:
    using Entries = std::vector<ModuleFile::Entry>;

    KeptEntriesEdit (Entries beforeEdit, Entries afterEdit, std::function<void (Entries)> applyEntries)
        : before (std::move (beforeEdit))
        , after (std::move (afterEdit))
        , apply (std::move (applyEntries))
    {
    }

    bool perform() override
    {
        apply (after);
        return true;
    }

    bool undo() override
    {
        apply (before);
        return true;
    }

private:
    Entries before, after;
    std::function<void (Entries)> apply;
};

bool samePattern (const ModulePattern& a, const ModulePattern& b)
{
    return a.kind == b.kind && a.description == b.description && a.barOffset == b.barOffset
           && std::equal (a.rhythms.begin(), a.rhythms.end(), b.rhythms.begin(), b.rhythms.end(), sameRhythm);
}
} // namespace

PatternDocument::PatternDocument()
{
    newPattern (Kind::detailed);
}

void PatternDocument::newPattern (Kind kind, const juce::File& target)
{
    ModulePattern fresh;
    fresh.kind = kind;

    // The rhythm is shaped where it lies in the vector, never copied in from a temporary:
    // GCC 12.2 at -O2 and above drops the stores that fill such a temporary once its stack
    // slot is reused (here by the empty kept entries). It copies the temporary into the new
    // heap block with an inline "rep movsq" whose source address it works out from that
    // block's address, its RTL alias analysis does not tie that read to the slot, and its
    // dead-store elimination (-fdse) deletes the stores into it: a new document of 0 steps.
    shape (fresh.rhythms.emplace_back(), 0, newRhythmSteps);
    reset (fresh, {}, target);
}

void PatternDocument::adopt (const ModulePattern& next)
{
    reset (next, {}, juce::File());
}

void PatternDocument::adoptUnsaved (const ModulePattern& next)
{
    reset (next, {}, juce::File());
    neverSaved = true;
}

void PatternDocument::reset (const ModulePattern& next, std::vector<ModuleFile::Entry> kept, const juce::File& source)
{
    pattern = next;
    keptEntries = std::move (kept);
    file = source;
    undoManager.clearUndoHistory();
    savedPattern = pattern;
    savedKeptEntries = keptEntries;
    neverSaved = false;
    readWholePattern();
    sendChangeMessage();
}

juce::Result PatternDocument::open (const juce::File& fileToOpen, juce::StringArray& warnings)
{
    ModuleFile::Contents contents;

    if (const auto read = ModuleFile::readNamed (fileToOpen, contents); read.failed())
        return read;

    if (const auto opened = openReading (contents.reading, contents.description, fileToOpen, warnings); opened.failed())
        return juce::Result::fail (fileToOpen.getFullPathName() + ": " + opened.getErrorMessage());

    return juce::Result::ok();
}

juce::Result PatternDocument::openReading (const ModuleSettingsReader::Reading& pluginReading,
                                           const juce::String& description,
                                           const juce::File& source,
                                           juce::StringArray& warnings)
{
    if (pluginReading.settings.kind == ModuleSettings::Kind::none)
        return juce::Result::fail ("its \"fileType\" names no kind of module, so the plug-in leaves the module as it was");

    ModulePattern opened;
    juce::StringArray found;

    if (const auto read = ModulePattern::fromSettings (pluginReading, opened, found); read.failed())
        return read;

    if (const auto checked = opened.check(); checked.failed())
        return checked;

    opened.description = description;

    // The pattern leaves out what the engine never reads; the document keeps it.
    for (const auto& warning : found)
        if (! warning.contains ("left out"))
            warnings.add (warning);

    std::vector<ModuleFile::Entry> kept;

    for (const auto& entry : pluginReading.ignored)
        kept.emplace_back (entry.key, entry.value);

    if (! kept.empty())
        warnings.add (Plural::count ((int) kept.size(), "key", "keys") + " the engine never reads" + (kept.size() == 1 ? " is kept as it is" : " are kept as they are"));

    reset (opened, std::move (kept), source);
    return juce::Result::ok();
}

juce::Result PatternDocument::save()
{
    return saveAs (file);
}

juce::Result PatternDocument::saveAs (const juce::File& target)
{
    if (target == juce::File())
        return juce::Result::fail ("the pattern has no file yet: save it as one");

    // The extension decides how the plug-in reads the file, so it follows the kind.
    const auto destination = target.withFileExtension (ModuleFile::extensionFor (pattern.kind));

    if (const auto written = ModuleFile::write (destination, pattern.kind, toEntries(), pattern.description); written.failed())
        return written;

    file = destination;
    savedPattern = pattern;
    savedKeptEntries = keptEntries;
    neverSaved = false;
    sendChangeMessage();
    return juce::Result::ok();
}

bool PatternDocument::hasUnsavedChanges() const
{
    return neverSaved || ! samePattern (pattern, savedPattern) || keptEntries != savedKeptEntries;
}

std::vector<ModuleFile::Entry> PatternDocument::toEntries() const
{
    auto entries = pattern.toEntries();
    const auto written = entries.size();

    for (const auto& kept : keptEntries)
        if (std::none_of (entries.begin(), entries.begin() + (std::ptrdiff_t) written, [&] (const auto& e)
                          { return e.first == kept.first; }))
            entries.push_back (kept);

    return entries;
}

juce::String PatternDocument::toDocumentText() const
{
    return ModuleFile::createDocument (pattern.kind, toEntries(), pattern.description);
}

ModuleSettingsReader::Reading PatternDocument::readAsPlugin() const
{
    ModuleFile::Contents contents;
    const auto parsed = ModuleFile::parse (toDocumentText(), ModuleFile::extensionFor (pattern.kind), contents);
    jassertquiet (parsed.wasOk());
    return contents.reading;
}

const PatternDocument::Rhythm* PatternDocument::findRhythm (int index) const
{
    return find (pattern, index);
}

//==============================================================================
void PatternDocument::beginGesture (const juce::String& name)
{
    undoManager.beginNewTransaction (name);
    inGesture = true;
}

void PatternDocument::endGesture()
{
    inGesture = false;
}

void PatternDocument::apply (const ModulePattern& next)
{
    const auto previous = std::exchange (pattern, next);

    if (previous.kind != pattern.kind)
    {
        readWholePattern();
    }
    else
    {
        std::vector<int> changed;

        for (int index = 0; index < ModulePattern::maxRhythms; ++index)
        {
            const auto* before = find (previous, index);
            const auto* after = find (pattern, index);

            if ((before == nullptr) != (after == nullptr) || (before != nullptr && ! sameRhythm (*before, *after)))
                changed.push_back (index);
        }

        if (! changed.empty() || previous.barOffset != pattern.barOffset)
            readRhythms (changed);
    }

    sendChangeMessage();
}

void PatternDocument::readWholePattern()
{
    reading = readAsPlugin();
}

void PatternDocument::readRhythms (const std::vector<int>& indices)
{
    // The reader takes each rhythm's fields from that rhythm's keys alone, and the bar
    // offset from its own, so a file of just these rhythms reads them as the whole file
    // does; a rhythm the pattern no longer has reads as the missing keys of the whole file.
    ModulePattern part;
    part.kind = pattern.kind;
    part.barOffset = pattern.barOffset;

    for (const auto index : indices)
        if (const auto* rhythm = findRhythm (index))
            part.rhythms.push_back (*rhythm);

    ModuleFile::Contents contents;
    const auto parsed = ModuleFile::parse (ModuleFile::createDocument (part.kind, part.toEntries(), {}), ModuleFile::extensionFor (part.kind), contents);
    jassertquiet (parsed.wasOk());

    for (const auto index : indices)
        reading.settings.rhythms[(size_t) index] = contents.reading.settings.rhythms[(size_t) index];

    reading.settings.barOffset = contents.reading.settings.barOffset;
}

juce::Result PatternDocument::edit (const juce::String& name, const std::function<juce::Result (ModulePattern&)>& change)
{
    auto next = pattern;

    if (const auto changed = change (next); changed.failed())
        return changed;

    if (const auto checked = next.check(); checked.failed())
        return checked;

    if (! inGesture)
        undoManager.beginNewTransaction (name);

    perform (next);
    return juce::Result::ok();
}

void PatternDocument::perform (const ModulePattern& next)
{
    undoManager.perform (new PatternEdit (pattern, next, [this] (const ModulePattern& p)
                                          { apply (p); }));
}

void PatternDocument::setKeptEntries (std::vector<ModuleFile::Entry> kept)
{
    keptEntries = std::move (kept);
    readWholePattern();
    sendChangeMessage();
}

void PatternDocument::askThen (const juce::String& name, const juce::StringArray& losses, std::function<void()> then)
{
    if (losses.isEmpty() || askBeforeLoss == nullptr)
    {
        then();
        return;
    }

    // Listeners hear of a no too, so that a control moved to ask shows the pattern again.
    askBeforeLoss (name, losses, [this, then] (bool proceed)
                   {
                       if (proceed)
                           then();
                       else
                           sendChangeMessage(); });
}

juce::Result PatternDocument::replaceRhythm (int index, const std::function<juce::Result (Rhythm&)>& change, const juce::String& name)
{
    return edit (name, [&] (ModulePattern& next)
                 {
                     auto* rhythm = find (next, index);
                     return rhythm == nullptr ? noRhythm (index) : change (*rhythm); });
}

namespace
{
template <typename Change>
std::function<juce::Result (ModulePattern::Rhythm&)> onBeat (int beat, Change change)
{
    return [beat, change] (ModulePattern::Rhythm& rhythm)
    {
        if (! juce::isPositiveAndNotGreaterThan (beat, ModulePattern::maxSteps) || beat == 0)
            return noBeat (beat);

        return change (rhythm.beats[(size_t) beat - 1]);
    };
}
} // namespace

juce::Result PatternDocument::toggleStep (int rhythm, int beat)
{
    const auto kind = pattern.kind;
    return replaceRhythm (rhythm, onBeat (beat, [kind] (ModulePattern::Step& step)
                                          {
                                              step = step.on ? ModulePattern::Step {} : RowTools::newNote (kind);
                                              return juce::Result::ok(); }),
                          "Toggle step");
}

juce::Result PatternDocument::setVelocity (int rhythm, int beat, float velocity)
{
    const auto kind = pattern.kind;
    return replaceRhythm (rhythm, onBeat (beat, [kind, velocity] (ModulePattern::Step& step)
                                          {
                                              if (! step.on)
                                                  step = RowTools::newNote (kind);

                                              step.velocity = juce::jlimit (0.0f, 1.0f, velocity);
                                              return juce::Result::ok(); }),
                          "Velocity");
}

juce::Result PatternDocument::setLength (int rhythm, int beat, float length)
{
    const auto kind = pattern.kind;
    return replaceRhythm (rhythm, onBeat (beat, [kind, length] (ModulePattern::Step& step)
                                          {
                                              if (const auto allowed = ModulePattern::checkLength (kind, length); allowed.failed())
                                                  return allowed;

                                              step.length = juce::jmax (0.0f, length);
                                              return juce::Result::ok(); }),
                          "Length");
}

juce::Result PatternDocument::setSustain (int rhythm, int beat, bool sustain)
{
    return replaceRhythm (rhythm, onBeat (beat, [sustain] (ModulePattern::Step& step)
                                          {
                                              step.sustain = sustain;
                                              return juce::Result::ok(); }),
                          "Sustain");
}

juce::Result PatternDocument::setInterval (int rhythm, int beat, float semitone, float octave)
{
    return replaceRhythm (rhythm, onBeat (beat, [semitone, octave] (ModulePattern::Step& step)
                                          {
                                              step.semitone = semitone;
                                              step.octave = octave;
                                              return juce::Result::ok(); }),
                          "Interval");
}

juce::Result PatternDocument::setStep (int rhythm, int beat, const ModulePattern::Step& value)
{
    return replaceRhythm (rhythm, onBeat (beat, [value] (ModulePattern::Step& step)
                                          {
                                              step = value;
                                              return juce::Result::ok(); }),
                          "Step values");
}

juce::Result PatternDocument::setRhythmOn (int rhythm, bool on)
{
    return replaceRhythm (
        rhythm,
        [on] (Rhythm& r)
        {
                              r.on = on;
                              return juce::Result::ok(); },
        on ? "Rhythm on" : "Rhythm off");
}

ModulePattern PatternDocument::withSteps (const ModulePattern& pattern, int index, int steps, bool clearPast)
{
    auto next = pattern;

    if (auto* r = find (next, index); r != nullptr && ModulePattern::checkSteps ((float) steps).wasOk())
    {
        // A rhythm that played all its steps keeps doing so.
        if (next.kind == Kind::grid || r->selection == (float) r->steps)
            r->selection = (float) steps;

        r->steps = steps;

        if (clearPast)
            std::fill (r->beats.begin() + steps, r->beats.end(), ModulePattern::Step {});
    }

    return next;
}

juce::StringArray PatternDocument::lossOfSteps (int rhythm, int steps) const
{
    const auto after = withSteps (pattern, rhythm, steps, true);
    auto losses = PatternLoss::between (pattern, after);

    // Asked about anyway, the question also says how the notes kept move.
    if (! losses.isEmpty())
        losses.addArray (PatternLoss::retimed (pattern, after));

    return losses;
}

juce::Result PatternDocument::setSteps (int rhythm, int steps)
{
    if (find (pattern, rhythm) == nullptr)
        return noRhythm (rhythm);

    if (const auto allowed = ModulePattern::checkSteps ((float) steps); allowed.failed())
        return allowed;

    // A drag of the count keeps the notes past it, to give them back as it goes up again;
    // so does an edit no one is asked about (the notes stay in the file, unplayed).
    const auto losses = inGesture || askBeforeLoss == nullptr ? juce::StringArray() : lossOfSteps (rhythm, steps);

    if (losses.isEmpty())
        return edit ("Steps", [&] (ModulePattern& next)
                     {
                         next = withSteps (next, rhythm, steps, false);
                         return juce::Result::ok(); });

    askThen ("Steps", losses, [this, rhythm, steps]
             { edit ("Steps", [&] (ModulePattern& next)
                     {
                         next = withSteps (next, rhythm, steps, true);
                         return juce::Result::ok(); }); });
    return juce::Result::ok();
}

juce::Result PatternDocument::setBars (int rhythm, float bars)
{
    return replaceRhythm (
        rhythm,
        [bars] (Rhythm& r)
        {
                              r.bars = bars;
                              return juce::Result::ok(); },
        "Bars");
}

juce::Result PatternDocument::setSelection (int rhythm, float selection)
{
    return replaceRhythm (
        rhythm,
        [selection] (Rhythm& r)
        {
                              r.selection = selection;
                              return juce::Result::ok(); },
        "Steps played");
}

juce::Result PatternDocument::setBarOffset (float barOffset)
{
    return edit ("Bar offset", [barOffset] (ModulePattern& next)
                 {
                     next.barOffset = barOffset;
                     return juce::Result::ok(); });
}

juce::Result PatternDocument::setDescription (const juce::String& description)
{
    return edit ("Name", [description] (ModulePattern& next)
                 {
                     next.description = ModuleFile::canonicalDescription (description);
                     return juce::Result::ok(); });
}

ModulePattern PatternDocument::withKind (const ModulePattern& pattern, Kind kind)
{
    auto next = pattern;
    next.kind = kind;

    // What one kind fixes, the other states: the values are carried over as the new kind
    // holds them, the rhythms as they are, and a grid's notes as they sounded.
    next.barOffset = 0.0f;

    for (auto& rhythm : next.rhythms)
    {
        rhythm.bars = 1.0f;
        rhythm.selection = (float) rhythm.steps;

        for (auto& step : rhythm.beats)
        {
            const auto velocity = step.velocity;
            step = step.on ? RowTools::newNote (kind) : ModulePattern::Step {};
            step.velocity = step.on ? velocity : 0.0f;

            if (step.on && kind == Kind::detailed)
            {
                step.length = GridModuleRules::noteLength;
                step.sustain = true;
            }
        }
    }

    return next;
}

juce::StringArray PatternDocument::lossOfKindSwitch (Kind kind) const
{
    return kind == pattern.kind ? juce::StringArray() : PatternLoss::between (pattern, withKind (pattern, kind), (int) keptEntries.size());
}

juce::Result PatternDocument::setKind (Kind kind, std::function<void()> afterwards)
{
    if (kind == pattern.kind)
    {
        if (afterwards != nullptr)
            afterwards();

        return juce::Result::ok();
    }

    if (const auto checked = withKind (pattern, kind).check(); checked.failed())
        return checked;

    askThen ("Kind", lossOfKindSwitch (kind), [this, kind, afterwards]
             {
                 // One step: the kept keys go first, so that the reading the edit makes no
                 // longer lists them, and come back with the pattern on undo.
                 undoManager.beginNewTransaction ("Kind");
                 undoManager.perform (new KeptEntriesEdit (keptEntries, {}, [this] (auto kept)
                                                           { setKeptEntries (std::move (kept)); }));
                 perform (withKind (pattern, kind));

                 if (afterwards != nullptr)
                     afterwards(); });

    return juce::Result::ok();
}

juce::Result PatternDocument::addRhythm()
{
    return edit ("Add rhythm", [] (ModulePattern& next)
                 {
                     int index = 0;

                     while (find (next, index) != nullptr)
                         ++index;

                     if (const auto allowed = ModulePattern::checkRhythmIndex (next.kind, index); allowed.failed())
                         return allowed;

                     const auto steps = next.kind == Kind::grid && ! next.rhythms.empty() ? next.rhythms.front().steps : newRhythmSteps;
                     const auto rhythm = makeRhythm (index, steps);
                     next.rhythms.insert (std::upper_bound (next.rhythms.begin(), next.rhythms.end(), rhythm, [] (const auto& a, const auto& b)
                                                            { return a.index < b.index; }),
                                          rhythm);
                     return juce::Result::ok(); });
}

juce::Result PatternDocument::removeRhythm (int index)
{
    return edit ("Remove rhythm", [index] (ModulePattern& next)
                 {
                     const auto it = std::find_if (next.rhythms.begin(), next.rhythms.end(), [index] (const auto& r)
                                                   { return r.index == index; });

                     if (it == next.rhythms.end())
                         return noRhythm (index);

                     next.rhythms.erase (it);
                     return juce::Result::ok(); });
}

juce::Result PatternDocument::duplicateRhythm (int index)
{
    return edit ("Duplicate rhythm", [index] (ModulePattern& next)
                 {
                     const auto* source = find (next, index);

                     if (source == nullptr)
                         return noRhythm (index);

                     auto copy = *source;
                     copy.index = index + 1;

                     while (find (next, copy.index) != nullptr)
                         ++copy.index;

                     if (const auto allowed = ModulePattern::checkRhythmIndex (next.kind, copy.index); allowed.failed())
                         return allowed;

                     next.rhythms.insert (std::upper_bound (next.rhythms.begin(), next.rhythms.end(), copy, [] (const auto& a, const auto& b)
                                                            { return a.index < b.index; }),
                                          copy);
                     return juce::Result::ok(); });
}
