#pragma once

#include "window/StatusLine.h"

/** Lets tests press the message line's "Show all". */
struct StatusLineTestAccess
{
    static juce::Button& showAllButton (StatusLine& s) { return s.showAllButton; }
};
