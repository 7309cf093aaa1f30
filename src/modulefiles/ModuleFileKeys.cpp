#include "modulefiles/ModuleFileKeys.h"

#include <array>
#include <cstring>
#include <utility>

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
int readPlainNumber (std::string_view& text)
{
    const auto isDigit = [&text] (size_t i)
    { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };

    if (! isDigit (0) || (text[0] == '0' && isDigit (1)))
        return -1;

    int value = 0;
    size_t digits = 0;

    for (; isDigit (digits); ++digits)
    {
        if (digits == 5)
            return -1;

        value = value * 10 + (text[digits] - '0');
    }

    text.remove_prefix (digits);
    return value;
}
using StemsWithLengths = std::array<std::pair<const char*, size_t>, 10>;

StemsWithLengths measureStems (const ModuleFileKeys& keys)
{
    StemsWithLengths stems {};
    size_t i = 0;

    for (const auto* stem : { keys.beatOn, keys.velocity, keys.noteLength, keys.semitone, keys.octave, keys.sustain, keys.rhythmOn, keys.numberOfBeats, keys.numberOfBars, keys.selectionOfBeats })
        stems[i++] = { stem, stem != nullptr ? std::strlen (stem) : std::string_view::npos };

    return stems;
}

/** The stems of the two kinds, measured once; nothing for any other set of keys. */
const StemsWithLengths* measuredStems (const ModuleFileKeys& keys)
{
    static const auto detailedStems = measureStems (ModuleFileKeys::detailed);
    static const auto gridStems = measureStems (ModuleFileKeys::grid);

    if (&keys == &ModuleFileKeys::detailed)
        return &detailedStems;

    return &keys == &ModuleFileKeys::grid ? &gridStems : nullptr;
}
} // namespace

std::optional<ModuleFileKeys::ParsedKey> ModuleFileKeys::parse (const juce::String& key) const
{
    return parse (std::string_view (key.toRawUTF8(), key.getNumBytesAsUTF8()));
}

std::optional<ModuleFileKeys::ParsedKey> ModuleFileKeys::parse (std::string_view key) const
{
    // No stem holds a digit, so the stem is everything before the first one.
    size_t stemLength = 0;

    while (stemLength < key.size() && (key[stemLength] < '0' || key[stemLength] > '9'))
        ++stemLength;

    const auto stemText = key.substr (0, stemLength);
    const char* found = nullptr;

    // A restore takes apart thousands of keys, so the stems' lengths are measured once.
    const auto findStem = [&] (const StemsWithLengths& stems)
    {
        for (const auto& [stem, length] : stems)
            if (length == stemLength && stem[0] == stemText[0] && std::memcmp (stem, stemText.data(), length) == 0)
                found = stem;
    };

    if (const auto* measured = measuredStems (*this))
        findStem (*measured);
    else
        findStem (measureStems (*this));

    if (found == nullptr)
        return std::nullopt;

    auto numbers = key.substr (stemLength);
    const auto rhythm = readPlainNumber (numbers);
    const auto isBeatStem = found == beatOn || found == velocity || found == noteLength
                            || found == semitone || found == octave || found == sustain;

    if (rhythm < 0)
        return std::nullopt;

    if (! isBeatStem)
        return numbers.empty() ? std::optional<ParsedKey> (ParsedKey { found, rhythm, 0 }) : std::nullopt;

    if (numbers.empty() || numbers[0] != 'B')
        return std::nullopt;

    numbers.remove_prefix (1);
    const auto beat = readPlainNumber (numbers);

    if (beat < 0 || ! numbers.empty())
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
