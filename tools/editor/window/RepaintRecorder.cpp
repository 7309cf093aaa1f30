#include "window/RepaintRecorder.h"

RepaintRecorder::RepaintRecorder (juce::Component& c)
    : component (c)
{
}

RepaintRecorder& RepaintRecorder::attachTo (juce::Component& component)
{
    auto* recorder = new RepaintRecorder (component);
    component.setCachedComponentImage (recorder);
    component.setVisible (true);
    return *recorder;
}

void RepaintRecorder::paintMarked (juce::Image& image)
{
    if (marked.isEmpty())
        return;

    // As a peer paints: the whole component, through a clip of the marked rectangles.
    juce::Graphics g (image);
    g.reduceClipRegion (marked);
    component.paintEntireComponent (g, true);
    marked.clear();
}

void RepaintRecorder::paint (juce::Graphics& g)
{
    component.paintEntireComponent (g, false);
}

bool RepaintRecorder::invalidateAll()
{
    marked = component.getLocalBounds();
    return false;
}

bool RepaintRecorder::invalidate (const juce::Rectangle<int>& area)
{
    marked.add (area.getIntersection (component.getLocalBounds()));
    return false;
}
