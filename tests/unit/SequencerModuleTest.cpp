#include "engine/SequencerModule.h"
#include "plugin/ParameterIds.h"

#include "EngineTestHelpers.h"
#include "support/MidiControllerTestAccess.h"
#include "support/MidiVoiceTestAccess.h"
#include "support/SequencerModuleTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace EngineTest;

namespace
{
struct ModuleFixture : public ::testing::Test
{
    EngineFixture engine;
    Sequencer sequencer { ParameterIds::bindEngine (engine.processor.valueTreeState) };
    SequencerModule& module = sequencer.getModule (0);
    ModulePlayer player { module };

    void SetUp() override { player.prepare(); }

    void load (const ModuleSettings& settings) { sequencer.replaceModuleState (0, settings); }

    /** Every voice is in exactly one of the two lists, once. */
    void expectVoiceListsConsistent()
    {
        std::multiset<const MidiVoice*> seen (SequencerModuleTestAccess::activeVoices (module).begin(), SequencerModuleTestAccess::activeVoices (module).end());
        seen.insert (SequencerModuleTestAccess::freeVoices (module).begin(), SequencerModuleTestAccess::freeVoices (module).end());
        ASSERT_EQ (seen.size(), 16u);

        for (int v = 0; v < SequencerModule::numVoices; ++v)
            EXPECT_EQ (seen.count (&SequencerModuleTestAccess::voice (module, v)), 1u);
    }
};

ModuleSettings allBeatsGrid (int beats)
{
    kandrel::test::ModuleEntries entries { { "RhythmOnOff0", 1.0 }, { "selectedNumberOfBeats0", beats } };

    for (int b = 1; b <= beats; ++b)
    {
        entries.push_back ({ "beatOnOff0B" + juce::String (b), 1.0 });
        entries.push_back ({ "velocityR0B" + juce::String (b), 1.0 });
    }

    return readGridFile (entries);
}
} // namespace

TEST_F (ModuleFixture, GridMapPlaysEveryStepOfOneBar)
{
    load (allBeatsGrid (8));
    auto events = player.block ({ noteOn (60, 100, 0.0) });
    const auto rest = player.blocks (199); // 102400 samples in all
    events.insert (events.end(), rest.begin(), rest.end());

    std::vector<int> expected;

    for (int s = 0; s <= 96000; s += 12000)
        expected.push_back (s);

    EXPECT_EQ (samplesOf (events, true), expected);
    EXPECT_TRUE (samplesOf (events, false).empty()) << "grid notes are held until the key is released";

    for (const auto& e : events)
    {
        EXPECT_EQ (e.message.getNoteNumber(), 60);
        EXPECT_EQ (e.message.getVelocity(), 100);
        EXPECT_EQ (e.message.getChannel(), 1);
    }
}

TEST_F (ModuleFixture, DetailedRhythmsFollowOneAnotherAfterTheBarOffset)
{
    auto settings = detailedSettings (1.0f);
    addDetailedRhythm (settings, 0, 4, 2.0f, 4.0f);
    addDetailedRhythm (settings, 1, 4, 2.0f, 4.0f);
    load (settings);

    const auto& pattern = module.currentPattern();
    EXPECT_FLOAT_EQ (pattern.cycleBars, 5.0f);
    EXPECT_FLOAT_EQ (pattern.beats[4].startInBars, 3.0f);
    EXPECT_EQ (pattern.beats[4].rhythmIndex, 1);

    auto events = player.block ({ noteOn (60, 127, 0.0) });
    const auto rest = player.blocks (1100); // 563712 samples: a bit more than 5.8 bars
    events.insert (events.end(), rest.begin(), rest.end());

    std::vector<int> ons, offs;

    for (int step = 0; step < 8; ++step)
    {
        ons.push_back (96000 + step * 48000);
        offs.push_back (96000 + step * 48000 + 24000); // half of a half-bar step
    }

    EXPECT_EQ (samplesOf (events, true), ons) << "bar 0 of each cycle is silent";
    EXPECT_EQ (samplesOf (events, false), offs);
}

