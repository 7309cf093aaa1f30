#pragma once

#include <juce_core/juce_core.h>

namespace kandrel::test
{
/** Asks X windows to close as a window manager's close button does (a WM_DELETE_WINDOW
    message), on a display that has no window manager. Made before the program starts:
    a program takes up only the atoms the display already has, and without a window
    manager nothing else makes these. Kept apart from Xlib's headers, whose macros clash
    with JUCE's names. */
class XCloseRequest final
{
public:
    XCloseRequest();
    ~XCloseRequest();

    /** False where the message cannot be sent. */
    bool ask (const juce::String& windowId);

private:
    void* display = nullptr;
    unsigned long protocols = 0, deleteWindow = 0;

    JUCE_DECLARE_NON_COPYABLE (XCloseRequest)
};
} // namespace kandrel::test
