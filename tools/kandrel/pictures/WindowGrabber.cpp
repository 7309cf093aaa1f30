#include "pictures/WindowGrabber.h"

#if JUCE_LINUX || JUCE_BSD
    #include <X11/Xlib.h>
    #include <X11/Xutil.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** The position of a channel mask's lowest bit and its width. */
struct Channel
{
    explicit Channel (unsigned long mask)
    {
        for (; mask != 0 && (mask & 1) == 0; mask >>= 1)
            ++shift;

        for (; (mask & 1) != 0; mask >>= 1)
            ++bits;
    }

    juce::uint8 read (unsigned long pixel) const
    {
        if (bits == 0)
            return 0;

        const auto value = (pixel >> shift) & ((1ul << bits) - 1);
        return (juce::uint8) (value * 255 / ((1ul << bits) - 1));
    }

    int shift = 0, bits = 0;
};
#endif
} // namespace

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** The pixels of an X window's area from its top left, or an invalid image with why. */
juce::Image readWindow (::Display* display, ::Window window, int width, int height, juce::String& error)
{
    XSync (display, False);
    auto* pixels = XGetImage (display, window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

    if (pixels == nullptr)
    {
        error = "the X server gave no pixels for the window";
        return {};
    }

    const Channel red (pixels->red_mask), green (pixels->green_mask), blue (pixels->blue_mask);
    juce::Image image (juce::Image::ARGB, width, height, false);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel (pixels, x, y);
            image.setPixelAt (x, y, juce::Colour (red.read (pixel), green.read (pixel), blue.read (pixel)));
        }

    XDestroyImage (pixels);
    return image;
}
} // namespace
#endif

juce::Image WindowGrabber::grab (juce::Component& onDesktop, juce::String& error)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = onDesktop.getPeer();

    if (peer == nullptr)
    {
        error = "the window is not on the desktop";
        return {};
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = "no X display (run under xvfb-run)";
        return {};
    }

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    auto image = readWindow (display, window, onDesktop.getWidth(), onDesktop.getHeight(), error);
    XCloseDisplay (display);
    return image;
#else
    juce::ignoreUnused (onDesktop);
    error = "reading a window's pixels is only done on X11";
    return {};
#endif
}

juce::Image WindowGrabber::grabScreen (juce::String& error)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = "no X display (run under xvfb-run)";
        return {};
    }

    const auto screen = DefaultScreen (display);
    auto image = readWindow (display, RootWindow (display, screen), DisplayWidth (display, screen), DisplayHeight (display, screen), error);
    XCloseDisplay (display);
    return image;
#else
    error = "reading the screen's pixels is only done on X11";
    return {};
#endif
}
