#include "plugin/ParameterIds.h"
#include "support/ModuleTrees.h"
#include "support/ProcessorHarness.h"
#include "support/SequencerModuleTestAccess.h"
#include "support/SequencerTestAccess.h"

using namespace kandrel::test;

namespace
{
/** A harness with the eight-step grid module loaded into module 0 and switched on. */
struct PlayingHarness : ProcessorHarness
{
    PlayingHarness()
    {
        EXPECT_TRUE (processor.loadModuleFile (0, testData ("eighths.kandrelm")));
        setParameter (ParameterIds::moduleOnOff (0), 1.0f);
        setParameter (ParameterIds::modeSelect, 2.0f);
        run(); // carries out the all-notes-off owed since prepareToPlay
    }
};
} // namespace

TEST (BlockProcessing, PassesMidiThroughUntouchedWhileStopped)
{
    PlayingHarness h;
    h.setTransport (120.0, 0.0, false);

    const std::vector<Event> input { noteOn (10, 60, 100), controller (20, 1, 5), noteOn (30, 1, 90) };
    EXPECT_EQ (h.run (input), input);
    EXPECT_TRUE (h.lastAudioWasCleared);

    // The trigger note of module 0 was pressed while stopped: the engine never saw it.
    EXPECT_TRUE (SequencerTestAccess::activeModules (h.processor.sequencer).empty());
    EXPECT_FALSE (SequencerTestAccess::triggerKeys (h.processor.sequencer).isHeldOnAnyOf (0xffff, 1));
}

TEST (BlockProcessing, WhilePlayingOnlyGeneratedEventsLeave)
{
    PlayingHarness h;
    const auto out = h.run ({ controller (0, 64, 127), { 5, { 0xc0, 50 } }, controller (6, 7, 100), noteOn (100, 60, 100) });

    // The pattern's first step sounds at the played note's sample with its pitch and velocity.
    ASSERT_FALSE (out.empty());
    EXPECT_EQ (out.front(), noteOn (100, 60, 100));
    for (const auto& e : out)
        EXPECT_EQ (e.bytes[1], 60) << e;
    EXPECT_TRUE (h.lastAudioWasCleared);
}

TEST (BlockProcessing, SustainPedalReachesEveryModuleLoadedOrNot)
{
    ProcessorHarness h;
    h.run ({ controller (3, 64, 127, 5) });

    for (int m = 0; m < Sequencer::numModules; ++m)
        EXPECT_TRUE (SequencerModuleTestAccess::sustainPedalDown (h.processor.sequencer.getModule (m))) << m;

    h.run ({ controller (3, 64, 0) });

    for (int m = 0; m < Sequencer::numModules; ++m)
        EXPECT_FALSE (SequencerModuleTestAccess::sustainPedalDown (h.processor.sequencer.getModule (m))) << m;
}

TEST (BlockProcessing, AnyMessageWhoseSecondByteIsATriggerNoteIsTaken)
{
    PlayingHarness h;

    // Trigger note 1 of module 0 is the default: the modulation wheel counts as a trigger
    // message, so it is neither routed nor passed on.
    EXPECT_TRUE (h.run ({ controller (0, 1, 64) }).empty());
    EXPECT_TRUE (SequencerTestAccess::activeModules (h.processor.sequencer).empty());

    h.run ({ noteOn (0, 1, 100) });
    ASSERT_EQ (SequencerTestAccess::activeModules (h.processor.sequencer).size(), 1u);
    EXPECT_EQ (SequencerTestAccess::activeModules (h.processor.sequencer)[0], &h.processor.sequencer.getModule (0));

    h.run ({ noteOff (0, 1) });
    EXPECT_TRUE (SequencerTestAccess::activeModules (h.processor.sequencer).empty());
}

TEST (BlockProcessing, TriggerNotesThatDisappearWhilePlayingStopNarrowing)
{
    PlayingHarness h;
    h.setParameter (ParameterIds::moduleNoteNumber (0), 40.0f);
    h.run ({ noteOn (0, 40, 100) });
    ASSERT_EQ (SequencerTestAccess::activeModules (h.processor.sequencer).size(), 1u);

    // The transport stops with the trigger key still down: the engine forgets it.
    h.setTransport (120.0, 0.0, false);
    h.run();
    EXPECT_TRUE (SequencerTestAccess::activeModules (h.processor.sequencer).empty());
    EXPECT_FALSE (SequencerTestAccess::triggerKeys (h.processor.sequencer).isHeldOnAnyOf (0xffff, 40));
}

