#include "patterneditor/StepGridScale.h"

#include <cmath>

bool StepGridScale::isLength (float bars) noexcept
{
    return std::isfinite (bars) && bars > 0.0f;
}

void StepGridScale::setView (float width, float longestBars) noexcept
{
    viewWidth = juce::jmax (0.0f, width);
    longest = isLength (longestBars) ? longestBars : 1.0f;
    setScroll (scroll);
}

void StepGridScale::setZoom (float zoom) noexcept
{
    zoomFactor = juce::jlimit (1.0f, maxZoom, std::isfinite (zoom) ? zoom : 1.0f);
    setScroll (scroll);
}

void StepGridScale::zoomAround (float factor, float x) noexcept
{
    const auto before = zoomFactor;
    setZoom (zoomFactor * factor);
    setScroll ((scroll + x) * zoomFactor / before - x);
}

void StepGridScale::setScroll (float pixels) noexcept
{
    scroll = juce::jlimit (0.0f, getMaxScroll(), std::isfinite (pixels) ? pixels : 0.0f);
}

float StepGridScale::getMaxScroll() const noexcept
{
    return juce::jmax (0.0f, getContentWidth() - viewWidth);
}

float StepGridScale::getPixelsPerBar() const noexcept
{
    return getContentWidth() / longest;
}

float StepGridScale::getStepWidth (int steps, float bars) const noexcept
{
    if (mode == Mode::steps)
        return getContentWidth() / (float) columns;

    return steps > 0 && isLength (bars) ? bars / (float) steps * getPixelsPerBar() : 0.0f;
}

juce::Range<float> StepGridScale::getStepSpan (int steps, float bars, int beat) const noexcept
{
    if (beat < 1 || beat > columns)
        return {};

    if (mode == Mode::steps)
    {
        const auto w = getContentWidth() / (float) columns;
        return { (float) (beat - 1) * w - scroll, (float) beat * w - scroll };
    }

    if (beat > steps || ! isLength (bars))
        return {};

    // Each edge from its time, so that the edges of two rows at one time fall together.
    const auto edge = [&] (int k)
    { return xOfBars ((float) k * bars / (float) steps); };
    return { edge (beat - 1), edge (beat) };
}
