#include "notation/ModulePattern.h"

#include "modulefiles/ModuleFileKeys.h"
#include "modulefiles/PlayedValues.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace
{
const ModuleFileKeys& keysFor (ModulePattern::Kind kind)
{
    return kind == ModulePattern::Kind::grid ? ModuleFileKeys::grid : ModuleFileKeys::detailed;
}

juce::Result refuseNumber (const juce::String& key, float value)
{
    return juce::Result::fail ("\"" + key + "\" is " + juce::String (value) + ", not a number the notation can hold");
}

/** Refuses the first setting of the file that is not a finite number: those the engine
    reads in the order it reads them, then the unread ones in key order. */
juce::Result checkNumbers (const ModuleSettingsReader::Reading& reading, ModulePattern::Kind kind, int numRhythms)
{
    const auto& keys = keysFor (kind);
    const auto& settings = reading.settings;

    if (kind == ModulePattern::Kind::detailed && ! std::isfinite (settings.barOffset))
        return refuseNumber (ModuleFileKeys::barOffset, settings.barOffset);

    // A field that a kind of file does not hold has no stem; its value is not the file's.
    for (int r = 0; r < numRhythms; ++r)
    {
        const auto& rhythm = settings.rhythms[(size_t) r];

        for (const auto& [stem, value] : { std::pair { keys.rhythmOn, rhythm.on },
                                           std::pair { keys.numberOfBeats, rhythm.numberOfBeats },
                                           std::pair { keys.numberOfBars, rhythm.numberOfBars },
                                           std::pair { keys.selectionOfBeats, rhythm.selectionOfBeats } })
            if (stem != nullptr && ! std::isfinite (value))
                return refuseNumber (ModuleFileKeys::rhythmKey (stem, r), value);

        for (int b = 1; b <= (int) rhythm.beats.size(); ++b)
        {
            const auto& beat = rhythm.beats[(size_t) b - 1];

            for (const auto& [stem, value] : { std::pair { keys.beatOn, beat.on },
                                               std::pair { keys.velocity, beat.velocity },
                                               std::pair { keys.noteLength, beat.noteLength },
                                               std::pair { keys.semitone, beat.semitone },
                                               std::pair { keys.octave, beat.octave },
                                               std::pair { keys.sustain, beat.sustain } })
                if (stem != nullptr && ! std::isfinite (value))
                    return refuseNumber (ModuleFileKeys::beatKey (stem, r, b), value);
        }
    }

    for (const auto& entry : reading.ignored)
        if (! std::isfinite (entry.value))
            return refuseNumber (entry.key, entry.value);

    return juce::Result::ok();
}

/** A value the engine only tests for zero, as a flag. */
bool toFlag (const juce::String& key, float value, juce::StringArray& warnings)
{
    if (value != 0.0f && value != 1.0f)
        warnings.add ("\"" + key + "\" = " + ModuleFile::formatNumber (value) + " is written as 1: the engine only tells zero from non-zero");

    return value != 0.0f;
}
} // namespace

//==============================================================================
juce::Result ModulePattern::checkRhythmIndex (Kind kind, int index)
{
    if (kind == Kind::grid && ! juce::isPositiveAndBelow (index, maxGridLayers))
        return juce::Result::fail ("a grid module has at most five layers, rhythms 0 to 4");

    if (! juce::isPositiveAndBelow (index, maxRhythms))
        return juce::Result::fail ("a detailed module has at most 32 rhythms, 0 to 31");

    return juce::Result::ok();
}

juce::Result ModulePattern::checkSteps (float steps)
{
    if (steps < 1.0f || steps > (float) maxSteps || steps != std::floor (steps))
        return juce::Result::fail ("a rhythm has 1 to 32 steps");

    return juce::Result::ok();
}

juce::Result ModulePattern::checkBars (Kind kind, float bars)
{
    if (kind == Kind::grid && bars != 1.0f)
        return juce::Result::fail ("a grid layer always spans one bar");

    if (! (bars > 0.0f) || ! std::isfinite (bars))
        return juce::Result::fail ("a rhythm spans a positive number of bars");

    return juce::Result::ok();
}

juce::Result ModulePattern::checkSelection (Kind kind, float selection, int steps)
{
    if (kind == Kind::grid && selection != (float) steps)
        return juce::Result::fail ("a grid layer always plays all its steps");

    if (! (selection >= 0.0f && selection <= (float) maxSteps))
        return juce::Result::fail ("a rhythm plays 0 to 32 of its steps");

    return juce::Result::ok();
}

juce::Result ModulePattern::checkBarOffset (Kind kind, float barOffset)
{
    if (kind == Kind::grid && barOffset != 0.0f)
        return juce::Result::fail ("a grid module has no bar offset: its layers start together in one bar");

    if (! std::isfinite (barOffset))
        return juce::Result::fail ("offset takes one number of bars, as in \"offset 1\"");

    return juce::Result::ok();
}