TEST_F (ModuleFixture, SelectionRoundsUpAndAlwaysHandlesTheFirstBeat)
{
    struct Case
    {
        float selection;
        int handledBeats;
        float cycleBars;
    };

    for (const auto& c : { Case { 0.0f, 1, 0.0f }, Case { 3.5f, 4, 0.875f }, Case { 4.0f, 4, 1.0f }, Case { 40.0f, 32, 10.0f } })
    {
        EngineFixture localEngine;
        Sequencer local (ParameterIds::bindEngine (localEngine.processor.valueTreeState));
        auto settings = detailedSettings();
        addDetailedRhythm (settings, 0, 4, 1.0f, c.selection);
        local.replaceModuleState (0, settings);

        const auto& pattern = local.getModule (0).currentPattern();
        EXPECT_FLOAT_EQ (pattern.cycleBars, c.cycleBars) << c.selection;
        EXPECT_EQ (pattern.steppedBeats[0], c.handledBeats) << c.selection;
        ASSERT_EQ (pattern.numBeats, c.handledBeats) << c.selection;

        for (int k = 0; k < c.handledBeats; ++k)
        {
            const auto& beat = pattern.beats[(size_t) k];
            EXPECT_EQ (beat.beatNumber, k + 1) << c.selection;
            EXPECT_EQ (beat.startInBars, 0.25f * (float) k) << c.selection << " beat " << k + 1;
            EXPECT_EQ (beat.noteOffBars - beat.startInBars, 0.25f * 0.5f) << c.selection << " beat " << k + 1;
        }
    }
}

TEST_F (ModuleFixture, ChordNotesScaleTheBeatVelocityEachByItsOwn)
{
    for (const bool reversed : { false, true })
    {
        EngineFixture localEngine;
        Sequencer local (ParameterIds::bindEngine (localEngine.processor.valueTreeState));
        local.replaceModuleState (0, gridSettings (4, { 1 }, 0.5f));
        ModulePlayer localPlayer { local.getModule (0) };
        localPlayer.prepare();

        std::vector<juce::MidiMessage> chord { noteOn (60, 127, 0.0), noteOn (64, 64, 0.0), noteOn (67, 32, 0.0) };

        if (reversed)
            std::reverse (chord.begin(), chord.end());

        for (const auto& m : chord)
            localPlayer.hand (m);

        std::map<int, int> velocities;

        for (const auto& e : localPlayer.block())
            if (e.isNoteOn())
                velocities[e.message.getNoteNumber()] = e.message.getVelocity();

        EXPECT_EQ (velocities, (std::map<int, int> { { 60, 64 }, { 64, 32 }, { 67, 16 } })) << reversed;
    }
}

TEST_F (ModuleFixture, SeventeenthNoteTakesTheOldestVoice)
{
    load (allBeatsGrid (8));

    for (int note = 40; note < 56; ++note)
        player.block ({ noteOn (note, 100, 0.0) });

    auto* oldest = SequencerModuleTestAccess::noteToVoice (module)[40];
    ASSERT_NE (oldest, nullptr);
    EXPECT_EQ (SequencerModuleTestAccess::activeVoices (module).front(), oldest);
    EXPECT_TRUE (SequencerModuleTestAccess::freeVoices (module).empty());

    const auto events = player.block ({ noteOn (56, 100, 300.0) });

    EXPECT_EQ (SequencerModuleTestAccess::noteToVoice (module)[56], oldest);
    EXPECT_EQ (SequencerModuleTestAccess::noteToVoice (module)[40], nullptr) << "the old note no longer reaches the voice";
    EXPECT_EQ (SequencerModuleTestAccess::activeVoices (module).back(), oldest);
    EXPECT_EQ (oldest->getPlayedNoteOn().getNoteNumber(), 56);

    // The voice's owed note-off for note 40 goes out at sample 0, its new pattern at 300.
    std::vector<int> offsFor40, onsFor56;

    for (const auto& e : events)
    {
        if (e.isNoteOff() && e.message.getNoteNumber() == 40)
            offsFor40.push_back (e.sample - (int) player.samplePosition + 512);

        if (e.isNoteOn() && e.message.getNoteNumber() == 56)
            onsFor56.push_back (e.sample - (int) player.samplePosition + 512);
    }

    EXPECT_EQ (offsFor40, std::vector<int> { 0 });
    EXPECT_EQ (onsFor56, std::vector<int> { 300 });

    player.block ({ noteOff (40, 0.0) });
    EXPECT_TRUE (MidiVoiceTestAccess::keyDown (*oldest)) << "a note-off of the replaced note leaves the new note playing";
    expectVoiceListsConsistent();
}

