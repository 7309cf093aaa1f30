#include "engine/Sequencer.h"
#include "plugin/ParameterIds.h"
#include "support/SequencerTestAccess.h"

#include "EngineTestHelpers.h"
#include "support/MidiControllerTestAccess.h"
#include "support/MidiVoiceTestAccess.h"
#include "support/SequencerModuleTestAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <set>
#include <tuple>

using namespace EngineTest;

namespace
{
struct SequencerFixture : public ::testing::Test
{
    EngineFixture engine;
    Sequencer sequencer { ParameterIds::bindEngine (engine.processor.valueTreeState) };
    BlockEvents scratch { EngineTest::eventRoom };

    void SetUp() override
    {
        sequencer.prepare (48000.0);

        SequencerTestAccess::seed (sequencer, 1234);
    }

    void setMode (int mode) { engine.setRaw (ParameterIds::modeSelect, (float) mode); }

    /** Loads a grid pattern into the listed modules and switches them on. */
    void enable (std::initializer_list<int> indices)
    {
        for (auto i : indices)
        {
            sequencer.replaceModuleState (i, gridSettings (8, { 1, 3, 5, 7 }));
            engine.setRaw (ParameterIds::moduleOnOff (i), 1.0f);
        }
    }

    int route (int note, int channel = 1)
    {
        sequencer.routeNoteOn (noteOn (note, 100, 0.0, channel));
        auto* module = SequencerTestAccess::noteToModule (sequencer).at (note);
        return module != nullptr ? SequencerModuleTestAccess::index (*module) : -1;
    }

    std::vector<Event> render (int n = 512)
    {
        juce::MidiBuffer buffer;

        kandrel::test::playEveryModuleBlock (sequencer, scratch, buffer, makePosition (0.0), n);

        return collect (buffer);
    }
};
} // namespace

TEST_F (SequencerFixture, NoteTableHoldsEveryKeyFromTheStart)
{
    EXPECT_EQ (SequencerTestAccess::noteToModule (sequencer).size(), 128u);
    EXPECT_EQ (SequencerTestAccess::noteToModule (sequencer).at (0), nullptr);

    for (int note = 1; note < 128; ++note)
        EXPECT_EQ (SequencerTestAccess::noteToModule (sequencer).at (note), &sequencer.getModule (0));

    sequencer.routeNoteOff (noteOff (0, 0.0));
    sequencer.routeNoteOff (noteOff (5, 0.0));
    EXPECT_EQ (SequencerTestAccess::noteToModule (sequencer).size(), 128u);
}

TEST_F (SequencerFixture, RandomChoiceFavoursInnerModules)
{
    struct Case
    {
        std::vector<int> modules;
        std::array<double, 4> expected;
    };

    for (const auto& c : { Case { { 0, 1, 2 }, { 0.25, 0.5, 0.25, 0.0 } },
                           Case { { 1, 3 }, { 0.0, 0.5, 0.0, 0.5 } },
                           Case { { 2 }, { 0.0, 0.0, 1.0, 0.0 } } })
    {
        EngineFixture localEngine;
        Sequencer local (ParameterIds::bindEngine (localEngine.processor.valueTreeState));
        SequencerTestAccess::seed (local, 99);
        localEngine.setRaw (ParameterIds::modeSelect, 1.0f);

        for (auto i : c.modules)
        {
            local.replaceModuleState (i, gridSettings (8, { 1 }));
            localEngine.setRaw (ParameterIds::moduleOnOff (i), 1.0f);
        }

        constexpr int draws = 20000;
        std::array<int, 4> counts {};

        for (int i = 0; i < draws; ++i)
        {
            local.routeNoteOn (noteOn (60, 100, 0.0));
            ++counts[(size_t) SequencerModuleTestAccess::index (*(SequencerTestAccess::noteToModule (local).at (60)))];
        }

        // The seed is fixed, so this is exact from run to run; 0.02 is over six standard deviations.
        for (size_t m = 0; m < 4; ++m)
            EXPECT_NEAR (counts[m] / (double) draws, c.expected[m], 0.02) << c.modules.size() << " modules, module " << m;
    }
}

TEST_F (SequencerFixture, ModesOneAndFourChooseAlike)
{
    std::array<std::vector<int>, 2> choices;

    for (int pass = 0; pass < 2; ++pass)
    {
        EngineFixture localEngine;
        Sequencer local (ParameterIds::bindEngine (localEngine.processor.valueTreeState));
        SequencerTestAccess::seed (local, 7);
        localEngine.setRaw (ParameterIds::modeSelect, pass == 0 ? 1.0f : 4.0f);

        for (int i = 0; i < 4; ++i)
        {
            local.replaceModuleState (i, gridSettings (8, { 1 }));
            localEngine.setRaw (ParameterIds::moduleOnOff (i), 1.0f);
        }

        for (int i = 0; i < 200; ++i)
        {
            local.routeNoteOn (noteOn (30 + i % 50, 100, 0.0));
            choices[(size_t) pass].push_back (SequencerModuleTestAccess::index (*(SequencerTestAccess::noteToModule (local).at (30 + i % 50))));
        }
    }

    EXPECT_EQ (choices[0], choices[1]);
    EXPECT_GT (std::set<int> (choices[0].begin(), choices[0].end()).size(), 2u);
}

