#include "engine/MidiVoice.h"

#include "EngineTestHelpers.h"
#include "support/MidiControllerTestAccess.h"
#include "support/MidiVoiceTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace EngineTest;

namespace
{
struct VoiceFixture : public ::testing::Test
{
    std::atomic<float> release { 0.0f };
    MidiVoice voice { &release };

    /** 500 samples per second at 120 bpm: 250 samples per quarter, 1000 per 4/4 bar. */
    void prepareSlow() { voice.prepare (500.0); }

    void expectWindow (int index, float start, float end, float offset)
    {
        ASSERT_LT (index, voice.getNumWindows());
        const auto& w = voice.getWindow (index);
        EXPECT_FLOAT_EQ (w.start, start) << "window " << index;
        EXPECT_FLOAT_EQ (w.end, end) << "window " << index;
        EXPECT_FLOAT_EQ (w.offset, offset) << "window " << index;
    }

    void queueTimed (float bars, int noteOnOffset = -1, int note = 60)
    {
        MidiControllerTestAccess::timedNoteOffs (voice).push_back ({ juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), bars, noteOnOffset });
    }

    std::vector<Event> apply()
    {
        BlockEvents buffer { EngineTest::eventRoom };
        voice.applyMidiMessages (buffer);
        return collect (buffer);
    }
};
} // namespace

TEST_F (VoiceFixture, SamplesPerBarFollowTempoAndMetre)
{
    struct Case
    {
        double bpm;
        int numerator, denominator;
        float bars, samples;
    };

    for (const auto& c : { Case { 120.0, 4, 4, 1.0f, 96000.0f },
                           Case { 120.0, 4, 4, 2.0f, 192000.0f },
                           Case { 120.0, 3, 8, 1.0f, 36000.0f },
                           Case { 0.0, 4, 4, 1.0f, 96000.0f }, // no tempo: 120
                           Case { 120.0, 7, 0, 1.0f, 96000.0f }, // no denominator: four quarters
                           Case { 60.0, 4, 4, 1.0f, 192000.0f } })
    {
        voice.prepare (48000.0);
        voice.updateWindows (makePosition (0.0, c.bpm, c.numerator, c.denominator), c.bars, 512);
        EXPECT_FLOAT_EQ (voice.getCycleLengthSamples(), c.samples) << c.bpm << " " << c.numerator << "/" << c.denominator;
    }
}

TEST_F (VoiceFixture, ResyncStartsTheCycleAtTheNoteOnsSample)
{
    voice.prepare (48000.0);
    voice.press (noteOn (60, 100, 100.0), false);
    voice.updateWindows (makePosition (8.0), 1.0f, 512);

    EXPECT_EQ (voice.getNumWindows(), 1);
    expectWindow (0, 0.0f, 412.0f, 100.0f);
    EXPECT_EQ (voice.offsetInBlock (0.0f), 100);
    EXPECT_EQ (voice.offsetInBlock (411.0f), 511);
    EXPECT_FALSE (voice.offsetInBlock (412.0f).has_value());
    EXPECT_DOUBLE_EQ (MidiControllerTestAccess::cycleAnchorPpq (voice), 8.0 + 100.0 * 2.0 / 48000.0);
    EXPECT_FALSE (MidiControllerTestAccess::resyncPending (voice));
}

TEST_F (VoiceFixture, ResyncOffsetIsLimitedToTheBlock)
{
    voice.prepare (48000.0);
    voice.press (noteOn (60, 100, 900.0), false);
    voice.updateWindows (makePosition (0.0), 1.0f, 512);
    EXPECT_EQ (voice.getNumWindows(), 0);
    EXPECT_DOUBLE_EQ (MidiControllerTestAccess::cycleAnchorPpq (voice), 512.0 * 2.0 / 48000.0);

    voice.press (noteOn (60, 100, -30.0), false);
    voice.updateWindows (makePosition (0.0), 1.0f, 512);
    expectWindow (0, 0.0f, 512.0f, 0.0f);
}

