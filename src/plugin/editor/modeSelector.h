#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Draws the mode dial: the right half of a disc cut into three sectors, the mode
    numbers at its four lines, the caption "mode select" and a needle about the dial's
    centre.

    Laid out at fixed coordinates for a 113 x 233 slider; the slider's size does not
    move or scale the drawing.
*/
class modeSelector final : public juce::LookAndFeel_V3
{
public:
    modeSelector() = default;
    ~modeSelector() override;

    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (modeSelector)
};
