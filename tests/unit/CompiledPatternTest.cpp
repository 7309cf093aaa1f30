#include "engine/CompiledPattern.h"
#include "engine/CycleLayout.h"
#include "engine/MessagePool.h"
#include "engine/PatternExchange.h"
#include "engine/Sequencer.h"

#include "EngineTestHelpers.h"
#include "support/MessagePoolTestAccess.h"
#include "support/SequencerTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace EngineTest;

namespace
{
/** Parameters that belong to no processor: the engine needs nothing else. */
struct StandaloneParameters
{
    std::atomic<float> mode { 2.0f };
    std::array<std::atomic<float>, 4> onOff {}, noteNumber {}, release {};

    EngineParameters bind()
    {
        EngineParameters parameters;
        parameters.mode = &mode;

        for (size_t i = 0; i < 4; ++i)
        {
            onOff[i] = 1.0f;
            noteNumber[i] = (float) (120 + i);
            parameters.moduleOnOff[i] = &onOff[i];
            parameters.moduleNoteNumber[i] = &noteNumber[i];
            parameters.moduleRelease[i] = &release[i];
        }

        return parameters;
    }
};

} // namespace

TEST (CompiledPattern, KeepsBeatsInStartOrderAndPatternOrderAmongEqualStarts)
{
    // Two grid rhythms starting together: 4 and 2 beats over one bar.
    const auto settings = readGridFile ({ { "RhythmOnOff0", 1.0 }, { "selectedNumberOfBeats0", 4.0 }, { "beatOnOff0B1", 1.0 }, { "velocityR0B1", 0.5 }, { "beatOnOff0B2", 1.0 }, { "velocityR0B2", 0.5 }, { "beatOnOff0B4", 1.0 }, { "velocityR0B4", 0.5 }, { "RhythmOnOff1", 1.0 }, { "selectedNumberOfBeats1", 2.0 }, { "beatOnOff1B1", 1.0 }, { "velocityR1B1", 1.0 }, { "beatOnOff1B2", 1.0 }, { "velocityR1B2", 0.25 } });

    CompiledPattern pattern;
    pattern.compile (settings);

    struct Expected
    {
        float start;
        int rhythm, beat, order, velocity;
    };

    const std::vector<Expected> expected { { 0.0f, 0, 1, 0, 64 }, { 0.0f, 1, 1, 3, 127 }, { 0.25f, 0, 2, 1, 64 }, { 0.5f, 1, 2, 4, 32 }, { 0.75f, 0, 4, 2, 64 } };

    EXPECT_FLOAT_EQ (pattern.cycleBars, 1.0f);
    ASSERT_EQ (pattern.numBeats, (int) expected.size());
    EXPECT_EQ (pattern.numPlaceable, pattern.numBeats);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& b = pattern.beats[i];
        EXPECT_EQ (b.startInBars, expected[i].start) << i;
        EXPECT_EQ (b.rhythmIndex, expected[i].rhythm) << i;
        EXPECT_EQ (b.beatNumber, expected[i].beat) << i;
        EXPECT_EQ (b.order, expected[i].order) << i;
        EXPECT_EQ (b.velocity, expected[i].velocity) << i;
        EXPECT_TRUE (b.sustain) << "grid notes are held";
    }

    EXPECT_EQ (pattern.steppedBeats[0], 4);
    EXPECT_EQ (pattern.steppedBeats[1], 2);
    EXPECT_EQ (pattern.steppedBeats[2], 0);

    // The search finds the first beat at or after a sample position.
    for (const auto& [position, first] : std::vector<std::pair<float, int>> { { -1.0f, 0 }, { 0.0f, 0 }, { 1.0f, 2 }, { 250.0f, 2 }, { 251.0f, 3 }, { 750.0f, 4 }, { 751.0f, 5 } })
        EXPECT_EQ (pattern.firstAtOrAfter (position, 1000.0f, 1.0f), first) << position;
}