TEST_F (VoiceFixture, CycleWrapInsideABlockSplitsTheWindow)
{
    prepareSlow();
    voice.updateWindows (makePosition (0.0), 1.0f, 256);
    voice.updateWindows (makePosition (3.6), 1.0f, 256);

    EXPECT_FLOAT_EQ (voice.getCycleLengthSamples(), 1000.0f);
    ASSERT_EQ (voice.getNumWindows(), 2);
    expectWindow (0, 900.0f, 1000.0f, 0.0f);
    expectWindow (1, 0.0f, 156.0f, 100.0f);
    EXPECT_EQ (voice.offsetInBlock (0.0f), 100);
    EXPECT_EQ (voice.offsetInBlock (950.0f), 50);
    EXPECT_EQ (voice.offsetInBlock (155.0f), 255);
    EXPECT_FALSE (voice.offsetInBlock (156.0f).has_value());
    EXPECT_FALSE (voice.offsetInBlock (899.0f).has_value());
}

TEST_F (VoiceFixture, HostLoopInsideABlockJumpsToTheLoopStart)
{
    voice.prepare (48000.0);
    voice.updateWindows (makePosition (0.0), 4.0f, 512);

    auto position = makePosition (4.0 - 200.0 / 24000.0);
    position.isLooping = true;
    position.ppqLoopStart = 0.0;
    position.ppqLoopEnd = 4.0;
    voice.updateWindows (position, 4.0f, 512);

    ASSERT_EQ (voice.getNumWindows(), 2);
    expectWindow (0, 95800.0f, 96000.0f, 0.0f);
    expectWindow (1, 0.0f, 312.0f, 200.0f);
    EXPECT_EQ (voice.offsetInBlock (0.0f), 200);
    EXPECT_EQ (voice.offsetInBlock (95900.0f), 100);
}

TEST_F (VoiceFixture, ResyncAndHostLoopWindowsAlsoWrapAtTheCycleEnd)
{
    // A resync window longer than a 100-sample cycle is heard again from the cycle's start.
    prepareSlow();
    voice.press (noteOn (60, 100, 100.0), false);
    voice.updateWindows (makePosition (0.0), 0.1f, 512);

    ASSERT_EQ (voice.getNumWindows(), 2);
    expectWindow (0, 0.0f, 100.0f, 100.0f);
    expectWindow (1, 0.0f, 312.0f, 200.0f);
    EXPECT_EQ (voice.offsetInBlock (50.0f), 150) << "the earlier window wins";
    EXPECT_EQ (voice.offsetInBlock (50.0f, 151), 250);

    // A loop block whose first window runs past the end of a 1000-sample cycle.
    voice.prepare (500.0);
    voice.updateWindows (makePosition (0.0), 1.0f, 256);
    auto position = makePosition (3.6);
    position.isLooping = true;
    position.ppqLoopStart = 0.0;
    position.ppqLoopEnd = 4.4;
    voice.updateWindows (position, 1.0f, 256);

    ASSERT_EQ (voice.getNumWindows(), 3);
    expectWindow (0, 900.0f, 1000.0f, 0.0f);
    expectWindow (1, 0.0f, 100.0f, 100.0f);
    expectWindow (2, 0.0f, 56.0f, 200.0f);
    EXPECT_EQ (voice.offsetInBlock (0.0f), 100);
    EXPECT_EQ (voice.offsetInBlock (50.0f, 151), 250);
}

TEST_F (VoiceFixture, NoWindowsWithoutRateCycleOrBlock)
{
    struct Case
    {
        double rate;
        float bars;
        int n;
    };

    for (const auto& c : { Case { 0.0, 1.0f, 512 }, Case { 48000.0, 0.0f, 512 }, Case { 48000.0, 1.0f, 0 }, Case { 48000.0, 1.0f, -5 } })
    {
        voice.prepare (c.rate);
        voice.press (noteOn (60, 100, 0.0), false);
        voice.updateWindows (makePosition (0.0), c.bars, c.n);
        EXPECT_EQ (voice.getNumWindows(), 0);
        EXPECT_TRUE (MidiControllerTestAccess::resyncPending (voice)) << "the restart waits for a block that can place it";
        EXPECT_GE (MidiControllerTestAccess::blockLength (voice), 0);
    }
}