TEST_F (SequencerFixture, RoundRobinTakesEligibleModulesInTurn)
{
    setMode (2);
    enable ({ 0, 2, 3 });

    std::vector<int> order;

    for (int note = 60; note < 65; ++note)
        order.push_back (route (note));

    EXPECT_EQ (order, (std::vector<int> { 0, 2, 3, 0, 2 }));
    EXPECT_EQ (SequencerTestAccess::roundRobinIndex (sequencer), 2);

    engine.setRaw (ParameterIds::moduleOnOff (3), 0.0f);
    EXPECT_EQ (route (70), 0) << "the turn restarts when the list has shrunk below it";
    EXPECT_EQ (route (71), 2);
}

TEST_F (SequencerFixture, RandomHoldKeepsTheModuleForTwoSeconds)
{
    setMode (3);
    enable ({ 0, 1, 2, 3 });

    // Find a seed whose first two draws pick different modules, to see whether a draw happened.
    auto drawIndex = [] (std::mt19937& g)
    {
        std::uniform_real_distribution<float> d (0.0f, 1.0f);
        return (int) std::round (3.0f * d (g));
    };

    std::uint32_t seed = 1;
    int first = 0, second = 0;

    for (;; ++seed)
    {
        std::mt19937 g (seed);
        first = drawIndex (g);
        second = drawIndex (g);

        if (first != second)
            break;
    }

    SequencerTestAccess::seed (sequencer, seed);
    EXPECT_EQ (route (60), first);
    sequencer.advanceNoteOnTimer (95999);
    EXPECT_EQ (route (62), first) << "inside two seconds";
    sequencer.advanceNoteOnTimer (60000);
    EXPECT_EQ (route (64), first) << "the hold counts from the last note-on";
    sequencer.advanceNoteOnTimer (96000);
    EXPECT_EQ (route (65), second) << "after two seconds a new module is drawn";

    juce::MidiBuffer buffer;
    sequencer.allNotesOff (buffer, 512);
    EXPECT_EQ (SequencerTestAccess::lastChosenModule (sequencer), nullptr);
}

TEST_F (SequencerFixture, HeldTriggerNotesNarrowTheChoice)
{
    setMode (2);
    enable ({ 0, 1, 2, 3 });
    engine.setRaw (ParameterIds::moduleNoteNumber (1), 100.0f);
    engine.setRaw (ParameterIds::moduleNoteNumber (3), 101.0f);

    for (auto note : { 100, 101 })
    {
        const auto message = noteOn (note, 100, 0.0);
        ASSERT_TRUE (sequencer.isTriggerMessage (message));
        sequencer.handleTriggerMessage (message);
    }

    ASSERT_EQ (SequencerTestAccess::activeModules (sequencer).size(), 2u);
    EXPECT_EQ (route (60), 1);
    EXPECT_EQ (route (61), 3);
    EXPECT_EQ (route (62), 1);

    sequencer.handleTriggerMessage (noteOff (100, 0.0));
    sequencer.handleTriggerMessage (noteOff (101, 0.0));
    EXPECT_TRUE (SequencerTestAccess::activeModules (sequencer).empty());

    // A trigger note on channel 8 is recorded but does not count as held.
    sequencer.handleTriggerMessage (noteOn (100, 100, 0.0, 8));
    EXPECT_TRUE (SequencerTestAccess::triggerKeys (sequencer).isHeldOnAnyOf (1 << 7, 100));
    EXPECT_TRUE (SequencerTestAccess::activeModules (sequencer).empty());

    // Holding only the trigger of a module that is switched off leaves every eligible module in play.
    engine.setRaw (ParameterIds::moduleOnOff (1), 0.0f);
    sequencer.handleTriggerMessage (noteOn (100, 100, 0.0, 1));
    EXPECT_EQ (SequencerTestAccess::activeModules (sequencer).size(), 1u);
    EXPECT_EQ (sequencer.eligibleModules().size(), 3u);
}

