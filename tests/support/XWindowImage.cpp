#include "support/XWindowImage.h"
#include "support/WaitFor.h"
#include "support/XdoTool.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kandrel::test
{
namespace
{
/** A channel of a pixel through its mask, as 0 to 255. */
juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;

    auto shift = 0;

    while (((mask >> shift) & 1) == 0)
        ++shift;

    const auto bits = (unsigned long) (mask >> shift);
    return (juce::uint8) (((pixel & mask) >> shift) * 255 / bits);
}
} // namespace

juce::Image captureXWindow (const juce::String& windowId)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    // A window can go between finding it and reading it (its program ended): Xlib's own
    // handler would end the test program on the error, where this gives no picture.
    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*)
                                                   { return 0; });

    const auto window = (Window) windowId.getLargeIntValue();
    XWindowAttributes attributes {};
    juce::Image picture;

    if (XGetWindowAttributes (display, window, &attributes) != 0 && attributes.width > 0 && attributes.height > 0)
    {
        if (auto* image = XGetImage (display, window, 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height, AllPlanes, ZPixmap))
        {
            picture = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);

            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto pixel = XGetPixel (image, x, y);
                    picture.setPixelAt (x, y, juce::Colour (channel (pixel, image->red_mask), channel (pixel, image->green_mask), channel (pixel, image->blue_mask)));
                }

            XDestroyImage (image);
        }
    }

    XSync (display, False);
    XCloseDisplay (display);
    XSetErrorHandler (previousHandler);
    return picture;
}

juce::Rectangle<int> screenArea (const juce::String& windowId)
{
    juce::StringPairArray geometry;

    for (const auto& line : juce::StringArray::fromLines (xdotool ({ "getwindowgeometry", "--shell", windowId })))
        geometry.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    return { geometry["X"].getIntValue(), geometry["Y"].getIntValue(), geometry["WIDTH"].getIntValue(), geometry["HEIGHT"].getIntValue() };
}

int pixelsApart (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    auto apart = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);

            if (std::abs (p.getRed() - q.getRed()) > 24 || std::abs (p.getGreen() - q.getGreen()) > 24 || std::abs (p.getBlue() - q.getBlue()) > 24)
                ++apart;
        }

    return apart;
}

bool showsADrawing (const juce::Image& picture)
{
    if (! picture.isValid())
        return false;

    juce::SortedSet<juce::uint32> colours;

    for (int y = 0; y < picture.getHeight(); y += 7)
        for (int x = 0; x < picture.getWidth(); x += 7)
            colours.add (picture.getPixelAt (x, y).getARGB());

    return colours.size() >= 3;
}

bool waitUntilDrawn (const juce::String& windowId)
{
    return waitFor ([&]
                    { return showsADrawing (captureXWindow (windowId)); });
}
} // namespace kandrel::test
