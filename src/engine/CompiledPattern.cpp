#include "engine/CompiledPattern.h"

#include "engine/CycleLayout.h"
#include "engine/TimedNoteOffQueue.h"

#include <algorithm>
#include <cmath>
#include <tuple>

void CompiledPattern::compile (const ModuleSettings& settings)
{
    const auto layout = CycleLayout::of (settings);
    cycleBars = layout.cycleBars;
    numBeats = 0;
    steppedBeats.fill (0);

    for (size_t r = 0; r < settings.rhythms.size(); ++r)
    {
        const auto& rhythm = settings.rhythms[r];

        if (rhythm.on == 0.0f)
            continue;

        const auto bars = rhythm.numberOfBars;
        const auto beatCount = rhythm.numberOfBeats;
        const auto lastBeat = std::ceil (rhythm.selectionOfBeats);
        const auto rhythmStart = layout.rhythmStartInBars[r];

        for (int k = 1; k <= (int) rhythm.beats.size(); ++k)
        {
            const auto& beat = rhythm.beats[(size_t) k - 1];
            const auto startInBars = (float) (k - 1) * bars / beatCount;
            const auto lengthInBars = bars / beatCount;

            if (beat.on != 0.0f)
            {
                auto& played = beats[(size_t) numBeats];
                played.startInBars = startInBars + rhythmStart;
                played.noteOffBars = played.startInBars + lengthInBars * beat.noteLength;
                played.octaveInSemitones = beat.octave * 12.0f;
                played.semitone = beat.semitone;
                played.velocity = velocityByte (beat.velocity);
                played.sustain = beat.sustain != 0.0f;
                played.rhythmIndex = (juce::uint8) r;
                played.beatNumber = (juce::uint8) k;
                played.order = (juce::uint16) numBeats;
                ++numBeats;
            }

            steppedBeats[r] = (juce::uint8) k;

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

bool CompiledPattern::canSound (int index) const noexcept
{
    // A block's windows lie within [0, cycle samples); a start outside is never reached.
    const auto start = beats[(size_t) index].startInBars;
    return index >= 0 && index < numPlaceable && start >= 0.0f && start < cycleBars;
}

float CompiledPattern::soundingEndBars (int index) const noexcept
{
    const auto& beat = beats[(size_t) index];

    if (! beat.sustain)
    {
        const auto noteOff = TimedNoteOffQueue::wrapIntoCycle (beat.noteOffBars, cycleBars);
        return noteOff >= beat.startInBars ? noteOff : noteOff + cycleBars;
    }

    // Beats of one start are played in pattern order, which is their order here, so the
    // next one ends a held note at once.
    for (auto i = index + 1; i < numPlaceable; ++i)
        if (canSound (i))
            return beats[(size_t) i].startInBars;

    for (auto i = 0; i <= index; ++i)
        if (canSound (i))
            return beats[(size_t) i].startInBars + cycleBars;

    return beat.startInBars + cycleBars;
}

juce::uint8 CompiledPattern::velocityByte (float velocity) noexcept
{
    // Limited first: a module file may hold any number, and JUCE's conversion expects 0 to 1
    // (not a number reads as 0).
    return juce::MidiMessage::floatValueToMidiByte (velocity > 1.0f ? 1.0f : (velocity >= 0.0f ? velocity : 0.0f));
}
