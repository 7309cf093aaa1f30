#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kandrel::test
{
/** What an X window shows now, read back from the X server (a real window's pixels, as
    a person sees them, focus frames and all); an invalid image when the window cannot
    be read. Kept apart from Xlib's headers, whose macros clash with JUCE's names. */
juce::Image captureXWindow (const juce::String& windowId);

/** Whether a picture of a window shows a drawing: more colours than a window that was
    mapped but never painted (a blank or one background). */
bool showsADrawing (const juce::Image& picture);

/** Where a window stands on the screen, as xdotool reports it; empty when it cannot say. */
juce::Rectangle<int> screenArea (const juce::String& windowId);

/** How many pixels of an area two pictures of one window show clearly apart (a channel off
    by more than anti-aliasing at a repaint's edge makes). */
int pixelsApart (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

/** Waits until the window shows a drawing: the program's first paint, which comes after
    it has its window, its content and a running message loop. */
bool waitUntilDrawn (const juce::String& windowId);
} // namespace kandrel::test