TEST (BlockProcessing, MessagesWithOutOfRangeDataBytesAreDropped)
{
    PlayingHarness h;
    const auto out = h.run ({ { 0, { 0x90, 0xc8, 100 } }, { 0, { 0x80, 0xff, 0 } }, { 0, { 0x90, 60, 0x80 } } });
    EXPECT_TRUE (out.empty());
    EXPECT_TRUE (SequencerTestAccess::activeModules (h.processor.sequencer).empty());
}

TEST (BlockProcessing, StoppingSendsNoteOffsForEverySoundingVoiceAtSampleZero)
{
    PlayingHarness h;
    h.run ({ noteOn (10, 60, 100, 2), noteOn (20, 64, 100, 3) });

    h.setTransport (120.0, 0.0, false);
    const auto out = h.run ({ noteOn (5, 70, 90) });

    // Owed pattern note-offs first, then one note-off per voice on the played channel,
    // and the stopped block's own input passed through.
    ASSERT_GE (out.size(), 3u);
    EXPECT_EQ (out.back(), noteOn (5, 70, 90));

    std::vector<Event> voiceNoteOffs;
    for (const auto& e : out)
        if (e.sample == 0 && (e.bytes[0] == 0x81 || e.bytes[0] == 0x82))
            voiceNoteOffs.push_back (e);

    EXPECT_EQ (voiceNoteOffs, (std::vector<Event> { noteOff (0, 60, 0, 2), noteOff (0, 64, 0, 3) }));

    // Only once: the next stopped block passes its input and nothing else.
    EXPECT_TRUE (h.run().empty());
}

TEST (BlockProcessing, OwedAllNotesOffComesFirstAfterPrepare)
{
    PlayingHarness h;
    h.run ({ noteOn (0, 60, 100) });

    h.processor.prepareToPlay (48000.0, 512);
    const auto out = h.run ({ noteOn (0, 62, 100) });

    // Everything the old voice owed goes out at sample 0, ahead of the new note.
    ASSERT_GE (out.size(), 2u);
    auto firstNewNote = std::find (out.begin(), out.end(), noteOn (0, 62, 100));
    ASSERT_NE (firstNewNote, out.end());
    for (auto it = out.begin(); it != firstNewNote; ++it)
        EXPECT_EQ (it->bytes[0] & 0xf0, 0x80) << *it;
    EXPECT_TRUE (std::find (out.begin(), firstNewNote, noteOff (0, 60)) != firstNewNote);
}

TEST (BlockProcessing, BypassPassesMidiAndSilencesVoicesOnce)
{
    PlayingHarness h;
    h.run ({ noteOn (0, 60, 100) });

    const std::vector<Event> input { noteOn (7, 61, 80) };
    const auto out = h.run (input, 512, true);
    EXPECT_TRUE (h.lastAudioWasCleared);
    ASSERT_FALSE (out.empty());
    EXPECT_EQ (out.back(), input.front());
    EXPECT_TRUE (std::find (out.begin(), out.end(), noteOff (0, 60)) != out.end());

    EXPECT_EQ (h.run (input, 512, true), input);
    EXPECT_TRUE (h.run().empty()); // playing again, nothing held: nothing repeated
}

TEST (BlockProcessing, AllNotesOffInAnEmptyBlockIsOwedToTheNextBlockWithSamples)
{
    struct Case
    {
        const char* name;
        bool stopInEmptyBlock;
        bool bypassEmptyBlock;
    };

    for (const auto& c : { Case { "stop", true, false }, Case { "bypass", false, true } })
    {
        SCOPED_TRACE (c.name);
        PlayingHarness h;
        h.run ({ noteOn (0, 60, 100) });

        if (c.stopInEmptyBlock)
            h.setTransport (120.0, 0.0, false);

        EXPECT_TRUE (h.run ({}, 0, c.bypassEmptyBlock).empty());
        EXPECT_TRUE (h.processor.allNotesOffPending);

        h.setTransport (120.0, 0.0, false);
        const auto out = h.run();
        EXPECT_TRUE (std::find (out.begin(), out.end(), noteOff (0, 60)) != out.end());
        EXPECT_FALSE (h.processor.allNotesOffPending);
    }
}

