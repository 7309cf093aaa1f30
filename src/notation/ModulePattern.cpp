#include "notation/ModulePattern.h"

#include "modulefiles/ModuleFileKeys.h"

#include <cmath>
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
    const auto& settings = reading.settings;
    jassert (settings.kind != ModuleSettings::Kind::none);

    const auto grid = settings.kind == ModuleSettings::Kind::grid;
    const auto kind = grid ? Kind::grid : Kind::detailed;

    // A grid file plays only its first five rhythms; the keys of later ones are unread.
    const auto numRhythms = grid ? maxGridLayers : maxRhythms;

    if (const auto checked = checkNumbers (reading, kind, numRhythms); checked.failed())
        return checked;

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

        if (steps < 1.0f || steps > (float) maxSteps || steps != std::floor (steps))
            return juce::Result::fail ("rhythm " + juce::String (r) + " has " + ModuleFile::formatNumber (steps)
                                       + " steps (\"" + ModuleFileKeys::rhythmKey (keys.numberOfBeats, r) + "\"): a pattern's rhythms have 1 to 32");

        if (! (rhythm.bars > 0.0f))
            return juce::Result::fail ("rhythm " + juce::String (r) + " spans " + ModuleFile::formatNumber (rhythm.bars)
                                       + " bars (\"" + ModuleFileKeys::rhythmKey (keys.numberOfBars, r) + "\"): a pattern's rhythms span a positive number of bars");

        rhythm.steps = (int) steps;
        result.rhythms.push_back (rhythm);
    }

    // Keys of grid rhythms past 4 are never read, as those rhythms never sound: a grid
    // pattern has no place for them.
    juce::StringArray unread, pastLastLayer;

    for (const auto& entry : reading.ignored)
    {
        const auto& key = entry.key;
        const auto isGridKey = grid && (key.startsWith (keys.beatOn) || key.startsWith (keys.velocity) || key.startsWith (keys.rhythmOn) || key.startsWith (keys.numberOfBeats));
        (isGridKey ? pastLastLayer : unread).add ("\"" + key + "\"");
    }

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
