#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** The question both pattern editors ask before an edit drops what a pattern plays: an
    alert over the window that names the edit and lists what goes, answered with the
    edit's own button or Cancel (Return and Escape). */
struct LossQuestion final
{
    /** Shows the question for the document's edit ("Kind", "Steps") and answers through
        the callback once the person has chosen. */
    static void show (juce::Component* over, const juce::String& edit, bool toGrid, const juce::StringArray& losses, std::function<void (bool proceed)> answer);

    LossQuestion() = delete;
};
