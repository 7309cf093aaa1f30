#include "plugin/HostRounding.h"

#include <cmath>

double HostRounding::startOfBlock (double hostQuarters, bool playing, double bpm, std::optional<juce::int64> hostSample) const noexcept
{
    if (! end.has_value() || ! playing || ! hostSample.has_value() || *hostSample != end->sample || bpm != end->bpm)
        return hostQuarters;

    const auto step = std::abs (hostQuarters - end->quarters);

    // Below a billionth of a quarter the host computed the same position exactly, give
    // or take its own arithmetic: its number stands.
    return step > 1.0e-9 && step <= tolerance ? end->quarters : hostQuarters;
}

void HostRounding::blockPlayed (double quarters, bool playing, double bpm, std::optional<juce::int64> hostSample, int numSamples, double sampleRate) noexcept
{
    if (! playing || ! hostSample.has_value() || sampleRate <= 0.0 || bpm <= 0.0)
    {
        end.reset();
        return;
    }

    const auto n = juce::jmax (numSamples, 0);
    end = End { quarters + bpm / 60.0 * (double) n / sampleRate, bpm, *hostSample + n };
}
