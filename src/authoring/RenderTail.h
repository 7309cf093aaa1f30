#pragma once

#include "authoring/TempoMap.h"

//==============================================================================
/** Where a render of recorded input stops, as `kandrel render` plays a MIDI file and the
    pattern editor a clip: once the input is over it runs on until nothing sounds, after the
    longest release (and a little) and a block have passed; or, where keys or the pedal are
    still down, or notes go on sounding, until a number of bars after the last input event.
    The transport then stops, and the plug-in sends its final note-offs.
*/
class RenderTail final
{
public:
    RenderTail (const TempoMap& tempoMap,
                juce::int64 lastInputSample,
                double sampleRate,
                int blockSize,
                float longestReleaseSeconds,
                double tailBars);

    /** Whether a render that has played its blocks up to sample `played` (the last input
        event played already), with that many notes sounding, stops there; it may stop early
        only when nothing is held. */
    bool endsAt (juce::int64 played, int soundingNotes, bool canEndEarly) const noexcept;

    juce::int64 getEndSample() const noexcept { return end; }

    static constexpr double defaultTailBars = 8.0;

private:
    juce::int64 lastInput, end, quietSamples;
};
