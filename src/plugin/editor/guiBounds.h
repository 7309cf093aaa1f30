#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/editor/kandrelModule.h"
#include "plugin/editor/modeSelector.h"

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/** The editor's content: the background artwork, the mode knob and the four module
    panels, all at fixed places in a 515 x 319 area.

    The mode knob shows the mode reversed (knob value v stands for mode 5 - v) and
    writes the mode only when a drag or a wheel step ends.
*/
class guiBounds final : public juce::Component
{
public:
    guiBounds (juce::AudioProcessorValueTreeState& state, juce::Button::Listener& loadListener);
    ~guiBounds() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Sets every control from the current parameter values and the loaders from the
        four module names (module 0 first). Writes no parameter.
    */
    void updateGui (std::vector<juce::String> names);

    /** Sets the switches, note selectors, release knobs and mode knob from the current
        parameter values; leaves the loaders' names alone. Writes no parameter.
    */
    void updateControls();

    /** Asked for by a pop-up menu click on a module's load button, with the module. */
    std::function<void (int moduleIndex)> onModuleMenu;

    juce::Slider modeSlider;
    juce::Rectangle<int> moduleArea;
    int moduleGap;
    std::vector<std::unique_ptr<kandrelModule>> modules;
    juce::RangedAudioParameter* modeParameter = nullptr;

private:
    std::unique_ptr<modeSelector> modeLook;

    // The letterings are laid out once; the maker's face is parsed from memory.
    juce::Path makerName, productName, releaseCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (guiBounds)
};
