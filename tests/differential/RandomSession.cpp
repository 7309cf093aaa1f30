#include "differential/RandomSession.h"
#include "plugin/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace kandrel::test
{
std::vector<SessionProfile> sessionProfiles()
{
    const SessionProfile mixed { "Mixed", 1, 60, 400, 300 };

    // Each profile is the mixed session with a few chances turned up; seed ranges never overlap.
    const auto variant = [&mixed] (const char* name, std::uint32_t firstSeed, int numSeeds, int numBlocks, long minEvents)
    {
        auto profile = mixed;
        profile.name = name;
        profile.firstSeed = firstSeed;
        profile.numSeeds = numSeeds;
        profile.numBlocks = numBlocks;
        profile.minEventsPerSession = minEvents;
        return profile;
    };

    auto loops = variant ("HostLoopsAndTempoChanges", 1001, 50, 250, 300);
    loops.loopChance = 0.5;
    loops.tempoChance = 1.0;
    loops.metreChance = 0.1;

    auto small = variant ("SmallBlocks", 2001, 30, 1200, 100);
    small.blockSizes = SessionProfile::BlockSizes::small;
    small.eventsPerBlock = 0.3;
    small.loadChance = 0.01;

    auto large = variant ("LargeBlocks", 3001, 30, 60, 200);
    large.blockSizes = SessionProfile::BlockSizes::large;
    large.eventsPerBlock = 3.0;
    large.loadChance = 0.1;

    auto loads = variant ("LoadsBetweenBlocks", 4001, 30, 250, 300);
    loads.loadChance = 0.12;
    loads.parameterChance = 0.2;

    auto pedal = variant ("PedalAndReleases", 5001, 40, 250, 300);
    pedal.pedalWeight = 4.0;
    pedal.eventsPerBlock = 2.0;
    pedal.parameterChance = 0.15;

    auto grid = variant ("GridModules", 6001, 40, 250, 300);
    grid.gridOnly = true;
    grid.loadChance = 0.08;

    auto voices = variant ("ManyVoices", 7001, 30, 250, 300);
    voices.burstChance = 0.15;

    auto crowded = variant ("CrowdedQueues", 8001, 20, 200, 2000);
    crowded.crowded = true;

    auto full = variant ("FullQueues", 9001, 12, 200, 5000);
    full.fullQueues = true;
    full.eventsPerBlock = 0.3;

    return { mixed, loops, small, large, loads, pedal, grid, crowded, full, voices };
}

//==============================================================================
RandomSession::RandomSession (const SessionProfile& p, std::uint32_t seed)
    : profile (p)
    , random (seed)
{
    // A handful of pitches played again and again, so that notes restart voices, steal
    // them and meet the trigger notes.
    const auto centre = random.between (30, 90);
    const auto count = random.between (4, 20);

    for (int i = 0; i < count; ++i)
        notePool.push_back (std::clamp (centre + random.between (-14, 14), 0, 127));

    if (random.chance (0.1))
        notePool.push_back (random.pick ({ 0, 127 }));
}

BlockStep RandomSession::nextBlock()
{
    BlockStep step;

    if (blockIndex == 0)
    {
        setUp (step);
    }
    else
    {
        if (random.chance (0.004))
        {
            step.prepare = true;
            sampleRate = random.pick ({ 44100.0, 48000.0, 96000.0, 22050.0 });
        }

        if (random.chance (0.003))
            step.releaseResources = true;

        if (random.chance (profile.parameterChance))
            for (int i = random.between (1, 3); --i >= 0;)
                addRandomParameter (step);

        if (random.chance (profile.loadChance))
            loadRandomModule (step, random.between (0, 3));
    }

    step.sampleRate = sampleRate;
    step.maxBlock = 512;
    step.numSamples = randomBlockSize();
    step.bypassed = random.chance (0.01);
    moveTransport (step);
    addRandomInput (step);
    advanceTransport (step.numSamples);
    ++blockIndex;
    return step;
}

void RandomSession::setUp (BlockStep& step)
{
    step.prepare = true;
    sampleRate = random.pick ({ 44100.0, 48000.0, 48000.0, 88200.0, 96000.0, 192000.0, 32000.0, 47999.5 });

    step.parameters.push_back ({ ParameterIds::modeSelect, (float) random.between (1, 4) });

    for (int i = 0; i < 5; ++i)
    {
        step.parameters.push_back ({ ParameterIds::moduleOnOff (i), random.chance (0.85) ? 1.0f : 0.0f });

        if (random.chance (0.5))
        {
            triggerNotes[(size_t) i] = random.chance (0.3) ? randomNote() : random.between (1, 127);
            step.parameters.push_back ({ ParameterIds::moduleNoteNumber (i), (float) triggerNotes[(size_t) i] });
        }

        const auto release = random.chance (0.5) ? 0.0 : (random.chance (0.6) ? random.uniform (0.0, 0.3) : random.uniform (0.0, 10.0));
        step.parameters.push_back ({ ParameterIds::moduleRelease (i), (float) release });
    }

    for (int i = 0; i < 4; ++i)
        if (random.chance (0.8))
            loadRandomModule (step, i);

    // Notes held from the first block on, so that every session plays from its start.
    for (int i = random.between (1, 6); --i >= 0;)
    {
        const auto note = randomNote();
        heldNotes.insert (note);
        step.input.push_back ({ 0, { 0x90, (juce::uint8) note, (juce::uint8) random.between (1, 127) } });
    }
}

//==============================================================================
void RandomSession::loadRandomModule (BlockStep& step, int index)
{
    const auto tree = randomModuleTree();

    // A project restore reloads all four modules: the slower path, so the rarer one.
    step.moduleLoads.push_back ({ index, tree, "m" + juce::String (blockIndex), random.chance (0.25) });
}

juce::ValueTree RandomSession::randomModuleTree()
{
    const auto grid = profile.gridOnly || (! profile.crowded && ! profile.fullQueues && random.chance (0.35));
    auto entries = grid ? randomGridEntries() : randomDetailedEntries();
    std::optional<int> fileType = grid ? 1 : 0;

    // Now and then a tree that is not a module file of a known kind: it empties the module.
    if (random.chance (0.05))
        fileType = random.chance (0.5) ? std::optional<int> {} : std::optional<int> { 2 };

    return makeModuleTree (grid ? "gridModule" : "detailedModule", entries, fileType);
}

ModuleEntries RandomSession::fullQueueEntries()
{
    ModuleEntries entries;
    const auto numRhythms = random.pick ({ 1, 4, 16, 32, random.between (1, 32) });
    const auto bars = random.pick ({ 1.0 / 64.0, 1.0 / 32.0, 1.0 / 16.0 });
    const auto stepsPerCycle = 32.0 * numRhythms;

    for (int i = 0; i < numRhythms; ++i)
    {
        const juce::String r (i);
        entries.push_back ({ "moduleTurnedOn" + r, 1.0 });
        entries.push_back ({ "numberOfBeats" + r, 32.0 });
        entries.push_back ({ "numberOfBars" + r, bars });
        entries.push_back ({ "selectionOfBeats" + r, 32.0 });

        for (int b = 1; b <= 32; ++b)
        {
            const auto suffix = r + "B" + juce::String (b);
            entries.push_back ({ "BeatOnOffR" + suffix, 1.0 });
            entries.push_back ({ "VelocityR" + suffix, random.unit() });
            entries.push_back ({ "noteLengthR" + suffix, stepsPerCycle + random.pick ({ -1.0, -0.5, -0.25, 0.25, -2.0 }) });

            if (random.chance (0.05))
                entries.push_back ({ "SustainR" + suffix, 1.0 });
        }
    }

    return entries;
}

ModuleEntries RandomSession::randomDetailedEntries()
{
    if (profile.fullQueues)
        return fullQueueEntries();

    ModuleEntries entries;

    if (! profile.crowded && random.chance (0.9))
        entries.push_back ({ "barOffset", random.pick ({ 0.0, 0.0, 0.0, 0.125, 0.5, 1.0, random.uniform (0.0, 2.0) }) });

    const auto numRhythms = profile.crowded ? random.between (8, 32) : random.between (1, profile.maxRhythms);

    for (int n = 0; n < numRhythms; ++n)
    {
        // Rhythms anywhere in the 32, past the grid's five too.
        const juce::String r (random.chance (0.5) ? random.between (0, 4) : random.between (5, 31));

        const auto beats = random.chance (0.7) ? (double) random.between (1, 32)
                                               : random.pick ({ 0.0, random.uniform (0.5, 32.0), (double) random.between (33, 40) });
        const auto bars = profile.crowded ? random.pick ({ 1.0 / 64.0, 1.0 / 32.0, 1.0 / 16.0 }) : random.pick ({ 1.0 / 64.0, 1.0 / 512.0, 0.001, 1.0 / 16.0, 1.0 / 16.0, 0.125, 0.125, 0.25, 0.25, 0.5, 1.0, 2.0, 3.7, random.uniform (0.01, 1.0), random.chance (0.2) ? 0.0 : 0.5 });
        const auto selection = random.chance (0.4) ? beats
                                                   : random.pick ({ (double) random.between (0, 32), random.uniform (0.0, 33.0), 0.0 });

        entries.push_back ({ "moduleTurnedOn" + r, random.chance (0.9) ? 1.0 : random.pick ({ 0.0, 0.5 }) });
        entries.push_back ({ "numberOfBeats" + r, beats });
        entries.push_back ({ "numberOfBars" + r, bars });
        entries.push_back ({ "selectionOfBeats" + r, selection });

        const auto density = profile.crowded ? random.uniform (0.8, 1.0) : random.uniform (0.05, 1.0);

        for (int b = 1; b <= 32; ++b)
        {
            if (! random.chance (density))
                continue;

            const auto suffix = r + "B" + juce::String (b);

            if (profile.crowded)
            {
                entries.push_back ({ "BeatOnOffR" + suffix, 1.0 });
                entries.push_back ({ "VelocityR" + suffix, random.unit() });
                // Notes longer than the cycle end where the cycle wraps: a voice then owes
                // a note-off for nearly every beat.
                entries.push_back ({ "noteLengthR" + suffix, random.pick ({ random.uniform (1.0, 40.0), random.uniform (40.0, 2000.0), random.unit() }) });

                if (random.chance (0.1))
                    entries.push_back ({ "SustainR" + suffix, 1.0 });

                continue;
            }

            entries.push_back ({ "BeatOnOffR" + suffix, random.chance (0.95) ? 1.0 : random.pick ({ 0.0, 0.3 }) });
            entries.push_back ({ "VelocityR" + suffix, random.chance (0.95) ? random.unit() : random.pick ({ 1.5, -0.2, 0.0 }) });
            entries.push_back ({ "noteLengthR" + suffix, random.pick ({ 0.0, random.unit(), random.unit(), 0.5, 0.999, 1.0, random.uniform (1.0, 8.0), random.uniform (1.0, 40.0) }) });

            if (random.chance (0.4))
                entries.push_back ({ "SemitoneR" + suffix, random.chance (0.8) ? (double) random.between (-12, 12) : random.uniform (-12.0, 12.0) });

            if (random.chance (0.4))
                entries.push_back ({ "OctaveR" + suffix, (double) random.between (-3, 3) });

            if (random.chance (0.2))
                entries.push_back ({ "SustainR" + suffix, 1.0 });
        }
    }

    return entries;
}

ModuleEntries RandomSession::randomGridEntries()
{
    ModuleEntries entries;

    // Grid files describe rhythms 0 to 4; the keys of later rhythms must change nothing.
    const auto lastRhythm = random.chance (0.3) ? 7 : 4;

    for (int i = 0; i <= lastRhythm; ++i)
    {
        if (! random.chance (0.6))
            continue;

        const juce::String r (i);
        entries.push_back ({ "RhythmOnOff" + r, random.chance (0.9) ? 1.0 : 0.0 });
        entries.push_back ({ "selectedNumberOfBeats" + r, random.chance (0.8) ? (double) random.between (1, 32) : random.pick ({ 0.0, random.uniform (0.5, 32.0) }) });

        const auto density = random.uniform (0.1, 1.0);

        for (int b = 1; b <= 32; ++b)
        {
            if (! random.chance (density))
                continue;

            const auto suffix = r + "B" + juce::String (b);
            entries.push_back ({ "beatOnOff" + suffix, 1.0 });
            entries.push_back ({ "velocityR" + suffix, random.chance (0.95) ? random.unit() : 1.2 });
        }
    }

    return entries;
}

void RandomSession::addRandomParameter (BlockStep& step)
{
    const auto i = random.between (0, 4);

    switch (random.between (0, 4))
    {
        case 0:
            step.parameters.push_back ({ ParameterIds::modeSelect, (float) random.between (1, 4) });
            break;
        case 1:
            step.parameters.push_back ({ ParameterIds::moduleOnOff (i), random.chance (0.7) ? 1.0f : 0.0f });
            break;
        case 2:
        {
            triggerNotes[(size_t) i] = random.chance (0.5) ? randomNote() : random.between (1, 127);
            step.parameters.push_back ({ ParameterIds::moduleNoteNumber (i), (float) triggerNotes[(size_t) i] });
            break;
        }
        case 3:
            step.parameters.push_back ({ ParameterIds::moduleRelease (i), (float) (random.chance (0.4) ? 0.0 : random.uniform (0.0, random.pick ({ 0.05, 0.5, 10.0 }))) });
            break;
        default:
            step.parameters.push_back ({ ParameterIds::loadSaveState, random.chance (0.5) ? 1.0f : 0.0f });
            break;
    }
}

//==============================================================================
int RandomSession::randomBlockSize()
{
    switch (profile.blockSizes)
    {
        case SessionProfile::BlockSizes::small:
            return random.chance (0.05) ? 0 : random.pick ({ 1, 2, 7, 16, 32, 32, 64, 64, random.between (1, 64) });
        case SessionProfile::BlockSizes::large:
            return random.chance (0.5) ? random.pick ({ 1024, 2048, 4096 }) : random.between (1024, 4096);
        case SessionProfile::BlockSizes::mixed:
            break;
    }

    const auto r = random.unit();

    if (r < 0.02)
        return 0;

    if (r < 0.12)
        return random.between (1, 16);

    if (r < 0.72)
        return random.pick ({ 32, 64, 128, 256, 441, 480, 512, 1024 });

    if (r < 0.95)
        return random.between (1, 4096);

    return random.pick ({ 2048, 4096 });
}

void RandomSession::moveTransport (BlockStep& step)
{
    if (stoppedBlocks > 0)
        --stoppedBlocks;
    else if (random.chance (profile.stopChance))
        stoppedBlocks = random.between (1, 6);

    if (blocksWithoutPosition > 0)
        --blocksWithoutPosition;
    else if (random.chance (0.005))
        blocksWithoutPosition = random.between (1, 20);

    if (random.chance (profile.tempoChance))
        bpm = random.chance (0.9) ? random.uniform (40.0, 250.0) : random.pick ({ 0.0, -10.0, 10.0, 999.0 });

    if (random.chance (profile.metreChance))
    {
        numerator = random.chance (0.95) ? random.between (1, 13) : 0;
        denominator = random.chance (0.95) ? random.pick ({ 1, 2, 4, 4, 8, 16 }) : 0;
    }

    if (random.chance (profile.relocateChance))
        ppq = random.pick ({ random.uniform (0.0, 400.0), std::floor (random.uniform (0.0, 100.0)) * 4.0, -random.uniform (0.0, 8.0), 100000.0 + random.uniform (0.0, 1000.0) });

    const auto quartersPerSample = (bpm > 0.0 ? bpm : 120.0) / 60.0 / sampleRate;
    const auto blockQuarters = quartersPerSample * step.numSamples;

    if (random.chance (profile.loopChance))
    {
        looping = random.chance (0.9);

        // Mostly a loop whose end falls inside this very block.
        loopEnd = ppq + (random.chance (0.8) ? random.unit() * blockQuarters : random.uniform (0.0, 16.0));
        loopStart = random.chance (0.95) ? loopEnd - random.pick ({ random.uniform (0.01, 16.0), 4.0, 0.5 * blockQuarters })
                                         : loopEnd + 1.0;
    }
    else if (random.chance (0.01))
    {
        looping = false;
    }

    juce::AudioPlayHead::PositionInfo info;

    if (random.chance (0.98))
        info.setBpm (bpm);

    if (random.chance (0.98))
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });

    if (random.chance (0.99))
        info.setPpqPosition (ppq);

    info.setIsPlaying (stoppedBlocks == 0);
    info.setIsLooping (looping);

    if (looping || random.chance (0.1))
        info.setLoopPoints (juce::AudioPlayHead::LoopPoints { loopStart, loopEnd });

    if (blocksWithoutPosition == 0)
        step.position = info;

    step.description << (blocksWithoutPosition > 0 ? "no position" : (stoppedBlocks > 0 ? "stopped" : "playing"))
                     << " at " << bpm << " bpm " << numerator << "/" << denominator << ", ppq " << ppq;

    if (looping)
        step.description << ", looping " << loopStart << " to " << loopEnd;

    if (step.bypassed)
        step.description << ", bypassed";
}

