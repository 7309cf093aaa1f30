/*
 * Compares two module readings and describes the first difference it meets, going from the
 * settings through the rhythms and their beats to the file type and the unread keys. Later
 * differences go unmentioned.
 */
#pragma once

#include "modulefiles/ModuleSettingsReader.h"

#include <cstring>

namespace kandrel::test
{
/** How two readings of a module differ, or an empty text when they are the same to the
    bit (not-a-number values included, which compare unequal as floats). */
inline juce::String readingDifference (const ModuleSettingsReader::Reading& a, const ModuleSettingsReader::Reading& b)
{
    // Comparing bytes also tells 0.0 from -0.0, which compare equal as floats.
    const auto sameBits = [] (float x, float y)
    { return std::memcmp (&x, &y, sizeof (float)) == 0; };

    if (a.settings.kind != b.settings.kind)
        return "the kinds differ";

    if (! sameBits (a.settings.barOffset, b.settings.barOffset))
        return "the bar offsets differ";

    // The bounds come from the first reading, so the second must hold at least as many rhythms and
    // beats.
    for (size_t r = 0; r < a.settings.rhythms.size(); ++r)
    {
        const auto& x = a.settings.rhythms[r];
        const auto& y = b.settings.rhythms[r];

        for (auto [p, q] : { std::pair { x.on, y.on }, { x.numberOfBeats, y.numberOfBeats }, { x.numberOfBars, y.numberOfBars }, { x.selectionOfBeats, y.selectionOfBeats } })
            if (! sameBits (p, q))
                return "rhythm " + juce::String (r) + " differs";

        for (size_t i = 0; i < x.beats.size(); ++i)
        {
            const auto& s = x.beats[i];
            const auto& t = y.beats[i];

            // The text counts rhythms from 0 but beats from 1: r = 0 and i = 11 give "rhythm 0
            // beat 12 differs".
            for (auto [p, q] : { std::pair { s.on, t.on }, { s.velocity, t.velocity }, { s.noteLength, t.noteLength }, { s.semitone, t.semitone }, { s.octave, t.octave }, { s.sustain, t.sustain } })
                if (! sameBits (p, q))
                    return "rhythm " + juce::String (r) + " beat " + juce::String (i + 1) + " differs";
        }
    }

    if (! sameBits (a.fileType, b.fileType) || a.fileTypeFromSetting != b.fileTypeFromSetting)
        return "the file types differ";

    // Checked first so that the loop below can index both lists.
    if (a.ignored.size() != b.ignored.size())
        return "they leave " + juce::String (a.ignored.size()) + " and " + juce::String (b.ignored.size()) + " keys unread";

    // Compared position by position, so the same keys in another order count as a difference.
    for (size_t i = 0; i < a.ignored.size(); ++i)
        if (a.ignored[i].key != b.ignored[i].key || ! sameBits (a.ignored[i].value, b.ignored[i].value) || a.ignored[i].pastLastGridRhythm != b.ignored[i].pastLastGridRhythm)
            return "the unread key \"" + a.ignored[i].key + "\" differs";

    return {};
}
} // namespace kandrel::test
