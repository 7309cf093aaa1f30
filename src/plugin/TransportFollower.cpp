#include "plugin/TransportFollower.h"

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;

PositionInfo movedOn (PositionInfo position, juce::int64 numSamples, double sampleRate) noexcept
{
    if (numSamples == 0)
        return position;

    const auto seconds = (double) numSamples / sampleRate;

    if (const auto samples = position.getTimeInSamples())
        position.setTimeInSamples (*samples + numSamples);

    if (const auto time = position.getTimeInSeconds())
        position.setTimeInSeconds (*time + seconds);

    const auto bpm = position.getBpm();
    const auto ppq = position.getPpqPosition();

    if (bpm.hasValue() && ppq.hasValue() && *bpm > 0.0)
        position.setPpqPosition (*ppq + *bpm / 60.0 * seconds);

    // Where the current bar began is not known from the beat alone (the metre may have
    // changed since the song's start), and a wall-clock stamp is the host's to give:
    // better none of them than stale ones.
    position.setBarCount (juce::nullopt);
    position.setPpqPositionOfLastBarStart (juce::nullopt);
    position.setHostTimeNs (juce::nullopt);
    return position;
}
} // namespace

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportFollower::follow (const juce::Optional<PositionInfo>& hostPosition,
                                                                             int numSamples,
                                                                             double sampleRate) noexcept
{
    if (hostPosition.hasValue())
    {
        lastHostPosition = hostPosition;
        samplesSinceHostPosition = 0;
    }

    if (! lastHostPosition.hasValue())
        return juce::nullopt;

    const auto current = movedOn (*lastHostPosition, samplesSinceHostPosition, sampleRate);

    // A stopped transport stays where it stopped until the host says otherwise.
    if (lastHostPosition->getIsPlaying() && sampleRate > 0.0)
        samplesSinceHostPosition += juce::jmax (numSamples, 0);

    return current;
}