TEST_F (VoiceFixture, TimedNoteOffPositionsWrapIntoTheCycle)
{
    struct Case
    {
        float bars;
        int expectedSample; // -1: not due in this block
    };

    for (const auto& c : { Case { 0.1f, 100 },
                           Case { 1.1f, 100 },
                           Case { 2.1f, 100 },
                           Case { -0.9f, 100 },
                           Case { std::numeric_limits<float>::infinity(), 0 },
                           Case { std::nanf (""), 0 },
                           Case { 0.9f, -1 } })
    {
        prepareSlow();
        voice.updateWindows (makePosition (0.0), 1.0f, 256);
        queueTimed (c.bars);
        const auto events = apply();

        if (c.expectedSample < 0)
        {
            EXPECT_TRUE (events.empty()) << c.bars;
            EXPECT_EQ (MidiControllerTestAccess::timedNoteOffs (voice).size(), 1u) << c.bars;
            MidiControllerTestAccess::timedNoteOffs (voice).clear();
        }
        else
        {
            ASSERT_EQ (events.size(), 1u) << c.bars;
            EXPECT_EQ (events[0].sample, c.expectedSample) << c.bars;
            EXPECT_TRUE (MidiControllerTestAccess::timedNoteOffs (voice).empty());
        }
    }
}

TEST_F (VoiceFixture, NoteOffsGoBeforeNoteOnsAtOneSampleExceptAZeroLengthNotesOwn)
{
    prepareSlow();
    voice.press (noteOn (60, 127, 0.0), false);
    MidiControllerTestAccess::clearResync (voice);
    voice.updateWindows (makePosition (0.0), 1.0f, 256);
    queueTimed (0.05f); // an earlier note ends at sample 50

    BlockEvents buffer { EngineTest::eventRoom };
    const auto on = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    const auto off = juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0);
    ASSERT_TRUE (voice.queueNote (on, off, 50, false, 0.05f, buffer)); // starts and ends at 50
    voice.applyMidiMessages (buffer);
    const auto events = collect (buffer);

    ASSERT_EQ (events.size(), 3u);

    for (const auto& e : events)
        EXPECT_EQ (e.sample, 50);

    EXPECT_TRUE (events[0].isNoteOff());
    EXPECT_TRUE (events[1].isNoteOn());
    EXPECT_TRUE (events[2].isNoteOff());
}

TEST_F (VoiceFixture, NoteOffNeverPrecedesItsOwnNoteOn)
{
    // Windows [900, 1000) at 0 and [0, 156) at 100: cycle position 950 comes before position 20.
    prepareSlow();
    voice.updateWindows (makePosition (0.0), 1.0f, 256);
    voice.updateWindows (makePosition (3.6), 1.0f, 256);

    BlockEvents buffer { EngineTest::eventRoom };
    const auto on = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    const auto off = juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0);
    ASSERT_TRUE (voice.queueNote (on, off, 120, false, 0.95f, buffer)); // ends at 950: not in this block
    ASSERT_TRUE (voice.queueNote (on, off, 110, false, 0.06f, buffer)); // ends at 60: offset 160
    voice.applyMidiMessages (buffer);
    const auto events = collect (buffer);

    EXPECT_EQ (samplesOf (events, true), (std::vector<int> { 110, 120 }));
    EXPECT_EQ (samplesOf (events, false), (std::vector<int> { 160 }));
    ASSERT_EQ (MidiControllerTestAccess::timedNoteOffs (voice).size(), 1u);
    EXPECT_EQ (MidiControllerTestAccess::timedNoteOffs (voice).front().noteOnOffset, -1) << "from the next block on it waits as any other";

    // When the earlier window holds the position too early, a later one may still take it.
    MidiControllerTestAccess::timedNoteOffs (voice).clear();
    voice.prepare (500.0);
    voice.press (noteOn (60, 100, 100.0), false);
    voice.updateWindows (makePosition (0.0), 0.1f, 512); // [0, 100) at 100, [0, 312) at 200
    BlockEvents second { EngineTest::eventRoom };
    ASSERT_TRUE (voice.queueNote (on, off, 220, false, 0.05f, second)); // position 50: 150 is too early
    voice.applyMidiMessages (second);
    EXPECT_EQ (samplesOf (collect (second), false), (std::vector<int> { 250 }));
}

