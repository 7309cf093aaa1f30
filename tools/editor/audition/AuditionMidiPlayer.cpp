#include "audition/AuditionMidiPlayer.h"

namespace
{
constexpr int eventsRoom = 1 << 15;
constexpr int stopTimeoutMs = 1000;
constexpr int pollMs = 1;
} // namespace

AuditionMidiPlayer::AuditionMidiPlayer (AuditionEngine& e, AuditionMidiOutput& o)
    : juce::Thread ("Kandrel MIDI audition clock")
    , engine (e)
    , output (o)
{
    block.ensureSize (eventsRoom);
    engine.prepare (sampleRate, blockSize);
}

AuditionMidiPlayer::~AuditionMidiPlayer()
{
    stopThread (stopTimeoutMs);

    // The stop is heard at the next block: rendered here, so that no note is left hanging.
    if (engine.isPlaying())
    {
        engine.stop();
        engine.renderBlock (block, blockSize);
        output.push (block, sampleRate, juce::Time::getMillisecondCounterHiRes());
    }
}

void AuditionMidiPlayer::startClock()
{
    startThread (juce::Thread::Priority::highest);
}

double AuditionMidiPlayer::getNextBlockMs() const noexcept
{
    return anchorMs + 1000.0 * (double) (blocksSinceAnchor * blockSize) / sampleRate;
}

int AuditionMidiPlayer::advance (double nowMs)
{
    if (anchorMs < 0.0 || nowMs - getNextBlockMs() > maxLagMs)
    {
        anchorMs = nowMs;
        blocksSinceAnchor = 0;
    }

    int rendered = 0;

    for (auto start = getNextBlockMs(); start <= nowMs; start = getNextBlockMs())
    {
        engine.renderBlock (block, blockSize);
        output.push (block, sampleRate, start);
        ++blocksSinceAnchor;
        ++rendered;
    }

    return rendered;
}

void AuditionMidiPlayer::run()
{
    while (! threadShouldExit())
    {
        advance (juce::Time::getMillisecondCounterHiRes());
        wait (pollMs);
    }
}
