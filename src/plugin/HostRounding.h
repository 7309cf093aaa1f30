#pragma once

#include <juce_core/juce_core.h>

#include <optional>

//==============================================================================
/** Keeps a host's rounding of its position from moving a pattern between two blocks.

    Some hosts give the quarter-note position of each block rounded to their own ticks
    (1/1920 of a quarter note, some 12 samples at 120 bpm and 48 kHz). From one block to
    the next that position then steps back or forth by a few samples from where the last
    block ended, and a note at the boundary would be played twice, or not at all. While
    the host plays on (the same tempo, its sample position moved on by exactly the
    samples played), a position that lies within `tolerance` of where the last block
    ended, but not exactly there, is taken as that very position. A host that reports its
    position exactly keeps it bit for bit; a jump, a loop, a stop and a new tempo are the
    host's as it reports them.

    A few numbers per block: safe on the audio thread.
*/
class HostRounding final
{
public:
    /** How far, in quarter notes, a position may lie from where the count is and still be
        the host's rounding of it: ticks of 1/1920 of a beat, and 32-bit floats. */
    static constexpr double tolerance = 1.0 / 1000.0;

    HostRounding() = default;

    /** The quarter-note position to play a block from, given the host's, and whether,
        at what tempo and at which of its samples the host is playing. */
    double startOfBlock (double hostQuarters, bool playing, double bpm, std::optional<juce::int64> hostSample) const noexcept;

    /** Remembers where a block of numSamples that started at quarters ends. */
    void blockPlayed (double quarters, bool playing, double bpm, std::optional<juce::int64> hostSample, int numSamples, double sampleRate) noexcept;

    /** Nothing to go on from: after a block without a host position, or a restart. */
    void forget() noexcept { end.reset(); }

private:
    struct End
    {
        double quarters, bpm;
        juce::int64 sample;
    };

    std::optional<End> end;

    JUCE_DECLARE_NON_COPYABLE (HostRounding)
};
