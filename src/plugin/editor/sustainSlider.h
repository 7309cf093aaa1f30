#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Draws a module's release knob: a horseshoe dial open at the bottom with a pointer
    bar that turns with the value.

    Everything is drawn at fixed coordinates in the slider's own space, laid out for
    a 47 x 36 slider; the slider's size does not move or scale the drawing.
*/
class sustainSlider final : public juce::LookAndFeel_V3
{
public:
    sustainSlider() = default;
    ~sustainSlider() override;

    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;

    /** The dial's body: a 300-degree sector about (23.5, 18.5), open at the bottom. */
    static juce::Path createDialSector (float radius);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (sustainSlider)
};
