#include "plugin/editor/modeSelector.h"

#include "plugin/editor/Palette.h"

#include "plugin/editor/Lettering.h"

namespace
{
const juce::Point<float> dialCentre { 22.0f, 117.0f };

void fill (juce::Graphics& g, const juce::Path& p, juce::Colour colour, const juce::AffineTransform& transform = {})
{
    g.setColour (colour);
    g.setOpacity (1.0f);
    g.fillPath (p, transform);
}

void strokeLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to)
{
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);
    g.setColour (Palette::lightRose);
    g.setOpacity (1.0f);
    g.strokePath (line, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Path createNeedle()
{
    juce::Path needle;
    needle.startNewSubPath (22.0f, 29.2265f);
    needle.lineTo (16.2265f, 35.0f);
    needle.lineTo (22.0f, 40.7735f);
    needle.lineTo (27.7735f, 35.0f);
    needle.closeSubPath();
    needle.addRectangle (21.0f, 35.0f, 2.0f, 75.0f);
    return needle;
}
} // namespace

modeSelector::~modeSelector() = default;

void modeSelector::drawRotarySlider (juce::Graphics& g,
                                     int,
                                     int,
                                     int,
                                     int,
                                     float sliderPos,
                                     float rotaryStartAngle,
                                     float rotaryEndAngle,
                                     juce::Slider&)
{
    juce::Path disc;
    disc.addEllipse (dialCentre.x - 82.0f, dialCentre.y - 82.0f, 164.0f, 164.0f);
    fill (g, disc, Palette::mauve);

    juce::Path cover;
    cover.addRectangle (-110.0f, 0.0f, 132.0f, 233.0f);
    fill (g, cover, Palette::lightRose);

    strokeLine (g, { 23.5f, 35.0f }, { 23.5f, 110.0f });
    strokeLine (g, { 23.5f, 124.0f }, { 23.5f, 199.0f });
    strokeLine (g, { 28.0804f, 113.189f }, { 96.3066f, 73.7987f });
    strokeLine (g, { 28.1925f, 121.071f }, { 95.9365f, 160.183f });

    const auto digitFont = Lettering::sans (false);
    const std::pair<const char*, juce::Rectangle<float>> digits[] = {
        { "1", juce::Rectangle<float>::leftTopRightBottom (27.68f, 38.20f, 32.79f, 45.00f) },
        { "2", juce::Rectangle<float>::leftTopRightBottom (88.42f, 83.23f, 93.35f, 90.00f) },
        { "3", juce::Rectangle<float>::leftTopRightBottom (80.25f, 158.23f, 85.40f, 165.10f) },
        { "4", juce::Rectangle<float>::leftTopRightBottom (27.34f, 187.20f, 32.53f, 194.00f) },
    };

    for (const auto& [text, box] : digits)
        fill (g, Lettering::fitToBox (Lettering::outline (text, digitFont), box), Palette::lightRose);

    // Laid out upright along x from 0, then turned a quarter anticlockwise so that it
    // reads upwards from its start at y = 160.82.
    const auto caption = Lettering::fitToBaseline (Lettering::outline ("mode select", digitFont), 0.0f, 160.82f - 68.89f, -12.06f, 0.0f);
    fill (g, caption, Palette::mauve, juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi).translated (12.18f, 160.82f));

    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    fill (g, createNeedle(), Palette::darkPlum, juce::AffineTransform::rotation (angle, dialCentre.x, dialCentre.y));

    g.setColour (Palette::lightRose);
    g.setOpacity (1.0f);
    g.fillEllipse (14.0f, 109.0f, 16.0f, 16.0f);
}
