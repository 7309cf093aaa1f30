#pragma once

#include <juce_events/juce_events.h>

#include <functional>

//==============================================================================
/** Turns the signals that end a program from outside (SIGTERM at a logout or shutdown,
    SIGHUP when its terminal goes, SIGINT from Ctrl+C) into a call on the message thread,
    so that the program can keep its work before it quits.

    The signal handler only writes a byte into a pipe, which is all a handler may safely
    do; the message loop reads the pipe and makes the call. One at a time: the handlers
    are the process's own.
*/
class QuitSignals final
{
public:
    explicit QuitSignals (std::function<void (int signal)> onSignal);
    ~QuitSignals();

private:
    static void handle (int signal);
    void readPipe();

    std::function<void (int)> onSignal;
    int pipe[2] = { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
};
