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
    static RepaintRecorder& attachTo (juce::Component& component);

    const juce::RectangleList<int>& getMarkedArea() const noexcept { return marked; }

    /** Paints what was marked since the last paint into the image, and forgets it. */
    void paintMarked (juce::Image& image);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

private:
    explicit RepaintRecorder (juce::Component& component);

    juce::Component& component;
    juce::RectangleList<int> marked;
};
