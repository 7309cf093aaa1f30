#pragma once

#include <juce_core/juce_core.h>

namespace kandrel::test
{
/** How long a test waits for a program to get to something before it calls it a fault:
    generous, since a loaded machine can be slow to schedule the program, and spent only
    when the thing never comes. */
constexpr int patientMs = 20000;

/** Polls a condition until it holds or the time is up; whether it held. A condition that
    holds at once costs no wait at all. */
template <typename Condition>
bool waitFor (Condition&& holds, int timeoutMs = patientMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        if (holds())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (25);
    }
}

} // namespace kandrel::test