TEST (CompiledPattern, NotesAndTimedEndsAreThoseOfTheStepping)
{
    auto settings = detailedSettings (0.5f);
    addDetailedRhythm (settings, 0, 4, 2.0f, 2.5f, 0.5f); // three beats reached: the selection rounds up
    addDetailedRhythm (settings, 1, 2, 1.0f, 2.0f, 3.0f, 1.0f);
    settings.rhythms[1].beats[1].octave = -1.0f;
    settings.rhythms[1].beats[1].semitone = 2.0f;

    CompiledPattern pattern;
    pattern.compile (settings);

    EXPECT_FLOAT_EQ (pattern.cycleBars, 0.5f + 1.25f + 1.0f);
    ASSERT_EQ (pattern.numBeats, 5);
    EXPECT_EQ (pattern.steppedBeats[0], 3);

    const auto& third = pattern.beats[2];
    EXPECT_EQ (third.beatNumber, 3);
    EXPECT_FLOAT_EQ (third.startInBars, 0.5f + 1.0f);
    EXPECT_FLOAT_EQ (third.noteOffBars, 0.5f + 1.0f + 0.25f);
    EXPECT_FALSE (third.sustain);

    const auto& last = pattern.beats[4];
    EXPECT_EQ (last.rhythmIndex, 1);
    EXPECT_FLOAT_EQ (last.startInBars, 1.75f + 0.5f);
    EXPECT_FLOAT_EQ (last.noteOffBars, 1.75f + 0.5f + 1.5f) << "three steps long, past the cycle end";
    EXPECT_EQ (last.octaveInSemitones, -12.0f);
    EXPECT_EQ (last.semitone, 2.0f);
    EXPECT_TRUE (last.sustain);
}

TEST (CompiledPattern, BeatsWithoutAStartCannotBePlacedAndGoLast)
{
    auto settings = detailedSettings();
    addDetailedRhythm (settings, 0, 2, 1.0f, 2.0f);
    addDetailedRhythm (settings, 1, 2, 1.0f, 2.0f);
    settings.rhythms[0].numberOfBars = std::numeric_limits<float>::quiet_NaN();

    CompiledPattern pattern;
    pattern.compile (settings);

    ASSERT_EQ (pattern.numBeats, 4);
    EXPECT_EQ (pattern.numPlaceable, 0) << "the rhythm after a start without a number has none either";
    EXPECT_TRUE (std::isnan (pattern.cycleBars));
}

TEST (CompiledPattern, VelocityBytesAreLimitedToTheMidiRange)
{
    const std::pair<float, int> cases[] = { { 1.5f, 127 }, { 1.0f, 127 }, { 0.5f, 64 }, { 0.25f, 32 }, { 0.0f, 0 }, { -0.2f, 0 }, { std::nanf (""), 0 } };

    for (const auto& [velocity, byte] : cases)
    {
        EXPECT_EQ (CompiledPattern::velocityByte (velocity), byte) << velocity;

        auto settings = detailedSettings();
        addDetailedRhythm (settings, 0, 1, 1.0f, 1.0f);
        settings.rhythms[0].beats[0].velocity = velocity;

        CompiledPattern pattern;
        pattern.compile (settings);
        ASSERT_EQ (pattern.numBeats, 1);
        EXPECT_EQ (pattern.beats[0].velocity, byte) << velocity;
    }
}

TEST (CycleLayout, DetailedRhythmsFollowOneAnotherAndGridRhythmsStartTogether)
{
    struct Case
    {
        ModuleSettings::Kind kind;
        float barOffset;
        std::array<float, 3> starts; // rhythms 0, 1 (off) and 2
        float cycleBars;
    };

    for (const auto& c : { Case { ModuleSettings::Kind::detailed, 0.5f, { 0.5f, 0.0f, 1.5f }, 2.25f },
                           Case { ModuleSettings::Kind::grid, 1.0f, { 0.0f, 0.0f, 0.0f }, 1.0f },
                           Case { ModuleSettings::Kind::none, 0.0f, { 0.0f, 0.0f, 1.0f }, 1.75f } })
    {
        auto settings = detailedSettings (c.barOffset);
        settings.kind = c.kind;
        addDetailedRhythm (settings, 0, 4, 2.0f, 2.0f); // plays half of two bars
        addDetailedRhythm (settings, 1, 4, 1.0f, 4.0f);
        settings.rhythms[1].on = 0.0f;
        addDetailedRhythm (settings, 2, 4, 1.0f, 3.0f);

        const auto layout = CycleLayout::of (settings);
        EXPECT_EQ (layout.cycleBars, c.cycleBars) << (int) c.kind;

        for (size_t r = 0; r < c.starts.size(); ++r)
            EXPECT_EQ (layout.rhythmStartInBars[r], c.starts[r]) << (int) c.kind << " rhythm " << r;

        EXPECT_EQ (CycleLayout::playedLengthInBars (settings.rhythms[2]), 0.75f);
    }
}

