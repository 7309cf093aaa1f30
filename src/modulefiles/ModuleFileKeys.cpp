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
/** One kind's stems, measured once, with the stems that start with each ASCII letter. */
struct Stems final
{
    explicit Stems (const ModuleFileKeys& keys)
    {
        for (const auto* stem : { keys.beatOn, keys.velocity, keys.noteLength, keys.semitone, keys.octave, keys.sustain, keys.rhythmOn, keys.numberOfBeats, keys.numberOfBars, keys.selectionOfBeats })
        {
            if (stem == nullptr)
                continue;

            auto& candidates = byFirstCharacter[(unsigned char) stem[0] % byFirstCharacter.size()];

            for (auto& candidate : candidates)
            {
                if (candidate.empty())
                {
                    candidate = stem;
                    break;
                }
            }
        }
    }

    /** The stem a key starts with if the key's numbers follow it, else nothing. */
    std::string_view find (std::string_view key) const
    {
        if (key.empty())
            return {};

        for (const auto& stem : byFirstCharacter[(unsigned char) key[0] % byFirstCharacter.size()])
            if (! stem.empty() && key.size() > stem.size() && key.compare (0, stem.size(), stem) == 0
                && key[stem.size()] >= '0' && key[stem.size()] <= '9')
                return stem;

        return {};
    }

    // No kind has more than three stems with the same first letter.
    std::array<std::array<std::string_view, 4>, 128> byFirstCharacter {};
};

/** The stems of the two kinds, measured once; nothing for any other set of keys. */
const Stems* measuredStems (const ModuleFileKeys& keys)
{
    static const Stems detailedStems (ModuleFileKeys::detailed);
    static const Stems gridStems (ModuleFileKeys::grid);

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
    // No stem holds a digit, so the stem is everything before the first one; a restore
    // takes apart thousands of keys, so only the stems with the key's first letter are tried.
    const auto* measured = measuredStems (*this);
    const auto stem = measured != nullptr ? measured->find (key) : Stems (*this).find (key);
    const auto* found = stem.data();

    if (found == nullptr)
        return std::nullopt;

    auto numbers = key.substr (stem.size());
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
