#pragma once

#include "audition/AuditionEngine.h"
#include "audition/AuditionMidiOutput.h"

//==============================================================================
/** Plays the audition engine to the MIDI output alone, on a clock of its own, where no
    audio device opened to drive it.

    A thread of its own renders the engine's blocks as real time reaches each block's start
    and queues them on the output with that start as their time, so that every event goes
    out at its sample's place on the clock (plus the output's latency) however late the
    thread woke. After a stall (a suspended machine) the clock starts again from the time it
    resumed rather than sending the missed blocks in a burst. The message thread only
    starts and stops the engine and reads its position, and never waits for this thread.

    The engine must have no other renderer while this plays it; the output must outlive it.
*/
class AuditionMidiPlayer final : private juce::Thread
{
public:
    /** Readies the engine for this player's rate and block size. */
    AuditionMidiPlayer (AuditionEngine& engine, AuditionMidiOutput& output);

    /** Stops the thread, then stops the engine and queues its last note-offs. */
    ~AuditionMidiPlayer() override;

    /** Starts the thread that follows the real clock (tests call advance themselves). */
    void startClock();

    /** Renders every block that has begun by nowMs (on Time::getMillisecondCounterHiRes's
        clock) and queues it on the output; gives how many it rendered. */
    int advance (double nowMs);

    /** Where the clock's next block begins. */
    double getNextBlockMs() const noexcept;

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    /** How late a block may be rendered before the clock starts again from now. */
    static constexpr double maxLagMs = 100.0;

private:
    void run() override;

    AuditionEngine& engine;
    AuditionMidiOutput& output;
    juce::MidiBuffer block;
    double anchorMs = -1.0;
    juce::int64 blocksSinceAnchor = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionMidiPlayer)
};