TEST (PatternExchange, TheAudioSideSeesTheLatestWholePatternAndNeverTheOneBeingWritten)
{
    PatternExchange exchange;
    const auto* playing = &exchange.acquire();
    EXPECT_EQ (playing->numBeats, 0);

    for (int round = 1; round <= 6; ++round)
    {
        // The writer fills a slot the audio side is not reading, however often it publishes.
        for (int write = 0; write < round % 3 + 1; ++write)
        {
            auto& slot = exchange.beginWrite();
            EXPECT_NE (&slot, playing) << round;
            slot.numBeats = round * 10 + write;
            EXPECT_EQ (exchange.acquire().numBeats, playing->numBeats) << "nothing is seen before it is published";
            exchange.publish();
            playing = &exchange.acquire();
            EXPECT_EQ (playing->numBeats, round * 10 + write);
        }

        EXPECT_EQ (&exchange.acquire(), playing) << "nothing new: the same pattern again";
    }
}

TEST (MessagePool, AccountsKeepTheirOwnLimitAndShareTheStoresRoom)
{
    MessagePool store (5);
    MessagePool a (store, 3), b (store, 3);
    std::vector<void*> fromA, fromB;

    for (int i = 0; i < 3; ++i)
        fromA.push_back (a.allocate (16));

    EXPECT_EQ (a.getNumFree(), 0) << "its own limit";
    EXPECT_EQ (b.getNumFree(), 2) << "the store's room";

    fromB.push_back (b.allocate (16));
    fromB.push_back (b.allocate (16));
    EXPECT_EQ (b.getNumFree(), 0);
    EXPECT_EQ (MessagePoolTestAccess::reservedBytes (store), 5 * MessagePool::blockSize);
    EXPECT_EQ (MessagePoolTestAccess::reservedBytes (a), 0u);

    a.deallocate (fromA.back(), 16);
    fromA.pop_back();
    EXPECT_EQ (a.getNumFree(), 1);
    EXPECT_EQ (b.getNumFree(), 1) << "room given back to the store is anyone's";

    for (auto* p : fromA)
        a.deallocate (p, 16);

    for (auto* p : fromB)
        b.deallocate (p, 16);

    EXPECT_EQ (a.getNumFree(), 3);
    EXPECT_EQ (b.getNumFree(), 3);
}

TEST (StandaloneEngine, PlaysWithoutAProcessor)
{
    StandaloneParameters parameters;
    Sequencer sequencer (parameters.bind());
    sequencer.prepare (48000.0);

    sequencer.replaceModuleState (1, gridSettings (4, { 1, 3 }));
    parameters.onOff[0] = 0.0f;

    const auto note = noteOn (60, 100, 10.0);
    sequencer.handleMessage (note, sequencer.classify (note));
    EXPECT_EQ (sequencer.classify (juce::MidiMessage::noteOn (1, 121, (juce::uint8) 1)), MessageKind::trigger);
    EXPECT_EQ (sequencer.classify (pedal (127)), MessageKind::sustainPedal);
    EXPECT_EQ (sequencer.classify (juce::MidiMessage::programChange (1, 3)), MessageKind::ignored);

    juce::MidiBuffer output;
    sequencer.renderBlock (output, makePosition (0.0), 96000); // one bar
    const auto events = collect (output);

    EXPECT_EQ (samplesOf (events, true), (std::vector<int> { 10, 10 + 48000 }));
    EXPECT_EQ (SequencerTestAccess::samplesSinceNoteOn (sequencer), 96000);
}