TEST_F (VoiceFixture, HeldNoteOffIsReleasedOnlyByALaterNote)
{
    prepareSlow();
    voice.updateWindows (makePosition (0.0), 1.0f, 256);
    auto on = [] (int note)
    { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); };
    auto off = [] (int note)
    { return juce::MidiMessage::noteOff (1, note, (juce::uint8) 0); };

    BlockEvents buffer { EngineTest::eventRoom };
    ASSERT_TRUE (voice.queueNote (on (60), off (60), 120, true, 0.0f, buffer));
    ASSERT_TRUE (voice.queueNote (on (61), off (61), 50, true, 0.0f, buffer));
    EXPECT_EQ (MidiControllerTestAccess::heldNoteOffs (voice).size(), 2u) << "a note starting at 50 cannot end the one starting at 120";
    EXPECT_TRUE (MidiControllerTestAccess::heldFlag (voice));

    ASSERT_TRUE (voice.queueNote (on (62), off (62), 130, true, 0.0f, buffer));
    ASSERT_EQ (MidiControllerTestAccess::heldNoteOffs (voice).size(), 1u);
    EXPECT_EQ (MidiControllerTestAccess::heldNoteOffs (voice).front().message.getNoteNumber(), 62);

    // A same-pitch note drops the held note-off instead of sending it.
    ASSERT_TRUE (voice.queueNote (on (62), off (62), 140, true, 0.0f, buffer));
    voice.applyMidiMessages (buffer);
    const auto events = collect (buffer);

    std::vector<std::pair<int, int>> offs;

    for (const auto& e : events)
        if (e.isNoteOff())
            offs.emplace_back (e.sample, e.message.getNoteNumber());

    EXPECT_EQ (offs, (std::vector<std::pair<int, int>> { { 130, 60 }, { 130, 61 } }));
    ASSERT_EQ (MidiControllerTestAccess::heldNoteOffs (voice).size(), 1u);
    EXPECT_EQ (MidiControllerTestAccess::heldNoteOffs (voice).front().noteOnOffset, -1);

    // In the next block any note releases what was held before.
    BlockEvents next { EngineTest::eventRoom };
    voice.updateWindows (makePosition (256.0 / 250.0), 1.0f, 256);
    ASSERT_TRUE (voice.queueNote (on (63), off (63), 0, true, 0.0f, next));
    voice.applyMidiMessages (next);
    EXPECT_EQ (samplesOf (collect (next), false), std::vector<int> { 0 });
}

TEST_F (VoiceFixture, BlockOfLengthZeroDropsWhatIsToBeSentAndKeepsWhatWaits)
{
    prepareSlow();
    MidiControllerTestAccess::messagesToSend (voice).push_back ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3.0f, -1 });
    queueTimed (0.0f);
    voice.updateWindows (makePosition (0.0), 1.0f, 0);

    EXPECT_TRUE (apply().empty());
    EXPECT_TRUE (MidiControllerTestAccess::messagesToSend (voice).empty());
    EXPECT_EQ (MidiControllerTestAccess::timedNoteOffs (voice).size(), 1u);
}