TEST_F (SequencerFixture, TriggerValuesMatchExactly)
{
    engine.setRaw (ParameterIds::moduleNoteNumber (0), 60.0f);
    engine.setRaw (ParameterIds::moduleNoteNumber (2), 60.0f);
    engine.setRaw (ParameterIds::moduleNoteNumber (1), 60.5f);

    EXPECT_TRUE (sequencer.isTriggerMessage (juce::MidiMessage::controllerEvent (1, 60, 3)));
    EXPECT_FALSE (sequencer.isTriggerMessage (juce::MidiMessage::controllerEvent (1, 61, 3)));
    EXPECT_FALSE (sequencer.isTriggerMessage (juce::MidiMessage (0xf8)));

    sequencer.handleTriggerMessage (noteOn (60, 100, 0.0));
    std::vector<int> active;

    for (auto* m : SequencerTestAccess::activeModules (sequencer))
        active.push_back (SequencerModuleTestAccess::index (*m));

    EXPECT_EQ (active, (std::vector<int> { 0, 1, 2 })) << "two modules share note 60; 60.5 is held as 60";
}

TEST_F (SequencerFixture, NoteOffFollowsItsNoteOn)
{
    setMode (2);
    enable ({ 0, 1 });
    route (60);
    ASSERT_EQ (route (61), 1);
    auto* voice = SequencerModuleTestAccess::noteToVoice (sequencer.getModule (1))[61];

    setMode (1);
    engine.setRaw (ParameterIds::moduleOnOff (1), 0.0f);
    sequencer.routeNoteOff (noteOff (61, 0.0));
    EXPECT_FALSE (MidiVoiceTestAccess::keyDown (*voice));
    EXPECT_FALSE (voice->isActive());
    EXPECT_EQ (SequencerTestAccess::noteToModule (sequencer).at (61), &sequencer.getModule (1)) << "the entry stays";
}

TEST_F (SequencerFixture, RepeatedNoteStopsItsFirstVoice)
{
    setMode (2);
    enable ({ 0, 1 });
    route (60);
    auto* first = SequencerModuleTestAccess::noteToVoice (sequencer.getModule (0))[60];
    render();
    render();
    ASSERT_FALSE (MidiControllerTestAccess::heldNoteOffs (*first).empty());

    ASSERT_EQ (route (60), 1);
    EXPECT_FALSE (first->isActive());

    const auto events = render();
    ASSERT_FALSE (events.empty());
    EXPECT_TRUE (events[0].isNoteOff());
    EXPECT_EQ (events[0].sample, 0);
    EXPECT_TRUE (SequencerModuleTestAccess::freeVoices (sequencer.getModule (0)).contains (first));
}

TEST_F (SequencerFixture, NoEligibleModuleDropsTheNote)
{
    setMode (1);
    EXPECT_EQ (route (60), -1);

    setMode (2);
    enable ({ 0 });
    engine.setRaw (ParameterIds::moduleOnOff (0), 0.0f);
    EXPECT_EQ (route (61), -1);

    engine.setRaw (ParameterIds::moduleOnOff (0), 1.0f);
    setMode (5);
    EXPECT_EQ (route (62), 0) << "an unknown mode leaves the initial entry as it was";
    EXPECT_TRUE (SequencerModuleTestAccess::activeVoices (sequencer.getModule (0)).empty());
}

TEST_F (SequencerFixture, AllNotesOffSilencesEveryVoice)
{
    setMode (2);
    enable ({ 0, 1 });
    route (60, 2);
    route (64, 1);
    route (67, 1);
    render();
    render();

    juce::MidiBuffer buffer;
    sequencer.allNotesOff (buffer, 512);
    const auto events = collect (buffer);

    // Module 0 (notes 60 and 67): the held pattern note-off, then the played note's own.
    std::vector<std::tuple<int, int, int>> seen;

    for (const auto& e : events)
    {
        EXPECT_TRUE (e.isNoteOff());
        EXPECT_EQ (e.sample, 0);
        seen.emplace_back (e.message.getNoteNumber(), e.message.getChannel(), e.message.getVelocity());
    }

    EXPECT_EQ (seen, (std::vector<std::tuple<int, int, int>> { { 60, 1, 0 }, { 60, 2, 0 }, { 67, 1, 0 }, { 67, 1, 0 }, { 64, 1, 0 }, { 64, 1, 0 } }));

    for (int m = 0; m < Sequencer::numModules; ++m)
    {
        const auto* module = &sequencer.getModule (m);
        EXPECT_TRUE (SequencerModuleTestAccess::activeVoices (*module).empty());
        EXPECT_EQ (SequencerModuleTestAccess::freeVoices (*module).size(), 16u);

        for (auto* v : SequencerModuleTestAccess::noteToVoice (*module))
            EXPECT_EQ (v, nullptr);

        for (int v = 0; v < SequencerModule::numVoices; ++v)
            EXPECT_FALSE (SequencerModuleTestAccess::voice (*module, v).isActive() || SequencerModuleTestAccess::voice (*module, v).hasOwedNoteOffs());
    }

    for (const auto& entry : SequencerTestAccess::noteToModule (sequencer))
        EXPECT_EQ (entry.second, nullptr);

    EXPECT_EQ (SequencerTestAccess::roundRobinIndex (sequencer), 1) << "the turn is kept";
    EXPECT_EQ (route (70), 1);

    // Without a block nothing can be written: what was owed is lost, but the engine is reset.
    render();
    juce::MidiBuffer none;
    sequencer.allNotesOff (none, 0);
    EXPECT_TRUE (none.isEmpty());
    EXPECT_TRUE (SequencerModuleTestAccess::activeVoices (sequencer.getModule (1)).empty());

    for (int v = 0; v < SequencerModule::numVoices; ++v)
        EXPECT_FALSE (SequencerModuleTestAccess::voice (sequencer.getModule (1), v).hasOwedNoteOffs());
}