juce::Result ModulePattern::checkLength (Kind kind, float length)
{
    if (kind == Kind::grid && length != 0.0f)
        return juce::Result::fail ("a grid module has no note lengths, so no ties: its notes always last the whole step");

    return juce::Result::ok();
}

juce::Result ModulePattern::checkSustain (Kind kind, bool sustain)
{
    if (kind == Kind::grid && sustain)
        return juce::Result::fail ("a grid module has no sustain choice: its notes are always held until the next one");

    return juce::Result::ok();
}

juce::Result ModulePattern::checkStepValue (Kind kind, const juce::String& name)
{
    if (kind == Kind::grid && name != "v")
        return juce::Result::fail ("a grid module has only on/off and velocity per step, not \"" + name + "\"");

    return juce::Result::ok();
}

juce::Result ModulePattern::checkStep (Kind kind, const Step& step)
{
    for (const auto& checked : { checkLength (kind, step.length),
                                 checkSustain (kind, step.sustain),
                                 step.semitone != 0.0f ? checkStepValue (kind, "st") : juce::Result::ok(),
                                 step.octave != 0.0f ? checkStepValue (kind, "oct") : juce::Result::ok() })
        if (checked.failed())
            return checked;

    return juce::Result::ok();
}

juce::Result ModulePattern::checkRhythm (Kind kind, const Rhythm& rhythm)
{
    auto result = checkRhythmIndex (kind, rhythm.index);

    for (const auto& next : { checkSteps ((float) rhythm.steps),
                              checkBars (kind, rhythm.bars),
                              checkSelection (kind, rhythm.selection, rhythm.steps) })
        if (result.wasOk())
            result = next;

    for (const auto& step : rhythm.beats)
        if (result.wasOk())
            result = checkStep (kind, step);

    if (result.failed())
        return juce::Result::fail ("rhythm " + juce::String (rhythm.index) + ": " + result.getErrorMessage());

    return result;
}

juce::Result ModulePattern::check() const
{
    if (const auto offset = checkBarOffset (kind, barOffset); offset.failed())
        return offset;

    for (size_t i = 0; i < rhythms.size(); ++i)
    {
        if (i > 0 && rhythms[i].index <= rhythms[i - 1].index)
            return juce::Result::fail ("rhythm " + juce::String (rhythms[i].index) + " comes after rhythm "
                                       + juce::String (rhythms[i - 1].index) + ": rhythms go in rising order");

        if (const auto rhythm = checkRhythm (kind, rhythms[i]); rhythm.failed())
            return rhythm;
    }

    return juce::Result::ok();
}

bool ModulePattern::Step::operator== (const Step& other) const
{
    return on == other.on && velocity == other.velocity && length == other.length && sustain == other.sustain
           && semitone == other.semitone && octave == other.octave;
}

int ModulePattern::Rhythm::getLastUsedBeat() const
{
    for (int b = maxSteps; b > 0; --b)
        if (! beats[(size_t) (b - 1)].isEmpty())
            return b;

    return 0;
}

std::vector<ModuleFile::Entry> ModulePattern::toEntries() const
{
    const auto& keys = keysFor (kind);
    const auto grid = kind == Kind::grid;
    std::vector<ModuleFile::Entry> entries;

    const auto addRhythm = [&] (const char* stem, int r, float value)
    { entries.emplace_back (ModuleFileKeys::rhythmKey (stem, r), value); };
    const auto addBeat = [&] (const char* stem, int r, int b, float value)
    { entries.emplace_back (ModuleFileKeys::beatKey (stem, r, b), value); };

    if (! grid)
        entries.emplace_back (ModuleFileKeys::barOffset, barOffset);

    for (const auto& rhythm : rhythms)
    {
        const auto r = rhythm.index;
        addRhythm (keys.rhythmOn, r, rhythm.on ? 1.0f : 0.0f);
        addRhythm (keys.numberOfBeats, r, (float) rhythm.steps);

        if (! grid)
        {
            addRhythm (keys.numberOfBars, r, rhythm.bars);
            addRhythm (keys.selectionOfBeats, r, rhythm.selection);
        }

        // A beat that holds nothing is left out: a missing key reads as 0.
        for (int b = 1; b <= maxSteps; ++b)
        {
            const auto& step = rhythm.beats[(size_t) (b - 1)];

            if (step.isEmpty())
                continue;

            addBeat (keys.beatOn, r, b, step.on ? 1.0f : 0.0f);
            addBeat (keys.velocity, r, b, step.velocity);

            if (! grid)
            {
                addBeat (keys.noteLength, r, b, step.length);
                addBeat (keys.semitone, r, b, step.semitone);
                addBeat (keys.octave, r, b, step.octave);
                addBeat (keys.sustain, r, b, step.sustain ? 1.0f : 0.0f);
            }
        }
    }

    return entries;
}