TEST_F (VoiceFixture, SendingLimitsOffsetsToTheBlock)
{
    prepareSlow();
    voice.updateWindows (makePosition (0.0), 1.0f, 256);
    MidiControllerTestAccess::messagesToSend (voice).push_back ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 300.0f, -1 });
    MidiControllerTestAccess::messagesToSend (voice).push_back ({ juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), -4.0f, -1 });
    MidiControllerTestAccess::messagesToSend (voice).push_back ({ juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 10.5f, -1 });
    const auto events = apply();

    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].sample, 0);
    EXPECT_EQ (events[1].sample, 11);
    EXPECT_EQ (events[2].sample, 255);
}

TEST_F (VoiceFixture, ModifyMessageTakesThePlayedPitchAndScalesVelocity)
{
    voice.press (noteOn (64, 100, 0.0, 2), false);

    struct Case
    {
        juce::MidiMessage in;
        std::vector<juce::uint8> expected;
    };

    for (const auto& c : { Case { juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127), { 0x90, 64, 100 } },
                           Case { juce::MidiMessage::noteOn (1, 72, (juce::uint8) 64), { 0x90, 64, 50 } },
                           Case { juce::MidiMessage::noteOff (3, 72, (juce::uint8) 127), { 0x82, 64, 100 } },
                           Case { juce::MidiMessage::aftertouchChange (1, 72, 33), { 0xa0, 64, 33 } },
                           Case { juce::MidiMessage::controllerEvent (1, 72, 33), { 0xb0, 72, 33 } } })
    {
        auto message = c.in;
        voice.modifyMessage (message, 17);
        const std::vector<juce::uint8> bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
        EXPECT_EQ (bytes, c.expected) << c.in.getDescription();
    }
}

TEST_F (VoiceFixture, ReleaseFadesVelocitiesAndStopsTheVoice)
{
    voice.prepare (48000.0);
    release.store (0.5f);
    voice.press (noteOn (60, 127, 0.0), false);
    voice.release (0.0);
    EXPECT_TRUE (MidiVoiceTestAccess::releasing (voice));
    EXPECT_DOUBLE_EQ (MidiVoiceTestAccess::releaseLength (voice), 24000.0);

    int blocks = 0;

    while (voice.isActive() && blocks < 100)
    {
        voice.advanceRelease (512);
        ++blocks;

        if (blocks == 1)
        {
            auto message = juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127);
            voice.modifyMessage (message, 0);
            EXPECT_EQ (message.getVelocity(), 124);
        }
    }

    EXPECT_EQ (blocks, 47);
    EXPECT_FALSE (MidiVoiceTestAccess::releasing (voice));
    EXPECT_TRUE (MidiControllerTestAccess::resyncPending (voice));

    // Late in the fade the velocity reaches 0 and the note is still sent as such.
    auto quiet = juce::MidiMessage::noteOn (1, 72, (juce::uint8) 1);
    voice.modifyMessage (quiet, 0);
    EXPECT_EQ (quiet.getVelocity(), 0);
}

TEST_F (VoiceFixture, PrepareForgetsTimingAndEnvelopeButKeepsWhatIsOwed)
{
    voice.prepare (48000.0);
    release.store (1.0f);
    voice.press (noteOn (60, 127, 0.0), true);
    voice.updateWindows (makePosition (1.0), 1.0f, 512);
    voice.startRelease (0.0);
    voice.advanceRelease (512);
    queueTimed (0.5f);

    voice.prepare (44100.0);

    EXPECT_EQ (voice.getSampleRate(), 44100.0);
    EXPECT_FALSE (voice.isActive() || MidiVoiceTestAccess::keyDown (voice) || MidiVoiceTestAccess::sustained (voice) || MidiVoiceTestAccess::releasing (voice));
    EXPECT_FALSE (MidiControllerTestAccess::cycleAnchorSet (voice) || MidiControllerTestAccess::resyncPending (voice));
    EXPECT_EQ (MidiVoiceTestAccess::releaseLevel (voice), 0.0f);
    EXPECT_EQ (voice.getCycleLengthSamples(), 0.0f);
    EXPECT_EQ (voice.getNumWindows(), 0);
    EXPECT_FALSE (voice.offsetInBlock (0.0f).has_value());
    EXPECT_EQ (MidiControllerTestAccess::timedNoteOffs (voice).size(), 1u) << "the next all-notes-off sends it";
}