TEST_F (ModuleFixture, RestruckNoteRestartsItsOwnVoice)
{
    load (allBeatsGrid (8));
    player.block ({ noteOn (60, 100, 0.0), noteOn (62, 100, 0.0) });
    auto* voice60 = SequencerModuleTestAccess::noteToVoice (module)[60];
    player.blocks (10);

    const auto events = player.block ({ noteOn (60, 90, 200.0) });

    EXPECT_EQ (SequencerModuleTestAccess::noteToVoice (module)[60], voice60);
    EXPECT_EQ (SequencerModuleTestAccess::activeVoices (module).back(), voice60);
    EXPECT_EQ (SequencerModuleTestAccess::activeVoices (module).size(), 2u);

    const auto blockStart = (int) player.samplePosition - 512;
    ASSERT_GE (events.size(), 2u);
    EXPECT_TRUE (events[0].isNoteOff());
    EXPECT_EQ (events[0].message.getNoteNumber(), 60);
    EXPECT_EQ (events[0].sample, blockStart);
    EXPECT_EQ (samplesOf (events, true), std::vector<int> { blockStart + 200 });
    EXPECT_EQ (events.back().message.getVelocity(), 90);
    expectVoiceListsConsistent();
}

TEST_F (ModuleFixture, SustainPedalHoldsReleasedVoices)
{
    load (allBeatsGrid (8));
    player.block ({ pedal (127), noteOn (60, 100, 0.0) });
    auto* voice = SequencerModuleTestAccess::noteToVoice (module)[60];
    player.block ({ noteOff (60, 10.0) });

    EXPECT_TRUE (voice->isActive());
    EXPECT_FALSE (MidiVoiceTestAccess::keyDown (*voice));
    EXPECT_TRUE (MidiVoiceTestAccess::sustained (*voice));

    const auto held = player.blocks (30);
    EXPECT_FALSE (samplesOf (held, true).empty()) << "the pattern plays on while the pedal holds it";

    const auto released = player.block ({ pedal (0, 5.0) });
    EXPECT_FALSE (voice->isActive());
    EXPECT_EQ (samplesOf (released, false).size(), 1u);
    EXPECT_TRUE (samplesOf (player.blocks (30), true).empty());
    EXPECT_TRUE (SequencerModuleTestAccess::freeVoices (module).contains (voice));
    expectVoiceListsConsistent();
}

TEST_F (ModuleFixture, PedalUpStartsTheReleaseFade)
{
    load (allBeatsGrid (8));
    engine.setRaw (ParameterIds::moduleRelease (0), 0.5f);
    player.block ({ pedal (127), noteOn (60, 100, 0.0), noteOff (60, 1.0) });
    player.block ({ pedal (10) });
    EXPECT_TRUE (MidiVoiceTestAccess::releasing (*(SequencerModuleTestAccess::noteToVoice (module)[60])));
}

TEST_F (ModuleFixture, SustainedBeatsHoldTheirNoteOffUntilTheVoiceStops)
{
    load (allBeatsGrid (8));
    player.block ({ noteOn (60, 100, 0.0) });
    const auto playing = player.blocks (100);
    EXPECT_EQ (samplesOf (playing, true).size(), 4u);
    EXPECT_TRUE (samplesOf (playing, false).empty());
    EXPECT_EQ (MidiControllerTestAccess::heldNoteOffs (*(SequencerModuleTestAccess::noteToVoice (module)[60])).size(), 1u);

    const auto stopped = player.block ({ noteOff (60, 30.0) });
    EXPECT_EQ (samplesOf (stopped, false), std::vector<int> { (int) player.samplePosition - 512 });
}

TEST_F (ModuleFixture, SilentVoiceRestartedThroughItsNoteLeavesTheIdleList)
{
    load (allBeatsGrid (8));
    player.block ({ noteOn (60, 100, 0.0) });
    auto* voice = SequencerModuleTestAccess::noteToVoice (module)[60];
    player.block ({ noteOff (60, 0.0) });
    ASSERT_TRUE (SequencerModuleTestAccess::freeVoices (module).contains (voice));

    player.block ({ noteOn (60, 100, 0.0) });
    EXPECT_TRUE (voice->isActive());
    EXPECT_FALSE (SequencerModuleTestAccess::freeVoices (module).contains (voice));
    EXPECT_EQ (SequencerModuleTestAccess::activeVoices (module).size(), 1u);
    expectVoiceListsConsistent();

    player.block ({ noteOn (61, 100, 0.0) });
    EXPECT_NE (SequencerModuleTestAccess::noteToVoice (module)[61], voice);
    expectVoiceListsConsistent();
}

