#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/** The one way the tool reads a standard MIDI file: its bytes are checked first and only
    then handed to JUCE's reader.

    JUCE's reader trusts its input. A track holding a system-common or real-time status
    byte, or an 0xF7 escape event, makes it classify messages by bytes it never wrote;
    a message cut short is silently padded and a cut-off track silently ends. So the check
    walks the chunk structure and every event (delta times, running status, meta events,
    system-exclusive messages) and refuses whatever the reader would misread, naming the
    byte, its offset from the start of the file (counted from 0) and its track (counted
    from 1, the way --track counts).
*/
class MidiFileCheck final
{
public:
    /** Checks the bytes of a whole file; the failure says why, without the file's name. */
    static juce::Result check (const void* data, size_t numBytes);

    /** Reads a file into midi once its bytes pass the check; the failure says why,
        without the file's name, and leaves midi empty. */
    static juce::Result read (const juce::File& file, juce::MidiFile& midi, bool createMatchingNoteOffs = true);

    /** JUCE's reader stops at this size, so a larger file could never be read whole. */
    static constexpr juce::int64 maxFileBytes = 200 * 1024 * 1024;

    MidiFileCheck() = delete;
};
