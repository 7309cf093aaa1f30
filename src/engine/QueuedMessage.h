#pragma once

#include "engine/MidiBytes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

//==============================================================================
/** An entry of a voice's message queues: a note message and where it is due.
*/
struct QueuedMessage
{
    /** The bytes of a note message; queues hold nothing longer, and keeping them inline
        keeps a queue entry small. */
    struct ShortMessage
    {
        ShortMessage() = default;

        ShortMessage (const juce::MidiMessage& m) noexcept // NOLINT: converts on purpose
            : size ((juce::uint8) juce::jlimit (0, 3, m.getRawDataSize()))
        {
            std::copy (m.getRawData(), m.getRawData() + size, bytes);
        }

        int getNoteNumber() const noexcept { return bytes[1]; }

        /** A note-off, or a note-on of velocity 0, which ends a note as one does. */
        bool isNoteOff() const noexcept { return MidiBytes::isNoteOff (bytes, size); }
        const juce::uint8* getRawData() const noexcept { return bytes; }
        int getRawDataSize() const noexcept { return size; }

        juce::uint8 bytes[3] {};
        juce::uint8 size = 0;
    };

    ShortMessage message;

    /** Block offset in messagesToSend, cycle position in bars in timedNoteOffs,
        unused in heldNoteOffs. */
    float position = 0.0f;

    /** For a note-off queued in the current block: the block offset of its note-on.
        -1 once the block is over, and for everything else. */
    int noteOnOffset = -1;
};
