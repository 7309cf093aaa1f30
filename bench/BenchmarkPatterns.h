#pragma once

#include "support/ModuleTrees.h"

#include <benchmark/benchmark.h>

#include <vector>

// The patterns the block benchmarks play, in-process and through the built bundles alike.
namespace kandrel::bench
{
/** The block sizes every block case runs at: the smallest hosts use, a common one, and the
    large ones of mixing and offline rendering. */
inline benchmark::internal::Benchmark* atEveryBlockSize (benchmark::internal::Benchmark* benchmark)
{
    for (const auto size : { 32, 64, 512, 2048, 8192 })
        benchmark->Arg (size);

    return benchmark->Unit (benchmark::kMicrosecond);
}

/** The settings of rhythms of 32 beats over 1/16 bar each (a beat every 1/512 bar), all
    beats on, chained from the cycle's start; every eighth beat sustained if asked. */
inline test::ModuleEntries chainedRhythmEntries (int numRhythms, bool sustainEveryEighth, double noteLengthInSteps = 0.5)
{
    test::ModuleEntries entries { { "barOffset", 0.0 } };

    for (int r = 0; r < numRhythms; ++r)
    {
        const juce::String index (r);
        entries.push_back ({ "moduleTurnedOn" + index, 1.0 });
        entries.push_back ({ "numberOfBeats" + index, 32.0 });
        entries.push_back ({ "numberOfBars" + index, 1.0 / 16.0 });
        entries.push_back ({ "selectionOfBeats" + index, 32.0 });

        for (int b = 1; b <= 32; ++b)
        {
            const auto suffix = index + "B" + juce::String (b);
            entries.push_back ({ "BeatOnOffR" + suffix, 1.0 });
            entries.push_back ({ "VelocityR" + suffix, 0.8 });
            entries.push_back ({ "noteLengthR" + suffix, noteLengthInSteps });
            entries.push_back ({ "SustainR" + suffix, sustainEveryEighth && b % 8 == 0 ? 1.0 : 0.0 });
        }
    }

    return entries;
}

/** Those rhythms as a detailed module's tree, as a load of its file leaves it. */
inline juce::ValueTree chainedRhythms (int numRhythms, bool sustainEveryEighth, double noteLengthInSteps = 0.5)
{
    return test::makeModuleTree ("detailedModule", chainedRhythmEntries (numRhythms, sustainEveryEighth, noteLengthInSteps), 0);
}

/** A grid file with four layers of eight steps, every step on. */
inline juce::ValueTree fourLayersOfEight()
{
    test::ModuleEntries entries;

    for (int r = 0; r < 4; ++r)
    {
        const juce::String index (r);
        entries.push_back ({ "RhythmOnOff" + index, 1.0 });
        entries.push_back ({ "selectedNumberOfBeats" + index, 8.0 });

        for (int b = 1; b <= 8; ++b)
        {
            entries.push_back ({ "beatOnOff" + index + "B" + juce::String (b), 1.0 });
            entries.push_back ({ "velocityR" + index + "B" + juce::String (b), 0.8 });
        }
    }

    return test::makeModuleTree ("gridModule", entries, 1);
}

/** Notes from first upwards, as many as asked: the keys the cases hold. */
inline std::vector<int> notesFrom (int first, int count)
{
    std::vector<int> notes;

    for (int i = 0; i < count; ++i)
        notes.push_back (first + i);

    return notes;
}
} // namespace kandrel::bench