void RandomSession::advanceTransport (int numSamples)
{
    if (stoppedBlocks > 0 || blocksWithoutPosition > 0)
        return;

    const auto quarters = (bpm > 0.0 ? bpm : 120.0) / 60.0 / sampleRate * numSamples;
    const auto end = ppq + quarters;

    // A host that loops jumps back by the loop's length where the block crosses its end.
    if (looping && loopEnd > loopStart && ppq < loopEnd && end > loopEnd)
        ppq = loopStart + (end - loopEnd);
    else
        ppq = end;
}

//==============================================================================
int RandomSession::randomNote()
{
    return notePool[(size_t) random.between (0, (int) notePool.size() - 1)];
}

void RandomSession::addRandomInput (BlockStep& step)
{
    if (random.chance (profile.burstChance))
    {
        const auto lowest = random.between (0, 100);

        for (int i = random.between (8, 24); --i >= 0;)
        {
            const auto note = lowest + random.between (0, 27);
            heldNotes.insert (note);
            step.input.push_back ({ step.numSamples > 0 ? random.between (0, step.numSamples - 1) : 0,
                                    { 0x90, (juce::uint8) note, (juce::uint8) random.between (1, 127) } });
        }
    }

    if (random.chance (std::min (1.0, profile.eventsPerBlock / 2.0)))
    {
        for (int i = random.between (1, 4); --i >= 0;)
        {
            const auto n = step.numSamples;
            const auto sample = n > 0 && random.chance (0.98) ? random.between (0, n - 1) : n;
            step.input.push_back (randomEvent (sample));
        }
    }

    // The host's buffer is in time order; events of one sample keep the order drawn.
    std::stable_sort (step.input.begin(), step.input.end(), [] (const Event& a, const Event& b)
                      { return a.sample < b.sample; });
}