TEST (BlockProcessing, FreeRunningClockWithoutAPosition)
{
    ProcessorHarness h (44100.0, 441);
    h.playHead.position.reset();

    std::vector<double> positions;
    for (int block = 0; block < 51; ++block)
    {
        h.run();
        positions.push_back (h.processor.lastPositionInfo.ppqPosition);
        EXPECT_TRUE (h.processor.lastPositionInfo.isPlaying);
        EXPECT_EQ (h.processor.lastPositionInfo.bpm, 120.0);
    }

    EXPECT_DOUBLE_EQ (positions[0], 0.0);
    EXPECT_DOUBLE_EQ (positions[1], 0.02);
    EXPECT_DOUBLE_EQ (positions[50], 1.0);

    // A host position in between does not rewind the clock.
    h.setTransport (100.0, 7.0, true);
    h.run();
    h.playHead.position.reset();
    h.run();
    EXPECT_DOUBLE_EQ (h.processor.lastPositionInfo.ppqPosition, 1.02);
}

TEST (BlockProcessing, NonsenseTempoAndTimeSignatureFallBackToDefaults)
{
    ProcessorHarness h;
    h.setTransport (0.0, 3.0, true, 7, 0);
    h.run();

    const auto& info = h.processor.lastPositionInfo;
    EXPECT_EQ (info.bpm, 120.0);
    EXPECT_EQ (info.timeSigNumerator, 7);
    EXPECT_EQ (info.timeSigDenominator, 4);
    EXPECT_EQ (info.ppqPosition, 3.0);
}

TEST (BlockProcessing, AGridModulePlaysEveryEighthAtTheHostTempo)
{
    PlayingHarness h;
    const auto out = h.play (200, { noteOn (1000, 60, 100) });

    std::vector<Event> expected;
    for (int sample = 1000; sample < 200 * 512; sample += 12000)
        expected.push_back (noteOn (sample, 60, 100));

    EXPECT_EQ (onlyStatus (out, 0x90), expected);
}

namespace
{
/** A grid module of 32 steps, every step on at one velocity: at 120 bpm and 48 kHz a beat
    every 3,000 samples, from the sample the key is struck. */
juce::ValueTree thirtyTwoSteps (float beatVelocity)
{
    ModuleEntries entries { { "RhythmOnOff0", 1.0 }, { "selectedNumberOfBeats0", 32.0 } };

    for (int b = 1; b <= 32; ++b)
    {
        entries.push_back ({ "beatOnOff0B" + juce::String (b), 1.0 });
        entries.push_back ({ "velocityR0B" + juce::String (b), beatVelocity });
    }

    return makeModuleTree ("gridModule", entries, 1);
}

/** The pattern's note-ons as (sample, velocity), note-ons of velocity 0 included. */
std::vector<std::pair<int, int>> noteOnVelocities (const std::vector<Event>& events)
{
    std::vector<std::pair<int, int>> result;
    for (const auto& e : events)
        if ((e.bytes[0] & 0xf0) == 0x90)
            result.push_back ({ e.sample, e.bytes[2] });
    return result;
}
} // namespace

TEST (BlockProcessing, ReleaseFadeTakesTheElapsedShareOffTheScaledVelocity)
{
    // Each beat sounds at beat velocity x key velocity less the release level, the level
    // being the share of the release time elapsed by the end of the beat's block: the
    // release advances before the block's beats play, in the key-up block too. The key
    // goes up at the start of block 17 (sample 8,704); the first beat after it, at 9,000,
    // is in that block. A soft key and a soft beat keep the candidate formulas apart:
    // for the second row, (beat - level) x key gives 47 and beat x key x (1 - level) 49
    // where 46 is right.
    struct Case
    {
        int keyVelocity;
        float beatVelocity;
        float releaseSeconds;
        int beforeKeyUp; // the beat at 6,000
        std::vector<int> afterKeyUp; // the beats at 9,000, 12,000, 15,000 and 18,000
        int beatsUntilSilent; // every beat from 9,000 until the fade ends the voice
    };

    const Case cases[] = {
        { 40, 0.5f, 0.5f, 20, { 17, 1, 0, 0 }, 8 },
        { 100, 0.5f, 2.0f, 50, { 50, 46, 42, 38 }, 32 },
        { 90, 0.75f, 1.0f, 67, { 66, 58, 50, 42 }, 16 },
        { 70, 0.3f, 1.5f, 21, { 20, 15, 9, 4 }, 24 },
    };

    constexpr int keyUpBlock = 17;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.keyVelocity) + " x " + juce::String (c.beatVelocity) + ", " + juce::String (c.releaseSeconds) + " s");
        ProcessorHarness h;
        restoreWithModule (h.processor, 0, thirtyTwoSteps (c.beatVelocity), "soft");
        h.setParameter (ParameterIds::moduleOnOff (0), 1.0f);
        h.setParameter (ParameterIds::moduleRelease (0), c.releaseSeconds);
        ASSERT_EQ (h.processor.valueTreeState.getRawParameterValue (ParameterIds::moduleRelease (0))->load(), c.releaseSeconds);

        const std::vector<Event> keys { noteOn (0, 60, c.keyVelocity), noteOff (keyUpBlock * 512, 60) };
        const auto played = noteOnVelocities (h.play (keyUpBlock + 500, keys));

        std::vector<std::pair<int, int>> expected { { 0, c.beforeKeyUp }, { 3000, c.beforeKeyUp }, { 6000, c.beforeKeyUp } };
        for (size_t i = 0; i < c.afterKeyUp.size(); ++i)
            expected.push_back ({ 9000 + 3000 * (int) i, c.afterKeyUp[i] });

        ASSERT_GE (played.size(), expected.size());
        const std::vector<std::pair<int, int>> first (played.begin(), played.begin() + (long) expected.size());
        EXPECT_EQ (first, expected);
        EXPECT_EQ ((int) played.size() - 3, c.beatsUntilSilent);
    }
}