TEST_F (VoiceFixture, ZeroReleaseStopsAtOnce)
{
    voice.prepare (48000.0);
    voice.press (noteOn (60, 127, 0.0), false);
    voice.startRelease (33.7);
    EXPECT_FALSE (voice.isActive());
    EXPECT_FALSE (MidiVoiceTestAccess::releasing (voice));
    EXPECT_EQ (MidiControllerTestAccess::resyncOffset (voice), 33);
}

TEST_F (VoiceFixture, FullQueueSendsItsOldestWaitingNoteOffAtOnce)
{
    std::atomic<float> noRelease { 0.0f };
    MidiVoice small (&noRelease, 6);
    small.prepare (500.0);
    const auto on = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    auto off = [] (int note)
    { return juce::MidiMessage::noteOff (1, note, (juce::uint8) 0); };

    // Three notes whose ends (cycle position 900) are not reached soon fill the queue.
    BlockEvents first { EngineTest::eventRoom };
    small.updateWindows (makePosition (0.0), 1.0f, 64);

    for (int note = 1; note <= 3; ++note)
        ASSERT_TRUE (small.queueNote (on, off (note), 10, false, 0.9f, first));

    small.applyMidiMessages (first);
    EXPECT_EQ (small.getNumFreeQueueEntries(), 3);

    BlockEvents second { EngineTest::eventRoom };
    small.updateWindows (makePosition (64.0 / 250.0), 1.0f, 64);
    ASSERT_TRUE (small.queueNote (on, off (4), 10, false, 0.9f, second));
    ASSERT_TRUE (small.queueNote (on, off (5), 20, false, 0.9f, second)); // needs the oldest note-off's room
    auto events = collect (second);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].isNoteOff());
    EXPECT_EQ (events[0].message.getNoteNumber(), 1);
    EXPECT_EQ (events[0].sample, 0);

    ASSERT_TRUE (small.queueNote (on, off (6), 30, false, 0.9f, second));
    EXPECT_EQ (collect (second).size(), 3u);

    // Note-offs of this block's notes are never sent early: the beat is skipped instead.
    EXPECT_FALSE (small.queueNote (on, off (7), 40, false, 0.9f, second));
    EXPECT_EQ (small.getNumFreeQueueEntries(), 0);
    EXPECT_EQ (MidiControllerTestAccess::timedNoteOffs (small).size(), 3u);
    EXPECT_EQ (MidiControllerTestAccess::messagesToSend (small).size(), 3u);
}

TEST_F (VoiceFixture, DueNoteOffsLeaveInTheOrderTheyCameAndTheRestWait)
{
    // 1000 samples per bar. Positions 0.2001 and 0.2 both fall on sample 200; 0.95 is not
    // reached by a block of 600 samples.
    prepareSlow();
    voice.updateWindows (makePosition (0.0), 1.0f, 600);
    queueTimed (0.5f, -1, 1);
    queueTimed (0.2001f, -1, 7);
    queueTimed (0.95f, -1, 9);
    queueTimed (0.2f, -1, 5);
    queueTimed (0.1f, -1, 2);

    std::vector<std::pair<int, int>> sent;

    for (const auto& e : apply())
        sent.emplace_back (e.sample, e.message.getNoteNumber());

    EXPECT_EQ (sent, (std::vector<std::pair<int, int>> { { 100, 2 }, { 200, 7 }, { 200, 5 }, { 500, 1 } }));
    ASSERT_EQ (MidiControllerTestAccess::timedNoteOffs (voice).size(), 1u);
    EXPECT_EQ (MidiControllerTestAccess::timedNoteOffs (voice).front().message.getNoteNumber(), 9);
}

