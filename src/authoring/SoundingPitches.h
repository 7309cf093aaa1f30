#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <bitset>

//==============================================================================
/** How many pitches (a channel and a note) a render's output leaves sounding: those whose
    last event was a note-on. The plug-in strikes a held pitch again without a note-off in
    between, so a pitch counts once however often it is struck. What RenderTail::endsAt is
    told, for `kandrel render` and the pattern editor's clips alike.
*/
class SoundingPitches final
{
public:
    /** Follows one event of the output; anything but a note-on or note-off changes nothing. */
    void follow (const juce::MidiMessage& message) noexcept;

    int count() const noexcept { return numSounding; }

private:
    std::bitset<16 * 128> sounding;
    int numSounding = 0;
};
