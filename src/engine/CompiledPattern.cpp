#include "engine/CompiledPattern.h"

#include <algorithm>
#include <cmath>
#include <tuple>

void CompiledPattern::compile (const std::vector<std::unique_ptr<RhythmModule>>& rhythms, float barOffset)
{
    cycleBars = RhythmModule::layOutCycle (rhythms, barOffset);
    numBeats = 0;
    steppedBeats.fill (0);

    for (auto& rhythm : rhythms)
    {
        if (rhythm->rhythmOnOff.load() == 0.0f)
            continue;

        const auto bars = rhythm->numberOfBars.load();
        const auto beatCount = rhythm->numberOfBeats.load();
        const auto lastBeat = std::ceil (rhythm->selectionOfBeats.load());
        const auto rhythmStart = rhythm->rhythmStartInBars.load();

        for (auto& beat : rhythm->beats)
        {
            const auto k = beat->beatNumber;
            beat->startInBars = (float) (k - 1) * bars / beatCount;
            beat->lengthInBars = bars / beatCount;

            if (beat->beatOnOff.load() != 0.0f)
            {
                beat->prepareMessages();

                auto& played = beats[(size_t) numBeats];
                played.startInBars = beat->startInBars + rhythmStart;
                played.noteOffBars = played.startInBars + beat->lengthInBars * beat->noteLength.load();
                played.noteNumber = (juce::uint8) beat->noteOnMessage.getNoteNumber();
                played.octaveInSemitones = beat->octave.load() * 12.0f;
                played.semitone = beat->semitone.load();
                played.velocity = beat->noteOnMessage.getVelocity();
                played.sustain = beat->sustain.load() != 0.0f;
                played.rhythmIndex = (juce::uint8) rhythm->rhythmIndex;
                played.beatNumber = (juce::uint8) k;
                played.order = (juce::uint16) numBeats;
                ++numBeats;
            }

            steppedBeats[(size_t) rhythm->rhythmIndex] = (juce::uint8) k;

            if ((float) k >= lastBeat)
                break;
        }
    }

    const auto key = [] (const PlayedBeat& b)
    { return std::make_tuple (std::isnan (b.startInBars), std::isnan (b.startInBars) ? 0.0f : b.startInBars, b.order); };

    std::sort (beats.begin(), beats.begin() + numBeats, [&] (const PlayedBeat& a, const PlayedBeat& b)
               { return key (a) < key (b); });

    numPlaceable = (int) (std::find_if (beats.begin(), beats.begin() + numBeats, [] (const PlayedBeat& b)
                                        { return std::isnan (b.startInBars); })
                          - beats.begin());
}

int CompiledPattern::firstAtOrAfter (float position, float cycleSamples, float cycleBars_) const noexcept
{
    const auto* first = beats.data();
    const auto* found = std::partition_point (first, first + numPlaceable, [=] (const PlayedBeat& b)
                                              { return positionOf (b.startInBars, cycleSamples, cycleBars_) < position; });
    return (int) (found - first);
}
