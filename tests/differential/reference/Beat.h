#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace kandrel::reference
{
//==============================================================================
/** One step of a rhythm: whether it sounds, how loud, for how much of the step, whether
    its note is held, and a pitch offset for its template note.

    The atomic fields are written by whichever thread loads a module file and read by the
    audio thread; the plain fields and the two template messages belong to the audio thread.
*/
class Beat final
{
public:
    Beat (int rhythm, int number);

    /** Writes the template note and velocity into the two template messages. */
    void prepareMessages();

    /** The template note: 72 moved by the octave and semitone settings, low 7 bits only. */
    int getTemplateNoteNumber() const;

    int rhythmIndex;
    int beatNumber;
    float startInBars = 0.0f;
    float lengthInBars = 0.0f;
    juce::MidiMessage noteOnMessage { juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127) };
    juce::MidiMessage noteOffMessage { juce::MidiMessage::noteOff (1, 72, (juce::uint8) 0) };
    std::atomic<float> beatOnOff { 0.0f };
    std::atomic<float> velocity { 0.0f };
    std::atomic<float> noteLength { 0.0f };
    int noteNumber = 72;
    std::atomic<float> semitone { 0.0f };
    std::atomic<float> octave { 0.0f };
    std::atomic<float> sustain { 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Beat)
};
} // namespace kandrel::reference
