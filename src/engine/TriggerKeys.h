#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

//==============================================================================
/** Which trigger keys are held, per MIDI channel.

    A fixed table the audio thread follows without locking: unlike juce::MidiKeyboardState,
    which guards its notes with a lock for the editors that draw it, nothing here is shared
    with another thread.
*/
class TriggerKeys final
{
public:
    /** A note-on holds its note on its channel, a note-off (velocity 0 included) lets it go,
        an all-notes-off controller lets every note of its channel go; nothing else counts. */
    void follow (const juce::MidiMessage& message) noexcept;

    /** True if the note is held on any channel of the mask (bit 0 is channel 1). */
    bool isHeldOnAnyOf (int channelMask, int noteNumber) const noexcept;

    void clear() noexcept;

private:
    std::array<juce::uint16, 128> channelsHolding {};
};
