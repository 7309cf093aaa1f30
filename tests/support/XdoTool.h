#pragma once

#include "support/WaitFor.h"

#include <juce_core/juce_core.h>

namespace kandrel::test
{
/** Runs a program to its end and gives what it printed. */
inline juce::String runProgram (const juce::StringArray& command, int timeoutMs = 30000)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return "could not start " + command[0];

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return output;
}

/** Whether a test can drive windows as a person would: xdotool and an X display. */
inline bool canDriveWindows()
{
    return juce::File ("/usr/bin/xdotool").existsAsFile() && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

constexpr const char* cannotDriveWindows = "needs xdotool and an X display (ctest runs this under xvfb-run)";

/** Moves the pointer, clicks and types on the X display as a person would. */
inline juce::String xdotool (juce::StringArray arguments)
{
    arguments.insert (0, "xdotool");
    return runProgram (arguments);
}

/** The first visible window whose name holds the text (a regular expression) now; empty
    when there is none. */
inline juce::String visibleWindow (const juce::String& name)
{
    const auto first = runProgram ({ "xdotool", "search", "--onlyvisible", "--name", name }).trim().upToFirstOccurrenceOf ("\n", false, false);
    return first.isNotEmpty() && first.containsOnly ("0123456789") ? first : juce::String();
}

/** The first visible window whose name holds the text, waiting up to `seconds` for it to
    appear; empty when none does. */
inline juce::String findWindow (const juce::String& name, int seconds = patientMs / 1000)
{
    juce::String found;
    waitFor ([&]
             { return (found = visibleWindow (name)).isNotEmpty(); },
             seconds * 1000);
    return found;
}

/** Whether every visible window whose name holds the text has gone (a question answered,
    a menu closed) within the time. */
inline bool windowGoes (const juce::String& name, int timeoutMs = patientMs)
{
    return waitFor ([&]
                    { return visibleWindow (name).isEmpty(); },
                    timeoutMs);
}

} // namespace kandrel::test
