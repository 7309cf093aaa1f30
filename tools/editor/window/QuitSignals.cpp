#include "window/QuitSignals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int handled[] = { SIGTERM, SIGHUP, SIGINT };

// Read by the handler, so a plain value that is set before any handler is installed.
volatile int writeEnd = -1;
} // namespace

QuitSignals::QuitSignals (std::function<void (int)> callback)
    : onSignal (std::move (callback))
{
    jassert (writeEnd < 0); // one at a time

    if (::pipe2 (pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    writeEnd = pipe[1];
    juce::LinuxEventLoop::registerFdCallback (pipe[0], [this] (int)
                                              { readPipe(); });

    struct sigaction action = {};
    action.sa_handler = handle;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const auto signal : handled)
        sigaction (signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (pipe[0] < 0)
        return;

    for (const auto signal : handled)
        std::signal (signal, SIG_DFL);

    juce::LinuxEventLoop::unregisterFdCallback (pipe[0]);
    writeEnd = -1;
    ::close (pipe[0]);
    ::close (pipe[1]);
}

void QuitSignals::handle (int signal)
{
    // write() is safe in a handler; a full pipe already holds a signal to act on.
    const auto byte = (unsigned char) signal;
    [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1);
}

void QuitSignals::readPipe()
{
    // Several signals before the loop came round are acted on once.
    unsigned char byte = 0, last = 0;

    while (::read (pipe[0], &byte, 1) == 1)
        last = byte;

    if (last != 0 && onSignal)
        onSignal ((int) last);
}
