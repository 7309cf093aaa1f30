#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The round switch at the left of a module panel.

    An ordinary toggle button with its own drawing: a ring while off, a filled disc
    with an inner ring while on, each with a hover look. The panel ties its toggle
    state to the module's on/off parameter.
*/
class OnOffButton final : public juce::ToggleButton
{
public:
    explicit OnOffButton (juce::AudioProcessorValueTreeState& state);
    ~OnOffButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffButton)
};
