#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Stands in for the window's peer where there is no display (the benchmarks, the tests
    of what an edit repaints): collects the areas that a component and its children mark
    for repainting, then paints just those areas, clipped to them, as the peer's next
    paint message would.

    It is the component's cached image, which is where a top-level component's repaints
    go before they reach a peer; the component owns it.
*/
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    /** Makes the component visible (a hidden one marks nothing) and records its repaints. */
    static RepaintRecorder& attachTo (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder (component);
        component.setCachedComponentImage (recorder);
        component.setVisible (true);
        return *recorder;
    }

    const juce::RectangleList<int>& getMarkedArea() const noexcept { return marked; }

    /** Paints what was marked since the last paint into the image, and forgets it. */
    void paintMarked (juce::Image& image)
    {
        if (marked.isEmpty())
            return;

        // As a peer paints: the whole component, through a clip of the marked rectangles.
        juce::Graphics g (image);
        g.reduceClipRegion (marked);
        component.paintEntireComponent (g, true);
        marked.clear();
    }

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }

    bool invalidateAll() override
    {
        marked = component.getLocalBounds();
        return false;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        marked.add (area.getIntersection (component.getLocalBounds()));
        return false;
    }

    void releaseResources() override {}

private:
    explicit RepaintRecorder (juce::Component& c)
        : component (c)
    {
    }

    juce::Component& component;
    juce::RectangleList<int> marked;
};