TEST_F (SequencerFixture, ReplacingModuleStateLoadsTheModuleUnlessItsKindIsUnknown)
{
    auto detailed = detailedSettings (2.0f);
    addDetailedRhythm (detailed, 0, 4, 1.0f, 4.0f);
    ModuleSettings unknown;
    unknown.barOffset = 3.0f;
    addDetailedRhythm (unknown, 0, 2, 1.0f, 2.0f);

    struct Case
    {
        const ModuleSettings* settings;
        float cycleBars;
        int numBeats;
        bool loaded;
    };

    // Into a fresh module, then into one that plays the detailed settings.
    for (const auto* before : std::array<const ModuleSettings*, 2> { nullptr, &detailed })
    {
        for (const auto& c : { Case { &detailed, 3.0f, 4, true },
                               Case { &unknown, before != nullptr ? 3.0f : 0.0f, before != nullptr ? 4 : 0, before != nullptr } })
        {
            EngineFixture localEngine;
            Sequencer local (ParameterIds::bindEngine (localEngine.processor.valueTreeState));

            if (before != nullptr)
                local.replaceModuleState (2, *before);

            local.replaceModuleState (2, *c.settings);
            const auto& pattern = local.getModule (2).currentPattern();

            EXPECT_EQ (pattern.cycleBars, c.cycleBars);
            EXPECT_EQ (pattern.numBeats, c.numBeats);
            EXPECT_EQ (local.getModule (2).isLoaded(), c.loaded);
            EXPECT_FALSE (local.getModule (1).isLoaded());
        }
    }
}

TEST_F (SequencerFixture, ClearingAModuleUnloadsItAndSilencesItsPattern)
{
    auto detailed = detailedSettings (2.0f);
    addDetailedRhythm (detailed, 0, 4, 1.0f, 4.0f);
    sequencer.replaceModuleState (1, detailed);
    sequencer.clearModuleState (1);

    const auto& pattern = sequencer.getModule (1).currentPattern();
    EXPECT_FALSE (sequencer.getModule (1).isLoaded());
    EXPECT_EQ (pattern.cycleBars, 0.0f);
    EXPECT_EQ (pattern.numBeats, 0);
}

TEST_F (SequencerFixture, AGridFileAfterADetailedOneKeepsItsOneBarCycle)
{
    // A detailed file with rhythms switched on past index 4, then a grid file into the
    // same module: the grid plays every bar, as it does in a fresh module.
    auto detailed = detailedSettings();
    for (int r = 0; r < 8; ++r)
        addDetailedRhythm (detailed, r, 4, 2.0f, 4.0f);
    sequencer.replaceModuleState (0, detailed);
    sequencer.replaceModuleState (0, gridSettings (4, { 1 }));

    const auto& pattern = sequencer.getModule (0).currentPattern();
    EXPECT_EQ (pattern.cycleBars, 1.0f);

    for (int r = 0; r < 32; ++r)
        EXPECT_EQ (pattern.steppedBeats[(size_t) r], r == 0 ? 4 : 0) << r;

    ModulePlayer player { sequencer.getModule (0) };
    player.block ({ noteOn (60, 100, 0.0) });
    const auto events = player.blocks (400);
    auto ons = samplesOf (events, true);
    ASSERT_GE (ons.size(), 2u);
    EXPECT_EQ (ons[0], 96000);
    EXPECT_EQ (ons[1], 192000);
}

TEST_F (SequencerFixture, NoteOnTimerStopsAtItsLargestValue)
{
    sequencer.advanceNoteOnTimer (std::numeric_limits<int>::max() - 100);
    ASSERT_EQ (SequencerTestAccess::samplesSinceNoteOn (sequencer), std::numeric_limits<int>::max() - 100);
    sequencer.advanceNoteOnTimer (512);
    EXPECT_EQ (SequencerTestAccess::samplesSinceNoteOn (sequencer), std::numeric_limits<int>::max());
    sequencer.advanceNoteOnTimer (-5);
    EXPECT_EQ (SequencerTestAccess::samplesSinceNoteOn (sequencer), std::numeric_limits<int>::max());
}
