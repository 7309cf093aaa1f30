#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Where the step grid's cells lie across its width: every step as wide as every other
    (the most steps a row can have fill the width), or to time scale, each step as wide as
    the time it lasts and a bar as wide in every row, so that rows of different lengths
    and a grid module's layers line up in time (the longest row fills the width). Either is
    zoomed in by a factor and scrolled; x is in pixels from the left of the cells' area.
*/
class StepGridScale final
{
public:
    enum class Mode
    {
        steps,
        time
    };

    void setMode (Mode newMode) noexcept { mode = newMode; }
    Mode getMode() const noexcept { return mode; }

    /** The width the cells are shown in, and the longest row's length in bars. */
    void setView (float width, float longestBars) noexcept;

    /** Zooms in (1 shows everything), keeping the scroll within what there is to see. */
    void setZoom (float zoom) noexcept;
    float getZoom() const noexcept { return zoomFactor; }

    /** Zooms by a factor, keeping what lies under x where it is. */
    void zoomAround (float factor, float x) noexcept;

    void setScroll (float pixels) noexcept;
    float getScroll() const noexcept { return scroll; }
    float getMaxScroll() const noexcept;
    float getContentWidth() const noexcept { return viewWidth * zoomFactor; }
    float getViewWidth() const noexcept { return viewWidth; }

    /** Left and right of a row's step (1-based); a step past the row's steps has none at
        time scale. */
    juce::Range<float> getStepSpan (int steps, float bars, int beat) const noexcept;

    /** The width of one of the row's steps. */
    float getStepWidth (int steps, float bars) const noexcept;

    /** At time scale, where a time in bars from a row's start lies. */
    float xOfBars (float bars) const noexcept { return bars * getPixelsPerBar() - scroll; }
    float getPixelsPerBar() const noexcept;

    static constexpr float maxZoom = 16.0f;

    /** The most steps a row can have (the width of the grid of equal steps). */
    static constexpr int columns = 32;

private:
    static bool isLength (float bars) noexcept;

    Mode mode = Mode::steps;
    float viewWidth = 0.0f, longest = 1.0f, zoomFactor = 1.0f, scroll = 0.0f;
};
