#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/editor/OnOffButton.h"
#include "plugin/editor/noteSelector.h"
#include "plugin/editor/rhythmLoader.h"
#include "plugin/editor/sustainSlider.h"

//==============================================================================
/** One module's panel: on/off switch, trigger-note selector with its pop-up
    keyboard, load button and release knob, each tied to the module's own parameter.

    The panel draws nothing itself; the artwork behind it belongs to the editor's
    content component.
*/
class kandrelModule final : public juce::Component, public juce::Button::Listener
{
public:
    kandrelModule (juce::AudioProcessorValueTreeState& state, juce::Button::Listener& loadListener, int moduleIndex);
    ~kandrelModule() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Clicks on the note selector show the keyboard when hidden and hide it when shown. */
    void buttonClicked (juce::Button* button) override;

    /** True while a key of the panel's own keyboard is held. */
    bool isAnyKeyDown() const;

    /** Sets a parameter and tells the host and listeners, without a change gesture:
        the editor's controls move parameters in single steps, not in recorded sweeps.
    */
    static void writeParameter (juce::RangedAudioParameter& parameter, float normalisedValue);

    int moduleIndex;
    juce::Slider releaseKnob;
    noteSelector noteButton;
    OnOffButton onOffButton;
    rhythmLoader loadButton;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard;
    juce::RangedAudioParameter* onOffParameter = nullptr;
    juce::RangedAudioParameter* releaseParameter = nullptr;

private:
    sustainSlider releaseLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (kandrelModule)
};
