#pragma once

#include "window/ClipPanel.h"

/** Lets tests drag the clip out of the window by its handle. */
struct ClipPanelTestAccess
{
    static juce::Component& dragHandle (ClipPanel& p) { return p.dragHandle; }
};
