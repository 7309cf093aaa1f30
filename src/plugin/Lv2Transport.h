#pragma once

#include "engine/EngineConstants.h"
#include "plugin/HostRounding.h"

#include <juce_core/juce_core.h>

#include <optional>

//==============================================================================
/** The host's transport as an LV2 plug-in learns it: from whatever time:Position objects
    the host sends, complete for every block.

    Hosts differ in what a position holds and in when they send one. Some give the
    running beat (time:beat), others only the bar and the beat within it, in the beat
    unit of the metre, rounded to their own ticks; some send a position every block,
    others only when the transport starts, stops, jumps or changes tempo or metre; some
    give nothing musical at all, only a frame, a speed and a tempo. Whatever came, this
    class keeps one quarter-note position and counts it on by the frames played at the
    host's tempo and speed.

    The position in quarter notes, from the first of these the host gave:
    - time:beat, taken as quarter notes (as JUCE's LV2 client and hosting read it);
    - time:bar × time:beatsPerBar + time:barBeat, in beats of time:beatUnit, so that a
      bar of 7/8 is 3.5 quarters;
    - a jump in time:frame, at the tempo and speed played;
    - the position counted on since the host last placed it.

    While the host goes on from where the count is, the count goes on, at whatever tempo,
    metre and speed the host now gives. The host goes on when its frame moved on by
    exactly the frames played and the running beat it sent (if any) is within
    HostRounding::tolerance of the count. Bar and beat are not held to that while the
    frame runs on: hosts round them to ticks, and one counts the part of a beat in
    quarter-note ticks in metres of eighths, and neither may make a pattern stutter.
    Anything else (a jump, a loop, the first position) places the transport where the
    host says.

    Copies a few numbers per block: safe on the audio thread.
*/
class Lv2Transport final
{
public:
    /** One time:Position object: each property only if the host sent it. */
    struct HostPosition
    {
        std::optional<juce::int64> frame;
        std::optional<double> speed, bar, barBeat, beat, beatUnit, beatsPerBar, beatsPerMinute;
    };

    /** The transport at the start of a block, complete. */
    struct Position
    {
        double quarters = 0.0;
        double beatsPerMinute = EngineConstants::defaultBpm;
        double speed = 0.0;
        double beatsPerBar = 4.0;
        double beatUnit = 4.0;
        std::optional<juce::int64> frame;

        bool isPlaying() const noexcept { return speed != 0.0; }
    };

    Lv2Transport() = default;

    /** Takes a position the host sent with the block about to play. */
    void take (const HostPosition& sent, double sampleRate) noexcept;

    /** The transport at the start of the block about to play (nothing until the host
        first sent a position), then counts on by the block's frames. */
    std::optional<Position> playBlock (int numSamples, double sampleRate) noexcept;

private:
    double countedQuarters (double sampleRate) const noexcept;
    std::optional<juce::int64> countedFrame() const noexcept;

    bool known = false;
    Position placed; // where the host last placed the transport, at what tempo, metre and speed

    // The frames played since it was placed, rather than a running position: summing a
    // block's worth of beats at a time would round away from what the host computes.
    juce::int64 framesPlayed = 0;

    JUCE_DECLARE_NON_COPYABLE (Lv2Transport)
};