TEST_F (VoiceFixture, WaitingNoteOffsFollowAChangeOfCycleLength)
{
    // At 1.2 bars: the cycle's position 0.2 while it lasts one bar, 1.2 once it lasts two.
    prepareSlow();
    voice.updateWindows (makePosition (0.0), 1.0f, 100);
    queueTimed (1.2f, -1, 3);
    queueTimed (0.5f, -1, 4);
    EXPECT_TRUE (apply().empty());

    voice.updateWindows (makePosition (0.4), 2.0f, 200); // samples 100 to 300 of a 2000-sample cycle
    EXPECT_TRUE (apply().empty()) << "0.2 is passed, 1.2 not yet reached";

    voice.updateWindows (makePosition (1.2), 2.0f, 1000); // samples 300 to 1300
    std::vector<std::pair<int, int>> sent;

    for (const auto& e : apply())
        sent.emplace_back (e.sample, e.message.getNoteNumber());

    EXPECT_EQ (sent, (std::vector<std::pair<int, int>> { { 200, 4 }, { 900, 3 } }));
    EXPECT_TRUE (MidiControllerTestAccess::timedNoteOffs (voice).empty());
}

TEST_F (VoiceFixture, ANoteOffTwoWindowsHoldLeavesOnceAtTheFirstItMayUse)
{
    // A 100-sample cycle restarted at sample 100 of a 512-sample block: windows [0, 100) at
    // offset 100 and [0, 312) at offset 200.
    prepareSlow();
    voice.press (noteOn (60, 100, 100.0), false);
    voice.updateWindows (makePosition (0.0), 0.1f, 512);
    ASSERT_EQ (voice.getNumWindows(), 2);

    queueTimed (0.05f, -1, 1); // position 50: offset 150
    queueTimed (0.05f, 180, 2); // its note-on at 180: only the second window's 250 will do
    queueTimed (0.05f, 300, 3); // no window reaches 300

    std::vector<std::pair<int, int>> sent;

    for (const auto& e : apply())
        sent.emplace_back (e.sample, e.message.getNoteNumber());

    EXPECT_EQ (sent, (std::vector<std::pair<int, int>> { { 150, 1 }, { 250, 2 } }));
    ASSERT_EQ (MidiControllerTestAccess::timedNoteOffs (voice).size(), 1u);
    EXPECT_EQ (MidiControllerTestAccess::timedNoteOffs (voice).front().noteOnOffset, -1) << "the block is over";
}

TEST (MidiVoiceVelocity, TheScaledVelocityIsWhatScalingAMessageUsedToSendForEveryByte)
{
    // The rule as scaleVelocity worked it out on the message before it was a function of
    // its own, for every template byte, every key's velocity and a few release levels.
    const auto throughTheMessage = [] (int templateByte, int played, float releaseLevel)
    {
        auto message = juce::MidiMessage::noteOn (1, 60, (juce::uint8) templateByte);
        const auto key = juce::MidiMessage::noteOn (1, 60, (juce::uint8) played);
        const auto level = message.getFloatVelocity() * key.getFloatVelocity() - releaseLevel;
        message.setVelocity (level > 1.0f ? 1.0f : (level >= 0.0f ? level : 0.0f));
        return (int) message.getVelocity();
    };

    for (const auto releaseLevel : { 0.0f, 0.25f, 0.999f, 1.5f })
        for (int templateByte = 0; templateByte <= 127; ++templateByte)
            for (int played = 1; played <= 127; ++played)
                ASSERT_EQ ((int) MidiVoice::scaledVelocity ((juce::uint8) templateByte, (juce::uint8) played, releaseLevel), throughTheMessage (templateByte, played, releaseLevel))
                    << templateByte << " at " << played << " less " << releaseLevel;

    EXPECT_EQ (MidiVoice::scaledVelocity (89, 100), 70) << "a step of 0.7 for a key at 100";
    EXPECT_EQ (MidiVoice::scaledVelocity (89, 127), 89) << "a key at 127 plays the template byte";
}
