#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** A thin bar between two parts of the window that a drag up or down moves, sharing the
    room between them; the owner lays them out by the distance dragged.
*/
class SplitBar final : public juce::Component, public juce::SettableTooltipClient
{
public:
    SplitBar();

    /** Called at the start of a drag, then with the distance dragged so far (down is positive). */
    std::function<void()> onDragStart;
    std::function<void (int)> onDrag;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    static constexpr int thickness = 8;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplitBar)
};
