#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Reads what a desktop window shows, straight from the X server.

    A hosted plug-in's editor draws into its own native window nested in ours, which a
    component snapshot cannot see; the server holds the composed pixels of both.
*/
class WindowGrabber final
{
public:
    /** The on-screen pixels of the component's window area, or an invalid image (with the
        reason) when there is no display or the window is not on it.
    */
    static juce::Image grab (juce::Component& onDesktop, juce::String& error);

    /** The whole screen, every window on it (a plug-in's pop-up menus and windows of its
        own among them), as the server shows it. */
    static juce::Image grabScreen (juce::String& error);
};
