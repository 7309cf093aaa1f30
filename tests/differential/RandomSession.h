#pragma once

#include "differential/SeededRandom.h"
#include "support/ModuleTrees.h"
#include "support/ProcessorHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace kandrel::test
{
/** How often a session does each kind of thing; every chance is per block. */
struct SessionProfile
{
    const char* name;
    std::uint32_t firstSeed;
    int numSeeds;
    int numBlocks;

    /** Fewer generated events than this per session, on average, fails the run as too quiet. */
    long minEventsPerSession;

    enum class BlockSizes
    {
        mixed,
        small,
        large
    } blockSizes = BlockSizes::mixed;

    double loadChance = 0.03;
    double parameterChance = 0.05;
    double tempoChance = 0.04;
    double metreChance = 0.02;
    double loopChance = 0.04;
    double relocateChance = 0.02;
    double stopChance = 0.015;
    double pedalWeight = 1.0;
    double eventsPerBlock = 1.0;

    /** A burst plays 8 to 24 notes at once: more than a module has voices. */
    double burstChance = 0.01;
    int maxRhythms = 6;

    /** Detailed modules packed with short rhythms, every beat on and long notes, so that
        voices owe many note-offs at once. */
    bool crowded = false;

    /** Detailed modules whose every note ends just before or after the cycle brings it
        round again: a voice owes a note-off for every beat of its cycle. */
    bool fullQueues = false;
    bool gridOnly = false;
};

std::vector<SessionProfile> sessionProfiles();

/** Names a profile in test output rather than dumping its bytes. */
inline void PrintTo (const SessionProfile& profile, std::ostream* os)
{
    *os << profile.name;
}

/** A module tree to load into a module, by a whole project restore or by loadModuleState. */
struct ModuleLoad
{
    int index;
    juce::ValueTree tree;
    juce::String name;
    bool restoreProject;
};

/** Everything a host does around and in one block, in the order it is to be done. */
struct BlockStep
{
    bool prepare = false;
    double sampleRate = 48000.0;
    int maxBlock = 512;
    bool releaseResources = false;
    std::vector<std::pair<juce::String, float>> parameters;
    std::vector<ModuleLoad> moduleLoads;
    std::optional<juce::AudioPlayHead::PositionInfo> position;
    std::vector<Event> input;
    int numSamples = 0;
    bool bypassed = false;
    juce::String description;
};

/** A host session drawn from a seed: module loads, parameter changes, the transport
    (tempo, metre, relocations, loops inside blocks, stops) and the notes and controllers
    a player sends, block by block. */
class RandomSession final
{
public:
    RandomSession (const SessionProfile& profile, std::uint32_t seed);

    BlockStep nextBlock();

private:
    void setUp (BlockStep& step);
    void loadRandomModule (BlockStep& step, int index);
    juce::ValueTree randomModuleTree();
    ModuleEntries randomDetailedEntries();
    ModuleEntries fullQueueEntries();
    ModuleEntries randomGridEntries();
    void addRandomParameter (BlockStep& step);
    int randomBlockSize();
    void moveTransport (BlockStep& step);
    void advanceTransport (int numSamples);
    void addRandomInput (BlockStep& step);
    Event randomEvent (int sample);
    int randomNote();

    const SessionProfile& profile;
    SeededRandom random;
    int blockIndex = 0;
    double sampleRate = 48000.0;
    std::vector<int> notePool;
    std::set<int> heldNotes;
    std::array<int, 5> triggerNotes { 1, 2, 3, 4, 5 };

    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    double ppq = 0.0;
    bool looping = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    int stoppedBlocks = 0;
    int blocksWithoutPosition = 0;
};
} // namespace kandrel::test
