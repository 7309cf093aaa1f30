// Holds the plug-in to the straightforward block step it grew from: the same seeded host
// session is played into the real processor and into the frozen copy under reference/,
// and every block's output must agree byte for byte, sample for sample, in order.

#include "differential/RandomSession.h"
#include "differential/SeededRandom.h"
#include "differential/reference/ReferenceProcessor.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "support/ModuleTrees.h"
#include "support/ProcessorHarness.h"
#include "support/SequencerTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace kandrel::test
{
namespace
{
std::vector<Event> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<Event> events;

    for (const auto m : buffer)
        events.push_back ({ m.samplePosition, std::vector<juce::uint8> (m.data, m.data + m.numBytes) });

    return events;
}

/** One host feeding two processors the very same calls. */
// The reference keeps its seeding operation; the engine gives it to tests only.
void seedSequencer (Sequencer& sequencer, std::uint32_t seed)
{
    SequencerTestAccess::seed (sequencer, seed);
}

void seedSequencer (kandrel::reference::Sequencer& sequencer, std::uint32_t seed)
{
    sequencer.seed (seed);
}

class TwinHost final
{
public:
    explicit TwinHost (std::uint32_t seed)
    {
        forBoth ([&] (auto& p)
                 {
                     p.setPlayHead (&playHead);

                     // The one call past the host interface: the modes that choose a module at
                     // random must draw the same numbers in both.
                     seedSequencer (p.sequencer, seed); });
    }

    void prepare (double rate, int maxBlock)
    {
        forBoth ([&] (auto& p)
                 {
                     p.setRateAndBufferSizeDetails (rate, maxBlock);
                     p.prepareToPlay (rate, maxBlock); });
    }

    void releaseResources()
    {
        forBoth ([] (auto& p)
                 { p.releaseResources(); });
    }

    void setParameter (const juce::String& id, float value)
    {
        forBoth ([&] (auto& p)
                 {
                     auto* parameter = p.valueTreeState.getParameter (id);
                     ASSERT_NE (parameter, nullptr) << id;
                     parameter->setValueNotifyingHost (parameter->convertTo0to1 (value)); });
    }

    void load (const ModuleLoad& load)
    {
        if (load.restoreProject)
        {
            // The project as it stands, with this module's file in it, saved and reopened.
            juce::MemoryBlock saved;
            reference.getStateInformation (saved);
            const auto block = withModule (saved, load.index, load.tree, load.name);

            forBoth ([&] (auto& p)
                     { p.setStateInformation (block.getData(), (int) block.getSize()); });
            return;
        }

        forBoth ([&] (auto& p)
                 {
                     auto state = stateWithModule (load.index, load.tree, load.name);
                     p.loadModuleState (state, load.index); });
    }

    /** Plays one block into both; returns what each sent, the real processor's first. A
        host that keeps its buffers hands each processor the same one every block, as
        JUCE's wrappers do; else every block gets a new one. */
    std::pair<std::vector<Event>, std::vector<Event>> play (const std::vector<Event>& input, int numSamples, bool bypassed, bool keepBuffers = false)
    {
        const auto playOne = [&] (juce::AudioProcessor& p)
        {
            juce::AudioBuffer<float> audio (2, numSamples);
            juce::MidiBuffer fresh;
            auto& midi = keepBuffers ? keptBuffers[&p == &real ? 0 : 1] : fresh;
            midi.clear();

            for (const auto& e : input)
                midi.addEvent (e.bytes.data(), (int) e.bytes.size(), e.sample);

            if (bypassed)
                p.processBlockBypassed (audio, midi);
            else
                p.processBlock (audio, midi);

            return eventsOf (midi);
        };

        return { playOne (real), playOne (reference) };
    }

    FakePlayHead playHead;
    KandrelAudioProcessor real;
    reference::ReferenceProcessor reference;

private:
    std::array<juce::MidiBuffer, 2> keptBuffers;

    template <typename Function>
    void forBoth (Function&& function)
    {
        function (real);
        function (reference);
    }
};

juce::String describe (const std::vector<Event>& events, size_t index)
{
    if (index >= events.size())
        return "(no event)";

    std::ostringstream os;
    os << events[index];
    return os.str();
}

struct RunResult
{
    bool matched = true;
    bool reachedEventLimit = false;
    int limitedBlocksAlike = 0;
    long eventsCompared = 0;
    juce::String failure;
};

RunResult playSession (const SessionProfile& profile, std::uint32_t seed)
{
    RandomSession session (profile, seed);
    TwinHost host (seed);
    RunResult result;

    for (int block = 0; block < profile.numBlocks; ++block)
    {
        const auto step = session.nextBlock();

        if (step.prepare)
            host.prepare (step.sampleRate, step.maxBlock);

        if (step.releaseResources)
            host.releaseResources();

        for (const auto& [id, value] : step.parameters)
            host.setParameter (id, value);

        for (const auto& load : step.moduleLoads)
            host.load (load);

        host.playHead.position = step.position;
        const auto [real, reference] = host.play (step.input, step.numSamples, step.bypassed);

        // Where a block would carry more than a host takes, the plug-in now leaves its
        // latest note-ons out, or repeated note-offs, and the earlier step did not. Where
        // it only left repeats out, both engines are still alike; else they part ways.
        if (SequencerTestAccess::lastBlockWasLimited (host.real.sequencer) && real == reference::intended::firstNoteOffsOnly (reference))
        {
            ++result.limitedBlocksAlike;
            result.eventsCompared += (long) real.size();
            continue;
        }

        if (SequencerTestAccess::lastBlockWasLimited (host.real.sequencer))
        {
            // The limit counts generously, but only a crowded block may come near it.
            if ((int) reference.size() * 2 < Sequencer::maxEventsPerBlock)
            {
                result.matched = false;
                result.failure << profile.name << ", seed " << (int) seed << ": block " << block
                               << " was held to the event limit with only " << (int) reference.size() << " events to send";
            }

            result.reachedEventLimit = true;
            return result;
        }

        result.eventsCompared += (long) reference.size();

        if (real != reference)
        {
            size_t first = 0;

            while (first < real.size() && first < reference.size() && real[first] == reference[first])
                ++first;

            result.matched = false;
            result.failure << profile.name << ", seed " << (int) seed << ": block " << block
                           << " (" << step.numSamples << " samples at " << step.sampleRate << " Hz, "
                           << step.description << ") differs at event " << (int) first
                           << ": sent " << describe (real, first) << ", reference " << describe (reference, first)
                           << " (" << (int) real.size() << " events against " << (int) reference.size() << ")";
            return result;
        }
    }

    return result;
}

class DifferentialTest : public ::testing::TestWithParam<SessionProfile>
{
};

TEST_P (DifferentialTest, SendsExactlyWhatTheReferenceSends)
{
    const auto& profile = GetParam();
    std::vector<std::uint32_t> seeds;

    // KANDREL_DIFFERENTIAL_SEED replays one failing seed on its own.
    if (const auto* only = std::getenv ("KANDREL_DIFFERENTIAL_SEED"))
        seeds.push_back ((std::uint32_t) std::strtoul (only, nullptr, 10));
    else
        for (int i = 0; i < profile.numSeeds; ++i)
            seeds.push_back (profile.firstSeed + (std::uint32_t) i);

    long events = 0;
    int failures = 0, sessionsLimited = 0, limitedBlocksAlike = 0;

    for (const auto seed : seeds)
    {
        const auto result = playSession (profile, seed);
        events += result.eventsCompared;
        sessionsLimited += result.reachedEventLimit ? 1 : 0;
        limitedBlocksAlike += result.limitedBlocksAlike;

        if (! result.matched)
        {
            ADD_FAILURE() << result.failure;

            if (++failures >= 3)
                break;
        }
    }

    std::cout << "  " << profile.name << ": " << seeds.size() << " sessions, " << events << " events compared, "
              << sessionsLimited << " ended at the event limit, " << limitedBlocksAlike
              << " blocks held to it sent the reference's events less repeated note-offs\n";

    // Sessions that hardly play anything would agree without proving anything.
    if (failures == 0)
    {
        EXPECT_GE (events, (long) seeds.size() * profile.minEventsPerSession) << profile.name;
    }
}

/** A detailed module of 32 x 32 beats, every note lasting nearly a whole cycle, so that a
    held key owes a note-off for every beat it has played; beats move the played note by
    a few intervals, and some are sustained. */
juce::ValueTree longNotesModule (std::uint32_t seed, double barsPerRhythm)
{
    SeededRandom random (seed);
    const auto entries = everyBeatOn (32, barsPerRhythm, 0.0, [&random] (auto& beat, int, int, const juce::String& suffix)
                                      {
                                          beat.push_back ({ "VelocityR" + suffix, random.unit() });
                                          beat.push_back ({ "noteLengthR" + suffix, 1024.0 + random.pick ({ -1.0, -0.5, -0.25, -3.0 }) });
                                          beat.push_back ({ "SemitoneR" + suffix, (double) random.pick ({ 0, 0, 0, 4, 7, -5 }) });
                                          beat.push_back ({ "OctaveR" + suffix, (double) random.pick ({ 0, 0, 0, 1, -1 }) });

                                          if (random.chance (0.03))
                                              beat.push_back ({ "SustainR" + suffix, 1.0 }); });
    return makeModuleTree ("detailedModule", entries, 0);
}

TEST (Differential, AStopOwingMoreNoteOffsThanABlockCarriesSendsEachNotesFirst)
{
    // Keys held on several channels for most of a cycle, then the transport stops (or the
    // plug-in is bypassed): the reference sends every owed note-off; the plug-in must send
    // exactly those less each note's repeats, and both must then play on alike.
    struct Case
    {
        std::uint32_t seed;
        int numKeys;
        int blocksHeld;
        bool bypass;
    };

    for (const auto& c : { Case { 1, 64, 300, false }, Case { 2, 40, 120, false }, Case { 3, 64, 200, true }, Case { 4, 16, 380, false } })
    {
        TwinHost host (c.seed);
        SeededRandom random (c.seed);
        host.prepare (48000.0, 512);

        for (int m = 0; m < Sequencer::numModules; ++m)
        {
            host.load ({ m, longNotesModule (c.seed * 10 + (std::uint32_t) m, 1.0 / 16.0), "long", false });
            host.setParameter (ParameterIds::moduleOnOff (m), 1.0f);
        }

        host.setParameter (ParameterIds::modeSelect, 2.0f);
        double ppq = 0.0;
        int limitedStops = 0;

        for (int round = 0; round < 2; ++round)
        {
            std::vector<Event> keys;

            for (int k = 0; k < c.numKeys; ++k)
                keys.push_back ({ k % 64, { (juce::uint8) (0x90 | random.between (0, 3)), (juce::uint8) (24 + k), (juce::uint8) random.between (1, 127) } });

            for (int block = 0; block <= c.blocksHeld; ++block)
            {
                const auto stopping = block == c.blocksHeld;
                juce::AudioPlayHead::PositionInfo position;
                position.setBpm (120.0);
                position.setPpqPosition (ppq);
                position.setIsPlaying (! stopping || c.bypass);
                host.playHead.position = position;

                const auto [real, reference] = host.play (block == 0 ? keys : std::vector<Event> {}, 512, stopping && c.bypass);
                ppq += 512.0 * 2.0 / 48000.0;

                if (stopping && SequencerTestAccess::lastBlockWasLimited (host.real.sequencer))
                {
                    ++limitedStops;
                    ASSERT_GT (reference.size(), (size_t) Sequencer::maxEventsPerBlock) << "seed " << c.seed;
                    ASSERT_EQ (real, reference::intended::firstNoteOffsOnly (reference)) << "seed " << c.seed << ", round " << round;
                }
                else
                {
                    ASSERT_FALSE (SequencerTestAccess::lastBlockWasLimited (host.real.sequencer)) << "seed " << c.seed << ", block " << block;
                    ASSERT_EQ (real, reference) << "seed " << c.seed << ", round " << round << ", block " << block;
                }
            }
        }

        EXPECT_EQ (limitedStops, 2) << "seed " << c.seed << ": every stop owed more than a block carries";
    }
}

TEST (Differential, KeysHeldAcrossPlayAndStopsBesideTheHostsEventsSendWhatTheReferenceSends)
{
    // Keys held on two channels while long notes build up owed note-offs; a stop of no
    // samples passes note-ons of other channels through and leaves the all-notes-off owed
    // to a playing block that also ends those keys; later a stop, and a bypassed block,
    // owe an all-notes-off beside the host's own events. Each with buffers the host keeps
    // and with new ones every block.
    for (const auto keepBuffers : { true, false })
    {
        SCOPED_TRACE (keepBuffers ? "the host keeps its buffers" : "a new buffer every block");
        TwinHost host (9);
        SeededRandom random (9);
        host.prepare (48000.0, 512);

        for (int m = 0; m < Sequencer::numModules; ++m)
        {
            host.load ({ m, longNotesModule (90 + (std::uint32_t) m, 1.0 / 16.0), "long", false });
            host.setParameter (ParameterIds::moduleOnOff (m), 1.0f);
        }

        host.setParameter (ParameterIds::modeSelect, 2.0f);
        double ppq = 0.0;
        int blockIndex = 0;

        std::vector<Event> sent;

        const auto block = [&] (const std::vector<Event>& input, int numSamples, bool playing, bool bypassed)
        {
            juce::AudioPlayHead::PositionInfo position;
            position.setBpm (120.0);
            position.setPpqPosition (ppq);
            position.setIsPlaying (playing);
            host.playHead.position = position;

            const auto [real, reference] = host.play (input, numSamples, bypassed, keepBuffers);
            sent = real;
            ASSERT_FALSE (SequencerTestAccess::lastBlockWasLimited (host.real.sequencer)) << "block " << blockIndex;
            ASSERT_EQ (real, reference) << "block " << blockIndex;
            ppq += playing ? numSamples * 2.0 / 48000.0 : 0.0;
            ++blockIndex;
        };

        const auto notes = [&] (int firstChannel, int numChannels, bool on, int numSamples)
        {
            std::vector<Event> events;

            for (int note = 20; note < 100; note += 3)
                for (int channel = firstChannel; channel < firstChannel + numChannels; ++channel)
                    events.push_back ({ numSamples > 0 ? random.between (0, numSamples - 1) : 0,
                                        { (juce::uint8) ((on ? 0x90 : 0x80) | (channel - 1)), (juce::uint8) note, (juce::uint8) (on ? 100 : 0) } });

            std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
                              { return a.sample < b.sample; });
            return events;
        };

        const std::vector<Event> hostEvents { { 0, { 0xb0, 64, 127 } }, { 3, { 0xf0, 0x7d, 1, 2, 3, 0xf7 } }, { 5, { 0x92, 61, 90 } }, { 200, { 0x82, 61, 0 } } };

        for (int round = 0; round < 2; ++round)
        {
            std::vector<Event> keys;

            for (int k = 0; k < 12; ++k)
                keys.push_back ({ k, { (juce::uint8) (0x90 | (k % 2)), (juce::uint8) (40 + k), 100 } });

            block (keys, 512, true, false);

            for (int b = 0; b < 40; ++b)
                block ({}, 512, true, false);

            ASSERT_GT (host.real.sequencer.countOwedNoteOffs(), 100) << "the voices owe note-offs";
            // Note-offs of the engine's channels and of the keys passed through, together.
            const auto countOff = [&sent] (int firstChannel, int lastChannel)
            {
                return std::count_if (sent.begin(), sent.end(), [&] (const Event& e)
                                      { return (e.bytes[0] & 0xf0) == 0x80 && (e.bytes[0] & 0x0f) + 1 >= firstChannel && (e.bytes[0] & 0x0f) + 1 <= lastChannel; });
            };

            block (notes (5, 4, true, 0), 0, false, false);
            block (notes (5, 4, false, 512), 512, true, false);
            EXPECT_EQ (countOff (5, 8), (long) notes (5, 4, false, 512).size());
            EXPECT_GT (countOff (1, 2), 100);
            block (keys, 512, true, false);

            for (int b = 0; b < 20; ++b)
                block ({}, 512, true, false);

            block (hostEvents, 512, false, false);
            EXPECT_EQ (sent.size(), hostEvents.size() + (size_t) countOff (1, 2)) << "the host's events and the owed note-offs";
            EXPECT_GT (countOff (1, 2), 20);
            block (keys, 512, true, false);

            for (int b = 0; b < 20; ++b)
                block ({}, 512, true, false);

            block (hostEvents, 512, true, true);
            EXPECT_GT (countOff (1, 2), 20) << "bypassed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sessions,
                          DifferentialTest,
                          ::testing::ValuesIn (sessionProfiles()),
                          [] (const auto& instance)
                          { return std::string (instance.param.name); });
} // namespace
} // namespace kandrel::test
