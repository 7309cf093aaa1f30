#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <bitset>

//==============================================================================
/** The keys whose note-ons reached the instrument untouched, while the transport was
    stopped or the plug-in bypassed, and whose note-offs have not followed yet.

    Once the transport plays, the engine takes every note-off; without this record, the
    note-off of a key held across Play would never reach the instrument and its note
    would hang. A fixed set of (channel, note) pairs, so following it never allocates.
*/
class PassThroughNotes final
{
public:
    /** Follows one event that passes through to the instrument. */
    void followPassedEvent (const juce::uint8* data, int numBytes) noexcept;

    /** True, forgetting the key, for the note-off of a key whose note-on passed through;
        that note-off must pass through too. */
    bool takeNoteOff (const juce::uint8* data, int numBytes) noexcept;

private:
    enum class Kind
    {
        other,
        noteOn,
        noteOff
    };

    /** Only whole note messages with clean data bytes count; anything else is the host's
        business and changes nothing here. */
    static Kind kindOf (const juce::uint8* data, int numBytes) noexcept;
    static size_t slotOf (const juce::uint8* data) noexcept;

    std::bitset<16 * 128> held;
};
