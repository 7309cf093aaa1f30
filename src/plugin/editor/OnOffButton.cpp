/*
 * Paints a round toggle in fixed coordinates centred near (23.5, 23.5), whatever the component's
 * size. The toggle state picks the off or on drawing, and the highlight flag varies each. Shapes
 * are painted back to front, so the order of the calls decides what stays visible.
 */
#include "plugin/editor/OnOffButton.h"

#include "plugin/editor/Palette.h"

namespace
{
juce::Path circle (float centreX, float centreY, float radius)
{
    juce::Path p;
    p.addEllipse (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);
    return p;
}

void fill (juce::Graphics& g, const juce::Path& p, juce::Colour colour)
{
    g.setColour (colour);
    g.setOpacity (1.0f);
    g.fillPath (p);
}

void stroke (juce::Graphics& g, const juce::Path& p, juce::Colour colour, float width)
{
    g.setColour (colour);
    g.setOpacity (1.0f);
    g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

OnOffButton::OnOffButton (juce::AudioProcessorValueTreeState&)
    : juce::ToggleButton (juce::String())
{
}

OnOffButton::~OnOffButton() = default;

// The hover look also serves while the button is held down: JUCE reports a pressed
// button as highlighted too, and the down flag is deliberately not looked at.
void OnOffButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto outer = circle (23.5f, 23.5f, 10.75f);
    const auto inner = circle (23.6444f, 23.6444f, 7.6445f);

    if (! getToggleState())
    {
        if (shouldDrawButtonAsHighlighted)
            fill (g, outer, Palette::lightRose);

        // Stroked after the hover fill: the line is centred on radius 10.75 and covers 9.25 to
        // 12.25, so it hides the outer edge of the fill.
        stroke (g, outer, Palette::mauve, 3.0f);

        if (shouldDrawButtonAsHighlighted)
        {
            g.setColour (Palette::mauve);
            g.setOpacity (1.0f);
            // The box from 21 to 26 puts this dot's centre at 23.5, the same as the ring's.
            g.fillEllipse (21.0f, 21.0f, 5.0f, 5.0f);
        }

        return;
    }

    fill (g, outer, Palette::mauve);
    stroke (g, outer, Palette::mauve, 3.0f);

    if (shouldDrawButtonAsHighlighted)
    {
        // The hover ring is 2 wide instead of 1, reaching from about 6.64 to 8.64, still inside
        // the outer stroke.
        stroke (g, inner, Palette::lightRose, 2.0f);
    }
    else
    {
        fill (g, inner, Palette::mauve);
        stroke (g, inner, Palette::lightRose, 1.0f);
    }
}
