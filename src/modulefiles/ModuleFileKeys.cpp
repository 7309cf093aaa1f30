#include "modulefiles/ModuleFileKeys.h"

#include <cstring>

const ModuleFileKeys ModuleFileKeys::detailed { "BeatOnOffR", "VelocityR", "noteLengthR", "SemitoneR", "OctaveR", "SustainR", "moduleTurnedOn", "numberOfBeats", "numberOfBars", "selectionOfBeats" };

const ModuleFileKeys ModuleFileKeys::grid { "beatOnOff", "velocityR", nullptr, nullptr, nullptr, nullptr, "RhythmOnOff", "selectedNumberOfBeats", nullptr, nullptr };

juce::String ModuleFileKeys::beatKey (const char* stem, int rhythm, int beat)
{
    jassert (stem != nullptr);
    return juce::String (stem) + juce::String (rhythm) + "B" + juce::String (beat);
}

juce::String ModuleFileKeys::rhythmKey (const char* stem, int rhythm)
{
    jassert (stem != nullptr);
    return juce::String (stem) + juce::String (rhythm);
}

namespace
{
/** Reads a number as juce::String (int) writes one from 0 to 99999, moving past it; -1
    for anything else there. */
int readPlainNumber (const char*& text)
{
    if (*text < '0' || *text > '9' || (text[0] == '0' && text[1] >= '0' && text[1] <= '9'))
        return -1;

    int value = 0;

    for (int digits = 0; *text >= '0' && *text <= '9'; ++text, ++digits)
    {
        if (digits == 5)
            return -1;

        value = value * 10 + (*text - '0');
    }

    return value;
}
} // namespace

std::optional<ModuleFileKeys::ParsedKey> ModuleFileKeys::parse (const juce::String& key) const
{
    // No stem holds a digit, so the stem is everything before the first one.
    const auto* text = key.toRawUTF8();
    const auto* numbers = text;

    while (*numbers != 0 && (*numbers < '0' || *numbers > '9'))
        ++numbers;

    const auto stemLength = (size_t) (numbers - text);
    const char* found = nullptr;

    for (const auto* stem : { beatOn, velocity, noteLength, semitone, octave, sustain, rhythmOn, numberOfBeats, numberOfBars, selectionOfBeats })
        if (stem != nullptr && std::strlen (stem) == stemLength && std::memcmp (stem, text, stemLength) == 0)
            found = stem;

    if (found == nullptr)
        return std::nullopt;

    const auto rhythm = readPlainNumber (numbers);
    const auto isBeatStem = found == beatOn || found == velocity || found == noteLength
                            || found == semitone || found == octave || found == sustain;

    if (rhythm < 0 || *numbers != (isBeatStem ? 'B' : 0))
        return std::nullopt;

    if (! isBeatStem)
        return ParsedKey { found, rhythm, 0 };

    const auto beat = readPlainNumber (++numbers);

    if (beat < 0 || *numbers != 0)
        return std::nullopt;

    return ParsedKey { found, rhythm, beat };
}

int ModuleFileKeys::gridRhythmOf (const juce::String& key)
{
    for (const auto* stem : { grid.rhythmOn, grid.numberOfBeats, grid.beatOn, grid.velocity })
    {
        if (! key.startsWith (stem))
            continue;

        const auto rest = key.substring ((int) std::strlen (stem));
        const auto index = rest.upToFirstOccurrenceOf ("B", false, false);
        const auto beat = rest.fromFirstOccurrenceOf ("B", false, false);
        const auto isBeatKey = stem == grid.beatOn || stem == grid.velocity;

        if (index.isEmpty() || ! index.containsOnly ("0123456789"))
            continue;

        if (isBeatKey != rest.contains ("B") || (isBeatKey && (beat.isEmpty() || ! beat.containsOnly ("0123456789"))))
            continue;

        return index.getIntValue();
    }

    return -1;
}
