#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kandrel::test
{
/** What an X window shows now, read back from the X server (a real window's pixels, as
    a person sees them, focus frames and all); an invalid image when the window cannot
    be read. Kept apart from Xlib's headers, whose macros clash with JUCE's names. */
juce::Image captureXWindow (const juce::String& windowId);
} // namespace kandrel::test