TEST (BlockProcessing, SustainPedalIsDownFromSixtyFour)
{
    // A pedal value of 64 or more holds voices whose keys go up; 63 or less lets them go,
    // but only those whose keys are up. With no release time a let-go voice stops at once.
    struct Case
    {
        const char* name;
        std::vector<int> pedalBeforeKeyUp;
        std::vector<int> pedalAfterKeyUp;
        bool keyUp;
        bool soundsOn;
    };

    const Case cases[] = {
        { "63 is up", { 63 }, {}, true, false },
        { "64 is down", { 64 }, {}, true, true },
        { "127 then 64 stays down", { 127 }, { 64 }, true, true },
        { "127 then 63 lets go", { 127 }, { 63 }, true, false },
        { "63 after 127 keeps a held key", { 127, 63 }, {}, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayingHarness h;
        std::vector<Event> input { noteOn (0, 60, 100) };

        for (const auto value : c.pedalBeforeKeyUp)
            input.push_back (controller (100 + (int) input.size(), 64, value));

        if (c.keyUp)
            input.push_back (noteOff (1000, 60));

        for (const auto value : c.pedalAfterKeyUp)
            input.push_back (controller (2000 + (int) input.size(), 64, value));

        h.play (8, input);

        // The eight-step module plays every 12,000 samples; its step at 12,000 falls in these.
        const auto later = onlyStatus (h.play (30), 0x90);
        EXPECT_EQ (! later.empty(), c.soundsOn);
    }
}

namespace
{
/** Holds a key for a few seconds through a host that gives each block's position from
    its sample count, exactly or rounded to ticks of 1/1920 quarter, and with or without
    the sample position; returns what the plug-in sent, at absolute samples. */
std::vector<Event> holdThroughHost (bool roundsToTicks, bool givesSamples)
{
    PlayingHarness h;
    constexpr int blockSize = 256;
    const auto bpm = 133.0;
    std::vector<Event> all;

    for (juce::int64 block = 0; block < 2000; ++block)
    {
        const auto sample = block * blockSize;
        const auto exact = h.ppqAt (sample, bpm);

        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setPpqPosition (roundsToTicks ? std::round (exact * 1920.0) / 1920.0 : exact);

        if (givesSamples)
            info.setTimeInSamples (sample);

        h.playHead.position = info;

        std::vector<Event> input;
        if (block == 3)
            input.push_back (noteOn (77, 60, 100));
        if (block == 1990)
            input.push_back (noteOff (5, 60));

        for (auto e : h.run (input, blockSize))
        {
            e.sample += (int) sample;
            all.push_back (e);
        }
    }

    return all;
}
} // namespace

TEST (BlockProcessing, AHostsRoundingOfItsPositionNeitherRepeatsNorSkipsANote)
{
    const auto exact = holdThroughHost (false, true);
    ASSERT_GT (onlyStatus (exact, 0x90).size(), 40u);

    // Where the host also says which sample it is at, its rounding is seen for what it is.
    EXPECT_EQ (holdThroughHost (true, true), exact);

    // Without that, the rounded position steps back and forth between blocks, and notes
    // at block boundaries come twice or not at all: the fault the count prevents.
    EXPECT_NE (onlyStatus (holdThroughHost (true, false), 0x90), onlyStatus (exact, 0x90));

    // An exact host's position is kept to the last bit.
    EXPECT_EQ (holdThroughHost (false, false), exact);
}
