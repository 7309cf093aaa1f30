#include "authoring/RenderTail.h"

#include <cmath>

RenderTail::RenderTail (const TempoMap& tempoMap,
                        juce::int64 lastInputSample,
                        double sampleRate,
                        int blockSize,
                        float longestReleaseSeconds,
                        double tailBars)
    : lastInput (lastInputSample)
{
    const auto lastInputTick = tempoMap.secondsToTick ((double) lastInputSample / sampleRate);
    end = (juce::int64) std::ceil (tempoMap.tickToSeconds (lastInputTick + tailBars * tempoMap.getBarLengthInTicks (lastInputTick)) * sampleRate);
    quietSamples = (juce::int64) std::ceil ((longestReleaseSeconds + 0.01) * sampleRate) + blockSize;
}

bool RenderTail::endsAt (juce::int64 played, int soundingNotes, bool canEndEarly) const noexcept
{
    const auto quiet = canEndEarly && played - lastInput >= quietSamples && soundingNotes == 0;
    return quiet || played >= end;
}
