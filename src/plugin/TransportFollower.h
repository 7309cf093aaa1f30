#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/** Keeps the host's transport position for every block from a host that reports it
    only when it changes.

    Some LV2 hosts send a position on play, stop, a jump or a new tempo, and expect the
    plug-in to count on from it in between. A block's own host position always replaces
    the one followed, so a jump needs nothing special; a block without one gets the last
    position moved on by the samples played since, if the transport was running then.
    Nothing is known until the first host position arrives.

    Copies a few optionals per block: safe on the audio thread.
*/
class TransportFollower final
{
public:
    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    TransportFollower() = default;

    /** The position at the start of a block of numSamples, given the host's position
        for the block (or nullopt when the block brought none).
    */
    juce::Optional<PositionInfo> follow (const juce::Optional<PositionInfo>& hostPosition,
                                         int numSamples,
                                         double sampleRate) noexcept;

private:
    // The last host position and the samples played since it, rather than a running
    // position: summing a block's worth of beats at a time would round away from what
    // a host that reports every block computes.
    juce::Optional<PositionInfo> lastHostPosition;
    juce::int64 samplesSinceHostPosition = 0;

    JUCE_DECLARE_NON_COPYABLE (TransportFollower)
};
