#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** The question both pattern editors ask before an edit drops what a pattern plays: an
    EditorQuestion over the window that names the edit and lists what goes, answered with
    the edit's own button or Cancel (Return and Escape). */
struct LossQuestion final
{
    /** The edit's own answer, and with a "?" the question's title: "Switch to grid",
        "Switch to detailed" or "Lower the steps" for the document's edit ("Kind", "Steps"). */
    static juce::String actionFor (const juce::String& edit, bool toGrid);

    /** The question's text: what goes, a line each, and that Undo brings it back. */
    static juce::String describe (const juce::StringArray& losses);

    /** Shows the question for the document's edit ("Kind", "Steps") and answers through
        the callback once the person has chosen. */
    static void show (juce::Component* over, const juce::String& edit, bool toGrid, const juce::StringArray& losses, std::function<void (bool proceed)> answer);

    LossQuestion() = delete;
};