Event RandomSession::randomEvent (int sample)
{
    const auto channel = random.chance (0.7) ? 0 : random.between (0, 15);
    const auto byte = [] (int value)
    { return (juce::uint8) value; };

    const auto total = 0.38 + 0.18 + 0.1 * profile.pedalWeight + 0.07 + 0.05 + 0.04 + 0.04 + 0.06;
    auto r = random.uniform (0.0, total);

    if ((r -= 0.38) < 0.0)
    {
        const auto note = randomNote();
        heldNotes.insert (note);
        return { sample, { byte (0x90 + channel), byte (note), byte (random.between (1, 127)) } };
    }

    if ((r -= 0.18) < 0.0)
    {
        auto note = randomNote();

        if (! heldNotes.empty() && random.chance (0.8))
        {
            auto it = heldNotes.begin();
            std::advance (it, random.between (0, (int) heldNotes.size() - 1));
            note = *it;
        }

        heldNotes.erase (note);

        if (random.chance (0.2))
            return { sample, { byte (0x90 + channel), byte (note), 0 } };

        return { sample, { byte (0x80 + channel), byte (note), byte (random.chance (0.7) ? 0 : random.between (0, 127)) } };
    }

    if ((r -= 0.1 * profile.pedalWeight) < 0.0)
        return { sample, { byte (0xb0 + channel), 64, byte (random.pick ({ 0, 63, 64, 127, random.between (0, 127) })) } };

    if ((r -= 0.07) < 0.0)
    {
        const auto trigger = triggerNotes[(size_t) random.between (0, 4)];
        return { sample, { byte ((random.chance (0.6) ? 0x90 : 0x80) + channel), byte (trigger), byte (random.between (0, 127)) } };
    }

    if ((r -= 0.05) < 0.0)
        return { sample, { byte (0xb0 + channel), byte (random.pick ({ 1, 7, 10, 123, random.between (0, 127) })), byte (random.between (0, 127)) } };

    if ((r -= 0.04) < 0.0)
        return { sample, { byte (random.pick ({ 0xc0, 0xd0 }) + channel), byte (random.between (0, 127)) } };

    if ((r -= 0.04) < 0.0)
        return { sample, { byte (random.pick ({ 0xe0, 0xa0 }) + channel), byte (random.chance (0.5) ? randomNote() : random.between (0, 127)), byte (random.between (0, 127)) } };

    // The odd ones: system exclusive, a data byte with its top bit set, one-byte messages.
    switch (random.between (0, 2))
    {
        case 0:
            return { sample, { 0xf0, 0x7d, byte (randomNote()), byte (random.between (0, 127)), 0xf7 } };
        case 1:
            return { sample, { byte (0x90 + channel), byte (randomNote()), 0x90 } };
        default:
            return { sample, { byte (random.pick ({ 0xf8, 0xfa, 0xfc, 0xfe })) } };
    }
}
} // namespace kandrel::test
