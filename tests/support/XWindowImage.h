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

/** Waits until the window shows a drawing: the program's first paint, which comes after
    it has its window, its content and a running message loop. */
bool waitUntilDrawn (const juce::String& windowId);
} // namespace kandrel::test
