#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** The wide button with which a module file is loaded into a module.

    It shows the loaded file's name; its clicks go to the processor, which finds the
    module from the button's name ("0" to "3"). A right-click (or whatever the platform
    takes for a pop-up menu click) is no click: it asks for the module's menu instead.
*/
class rhythmLoader final : public juce::Button
{
public:
    rhythmLoader();
    ~rhythmLoader() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    juce::Label label;

    /** Asked for by a pop-up menu click on the button. */
    std::function<void()> onMenuRequest;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (rhythmLoader)
};
