#include "support/XCloseRequest.h"

#include <X11/Xlib.h>

namespace kandrel::test
{
XCloseRequest::XCloseRequest()
{
    // The connection stays open, so that the atoms outlive any reset of the display.
    if (auto* opened = XOpenDisplay (nullptr))
    {
        display = opened;
        protocols = XInternAtom (opened, "WM_PROTOCOLS", False);
        deleteWindow = XInternAtom (opened, "WM_DELETE_WINDOW", False);
    }
}

XCloseRequest::~XCloseRequest()
{
    if (display != nullptr)
        XCloseDisplay ((Display*) display);
}

bool XCloseRequest::ask (const juce::String& windowId)
{
    if (display == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) windowId.getLargeIntValue();
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;

    const auto sent = XSendEvent ((Display*) display, event.xclient.window, False, NoEventMask, &event) != 0;
    XFlush ((Display*) display);
    return sent;
}
} // namespace kandrel::test
