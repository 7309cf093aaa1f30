#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The square button that shows a module's trigger note and takes a new one from the
    panel's pop-up keyboard.

    A click is passed to the panel, which shows or hides the keyboard. Releasing a key
    on that keyboard stores the key as the trigger note and clicks this button once
    more, so the keyboard goes away again.
*/
class noteSelector final : public juce::Button, public juce::MidiKeyboardState::Listener
{
public:
    noteSelector (juce::AudioProcessorValueTreeState& state, int moduleIndex);
    ~noteSelector() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void handleNoteOn (juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;

    /** The name shown for a trigger note, with middle C (60) as C3. */
    static juce::String noteName (int noteNumber);

    /** Shows the trigger note that the note parameter holds now. */
    void showCurrentNote();

    juce::Label label;
    int moduleIndex;
    juce::RangedAudioParameter* noteParameter;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (noteSelector)
};
