#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** Wraps a popup menu's result callback so that, once the menu has gone, the window it
    opened over is repainted whole before the callback runs.

    On X11, JUCE destroys a menu's window and then waits for the server with XSync; that
    wait reads the Expose event for the area the window uncovers into Xlib's own queue,
    and JUCE only empties that queue when the connection's socket next has data. When an
    item is chosen the menu's window is still showing until it is destroyed, so with no
    window manager compositing the screen its picture stays until the next mouse move
    or other event reaches the program. Repainting from the callback, which runs after the
    window is destroyed, puts the window's own pixels back at once.
*/
class MenuRepaint final
{
public:
    MenuRepaint() = delete;

    /** The callback to give PopupMenu::showMenuAsync for a menu opened over `over`: it
        repaints `over`'s top-level window, then calls `chosen` with the menu's result. */
    static std::function<void (int)> afterClosing (juce::Component& over, std::function<void (int)> chosen);

    /** The same for a menu that something else has just opened and holds the callback of,
        as juce::ComboBox does: call it right after the menu opens, while it is the modal
        component, and `over`'s top-level window is repainted when the menu closes. */
    static void whenOpenMenuCloses (juce::Component& over);
};