TEST_F (ModuleFixture, IdleVoiceGivenANewNoteForgetsItsOldOne)
{
    load (allBeatsGrid (8));

    for (int note = 40; note < 56; ++note)
        player.block ({ noteOn (note, 100, 0.0) });

    auto* first = SequencerModuleTestAccess::noteToVoice (module)[40];

    for (int note = 40; note < 56; ++note)
        player.block ({ noteOff (note, 0.0) });

    ASSERT_EQ (SequencerModuleTestAccess::freeVoices (module)[0], first);
    player.block ({ noteOn (70, 100, 0.0) });
    EXPECT_EQ (SequencerModuleTestAccess::noteToVoice (module)[70], first);
    EXPECT_EQ (SequencerModuleTestAccess::noteToVoice (module)[40], nullptr);

    player.block ({ noteOn (40, 100, 0.0) });
    EXPECT_NE (SequencerModuleTestAccess::noteToVoice (module)[40], first) << "note 40 gets a voice of its own";
    EXPECT_EQ (first->getPlayedNoteOn().getNoteNumber(), 70);
    expectVoiceListsConsistent();
}

TEST_F (ModuleFixture, VoiceStoppedWhileTheCycleIsEmptySendsWhatItOwes)
{
    load (allBeatsGrid (8));
    player.block ({ noteOn (60, 100, 0.0) });
    player.blocks (5);
    auto* voice = SequencerModuleTestAccess::noteToVoice (module)[60];
    ASSERT_FALSE (MidiControllerTestAccess::heldNoteOffs (*voice).empty());

    load (detailedSettings()); // nothing switched on, no bar offset: no cycle
    const auto events = player.block ({ noteOff (60, 7.0) });

    EXPECT_EQ (samplesOf (events, false), std::vector<int> { (int) player.samplePosition - 512 });
    EXPECT_FALSE (voice->hasOwedNoteOffs());
    EXPECT_TRUE (SequencerModuleTestAccess::freeVoices (module).contains (voice));
}

TEST_F (ModuleFixture, MessagesThatAreNotNotesOrPedalAreIgnored)
{
    load (allBeatsGrid (8));

    for (const auto& m : { juce::MidiMessage::controllerEvent (1, 1, 100), juce::MidiMessage::programChange (1, 60), juce::MidiMessage::aftertouchChange (1, 60, 10), juce::MidiMessage (0x90, 60) })
    {
        const auto kind = sequencer.classify (m);
        EXPECT_TRUE (kind == MessageKind::ignored || kind == MessageKind::trigger) << m.getDescription();
        sequencer.handleMessage (m, kind);
    }

    EXPECT_TRUE (SequencerModuleTestAccess::activeVoices (module).empty());
    EXPECT_FALSE (SequencerModuleTestAccess::sustainPedalDown (module));

    // A note-on of velocity 0 is a note-off.
    const juce::MidiMessage silentNoteOn (0x90, 60, 0);
    EXPECT_EQ (sequencer.classify (silentNoteOn), MessageKind::noteOff);
    module.handleNoteOn (noteOn (60, 100, 0.0));
    player.hand (silentNoteOn);
    EXPECT_FALSE (MidiVoiceTestAccess::keyDown (*(SequencerModuleTestAccess::noteToVoice (module)[60])));
}

TEST_F (ModuleFixture, BeatsOfOneSampleGoOutInPatternOrder)
{
    // Two grid rhythms whose first beats share the cycle's start; rhythm 1 is louder.
    load (readGridFile ({ { "RhythmOnOff0", 1.0 }, { "selectedNumberOfBeats0", 4.0 }, { "beatOnOff0B1", 1.0 }, { "velocityR0B1", 0.25 }, { "RhythmOnOff1", 1.0 }, { "selectedNumberOfBeats1", 2.0 }, { "beatOnOff1B1", 1.0 }, { "velocityR1B1", 1.0 } }));

    const auto events = player.block ({ noteOn (60, 127, 7.0) });
    std::vector<int> velocities;

    for (const auto& e : events)
        if (e.sample == 7 && e.isNoteOn())
            velocities.push_back (e.message.getVelocity());

    EXPECT_EQ (velocities, (std::vector<int> { 32, 127 }));
}

TEST_F (ModuleFixture, ABeatTwoWindowsHoldPlaysOnceInTheEarlierOne)
{
    // A cycle of 192 samples: the restarted cycle's window of 412 samples holds position 0
    // twice, at offsets 100 and 292.
    auto settings = detailedSettings();
    addDetailedRhythm (settings, 0, 1, 0.002f, 1.0f);
    load (settings);

    const auto events = player.block ({ noteOn (60, 127, 100.0) });
    ASSERT_EQ (SequencerModuleTestAccess::activeVoices (module).front()->getNumWindows(), 2);
    EXPECT_EQ (samplesOf (events, true), (std::vector<int> { 100 }));
}
