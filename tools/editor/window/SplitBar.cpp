#include "window/SplitBar.h"

#include "authoring/PictureColours.h"

SplitBar::SplitBar()
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setRepaintsOnMouseActivity (true);
}

void SplitBar::paint (juce::Graphics& g)
{
    // A grip of three short lines, darker under the pointer.
    const auto centre = getLocalBounds().getCentre().toFloat();
    g.setColour (PictureColours::beatLine.darker (isMouseOverOrDragging() ? 0.6f : 0.2f));

    for (int line = -1; line <= 1; ++line)
        g.fillRect (juce::Rectangle<float> (36.0f, 1.0f).withCentre (centre.translated (0.0f, (float) line * 2.5f)));
}

void SplitBar::mouseDown (const juce::MouseEvent&)
{
    if (onDragStart)
        onDragStart();
}

void SplitBar::mouseDrag (const juce::MouseEvent& e)
{
    if (onDrag)
        onDrag (e.getDistanceFromDragStartY());
}
