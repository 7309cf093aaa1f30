#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The wide button with which a module file is loaded into a module.

    It shows the loaded file's name; its clicks go to the processor, which finds the
    module from the button's name ("0" to "3").
*/
class rhythmLoader final : public juce::Button
{
public:
    rhythmLoader();
    ~rhythmLoader() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Label label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (rhythmLoader)
};