juce::Result ModulePattern::writeTo (const juce::File& file) const
{
    return ModuleFile::write (file, kind, toEntries(), description);
}

juce::Result ModulePattern::fromSettings (const ModuleSettingsReader::Reading& reading,
                                          ModulePattern& pattern,
                                          juce::StringArray& warnings)
{
    jassert (reading.settings.kind != ModuleSettings::Kind::none);

    // What the plug-in plays of a value no pattern states as it is, said as inspect says it.
    const auto played = PlayedValues::find (reading);
    auto limitedReading = reading;
    limitedReading.settings = PlayedValues::limit (reading.settings, played);
    const auto& settings = limitedReading.settings;

    const auto grid = settings.kind == ModuleSettings::Kind::grid;
    const auto kind = grid ? Kind::grid : Kind::detailed;

    // A grid file plays only its first five rhythms; the keys of later ones are unread.
    const auto numRhythms = grid ? maxGridLayers : maxRhythms;

    if (const auto checked = checkNumbers (limitedReading, kind, numRhythms); checked.failed())
        return checked;

    // A value kept as it is needs no word here (inspect gives one); a silent note does.
    std::vector<PlayedValues::Finding> changed;
    std::copy_if (played.begin(), played.end(), std::back_inserter (changed), [] (const auto& finding)
                  { return finding.changesPattern() || finding.what == PlayedValues::Finding::What::silentNote; });
    warnings.addArray (PlayedValues::describe (changed));

    const auto& keys = keysFor (kind);

    ModulePattern result;
    result.kind = kind;

    if (! grid)
        result.barOffset = settings.barOffset;

    for (int r = 0; r < numRhythms; ++r)
    {
        const auto& read = settings.rhythms[(size_t) r];

        Rhythm rhythm;
        rhythm.index = r;
        rhythm.on = toFlag (ModuleFileKeys::rhythmKey (keys.rhythmOn, r), read.on, warnings);
        const auto steps = read.numberOfBeats;
        rhythm.bars = grid ? 1.0f : read.numberOfBars;
        rhythm.selection = grid ? steps : read.selectionOfBeats;

        for (int b = 1; b <= maxSteps; ++b)
        {
            const auto& beat = read.beats[(size_t) (b - 1)];
            auto& step = rhythm.beats[(size_t) (b - 1)];
            step.on = toFlag (ModuleFileKeys::beatKey (keys.beatOn, r, b), beat.on, warnings);
            step.velocity = beat.velocity;

            // A grid file holds on and velocity only; the engine's fixed length and hold
            // are no part of its pattern.
            if (! grid)
            {
                step.length = beat.noteLength;
                step.semitone = beat.semitone;
                step.octave = beat.octave;
                step.sustain = toFlag (ModuleFileKeys::beatKey (keys.sustain, r, b), beat.sustain, warnings);
            }
        }

        // A grid layer's bars are fixed, not read, so they say nothing about the file.
        const auto holdsNothing = ! rhythm.on && steps == 0.0f && (grid || (rhythm.bars == 0.0f && rhythm.selection == 0.0f))
                                  && rhythm.getLastUsedBeat() == 0;

        if (holdsNothing)
            continue;

        if (checkSteps (steps).failed())
            return juce::Result::fail ("rhythm " + juce::String (r) + " has " + ModuleFile::formatNumber (steps)
                                       + " steps (\"" + ModuleFileKeys::rhythmKey (keys.numberOfBeats, r) + "\"): a pattern's rhythms have 1 to 32 (more than 32 are taken as 32)");

        if (checkBars (kind, rhythm.bars).failed())
            return juce::Result::fail ("rhythm " + juce::String (r) + " spans " + ModuleFile::formatNumber (rhythm.bars)
                                       + " bars (\"" + ModuleFileKeys::rhythmKey (keys.numberOfBars, r) + "\"): a pattern's rhythms span a positive number of bars");

        rhythm.steps = (int) steps;
        result.rhythms.push_back (rhythm);
    }

    // Keys of grid rhythms past 4 are never read, as those rhythms never sound: a grid
    // pattern has no place for them. The reader says which keys those are.
    juce::StringArray unread, pastLastLayer;

    for (const auto& entry : reading.ignored)
        (entry.pastLastGridRhythm >= 0 ? pastLastLayer : unread).add ("\"" + entry.key + "\"");

    if (! unread.isEmpty())
        warnings.add (juce::String (unread.size()) + (unread.size() == 1 ? " key is" : " keys are")
                      + " left out, as the engine never reads them from a " + (grid ? "grid" : "detailed")
                      + " module file: " + unread.joinIntoString (", "));

    if (! pastLastLayer.isEmpty())
        warnings.add (juce::String (pastLastLayer.size()) + (pastLastLayer.size() == 1 ? " key is" : " keys are")
                      + " left out, as a grid module plays only layers 0 to 4: " + pastLastLayer.joinIntoString (", "));

    pattern = std::move (result);
    return juce::Result::ok();
}
