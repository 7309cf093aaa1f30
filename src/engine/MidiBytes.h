#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** What a MIDI message's raw bytes are, decided in one place for the engine, the
    processor and the pass-through record alike.
*/
struct MidiBytes final
{
    /** A note-off: status 0x80 to 0x8F, or a note-on (0x90 to 0x9F) of velocity 0, which
        ends a note as one does. Needs the three bytes of a note message. */
    static bool isNoteOff (const juce::uint8* data, int numBytes) noexcept
    {
        if (numBytes < 3)
            return false;

        const auto status = data[0] & 0xf0;
        return status == 0x80 || (status == 0x90 && data[2] == 0);
    }

    /** A note-on of velocity 1 to 127. */
    static bool isNoteOn (const juce::uint8* data, int numBytes) noexcept
    {
        return numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0;
    }

    /** Every byte is usable: a status byte first, then data bytes of 0 to 127 (a
        system-exclusive message may end with its end byte). */
    static bool hasCleanDataBytes (const juce::uint8* data, int numBytes) noexcept
    {
        if (data == nullptr || numBytes <= 0 || data[0] < 0x80)
            return false;

        const auto last = (data[0] == 0xf0 && data[numBytes - 1] == 0xf7) ? numBytes - 1 : numBytes;

        for (int i = 1; i < last; ++i)
            if (data[i] >= 0x80)
                return false;

        return true;
    }

    MidiBytes() = delete;
};
