#include "plugin/editor/sustainSlider.h"

#include "plugin/editor/Palette.h"

#include <cmath>

namespace
{
const juce::Point<float> dialCentre { 23.5f, 18.5f };

// A point on a circle about the dial's centre, at an angle measured clockwise from
// straight up, as juce::Slider measures its rotary angles.
juce::Point<float> onCircle (float radius, float angle)
{
    return dialCentre + juce::Point<float> (radius * std::sin (angle), -radius * std::cos (angle));
}
} // namespace

sustainSlider::~sustainSlider() = default;

// The arc is built from cubic segments of 37.5 degrees rather than with
// juce::Path::addCentredArc, whose line segments would give the pointer a different
// pivot: the pivot is taken from the path's bounds, control points included.
juce::Path sustainSlider::createDialSector (float radius)
{
    constexpr int numSegments = 8;
    const auto startAngle = juce::degreesToRadians (150.0f);
    const auto step = juce::degreesToRadians (-37.5f);
    const auto handle = radius * 4.0f / 3.0f * std::tan (std::abs (step) / 4.0f);

    juce::Path p;
    p.startNewSubPath (onCircle (radius, startAngle));

    for (int i = 0; i < numSegments; ++i)
    {
        const auto a0 = startAngle + (float) i * step;
        const auto a1 = a0 + step;
        // Tangents pointing the way the arc runs (anticlockwise on screen).
        const juce::Point<float> t0 (-std::cos (a0), -std::sin (a0));
        const juce::Point<float> t1 (-std::cos (a1), -std::sin (a1));
        p.cubicTo (onCircle (radius, a0) + t0 * handle,
                   onCircle (radius, a1) - t1 * handle,
                   onCircle (radius, a1));
    }

    p.lineTo (dialCentre);
    p.closeSubPath();
    return p;
}

void sustainSlider::drawRotarySlider (juce::Graphics& g,
                                      int,
                                      int,
                                      int,
                                      int,
                                      float sliderPos,
                                      float rotaryStartAngle,
                                      float rotaryEndAngle,
                                      juce::Slider&)
{
    g.setColour (Palette::lightRose);
    g.setOpacity (1.0f);
    g.fillRect (0.0f, 0.0f, 47.0f, 31.0f);

    g.setColour (Palette::mauve);
    g.setOpacity (1.0f);
    g.fillPath (createDialSector (13.5f));

    const auto innerBody = createDialSector (10.5f);
    g.setColour (Palette::lightRose);
    g.setOpacity (1.0f);
    g.fillPath (innerBody);

    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto pivot = innerBody.getBounds().getCentre();
    const auto turn = juce::AffineTransform::rotation (angle, pivot.x, pivot.y);

    juce::Path pointer;
    pointer.addRoundedRectangle (21.5f, 0.5f, 4.0f, 12.0f, 2.0f);
    pointer.applyTransform (turn);

    g.setColour (Palette::mauve);
    g.setOpacity (1.0f);
    g.strokePath (pointer, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (Palette::lightRose);
    g.setOpacity (1.0f);
    g.fillPath (pointer);
}
