#include "support/ProcessorHarness.h"

using namespace kandrel::test;

namespace
{
/** A harness with the eight-step grid module loaded into module 0 and switched on. */
struct PlayingHarness : ProcessorHarness
{
    PlayingHarness()
    {
        EXPECT_TRUE (processor.loadModuleFile (0, testData ("eighths.kandrelm")));
        setParameter ("moduleOnOff0", 1.0f);
        setParameter ("modeSelect", 2.0f);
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
    EXPECT_TRUE (h.processor.sequencer.activeModules.empty());
    EXPECT_FALSE (h.processor.sequencer.keyboardState.isNoteOnForChannels (0xffff, 1));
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

    for (auto& module : h.processor.sequencer.modules)
        EXPECT_TRUE (module->sustainPedalDown) << module->moduleIndex;

    h.run ({ controller (3, 64, 0) });

    for (auto& module : h.processor.sequencer.modules)
        EXPECT_FALSE (module->sustainPedalDown) << module->moduleIndex;
}

TEST (BlockProcessing, AnyMessageWhoseSecondByteIsATriggerNoteIsTaken)
{
    PlayingHarness h;

    // Trigger note 1 of module 0 is the default: the modulation wheel counts as a trigger
    // message, so it is neither routed nor passed on.
    EXPECT_TRUE (h.run ({ controller (0, 1, 64) }).empty());
    EXPECT_TRUE (h.processor.sequencer.activeModules.empty());

    h.run ({ noteOn (0, 1, 100) });
    ASSERT_EQ (h.processor.sequencer.activeModules.size(), 1u);
    EXPECT_EQ (h.processor.sequencer.activeModules[0], h.processor.sequencer.modules[0].get());

    h.run ({ noteOff (0, 1) });
    EXPECT_TRUE (h.processor.sequencer.activeModules.empty());
}

TEST (BlockProcessing, TriggerNotesThatDisappearWhilePlayingStopNarrowing)
{
    PlayingHarness h;
    h.setParameter ("moduleNoteNumber0", 40.0f);
    h.run ({ noteOn (0, 40, 100) });
    ASSERT_EQ (h.processor.sequencer.activeModules.size(), 1u);

    // The transport stops with the trigger key still down: the engine forgets it.
    h.setTransport (120.0, 0.0, false);
    h.run();
    EXPECT_TRUE (h.processor.sequencer.activeModules.empty());
    EXPECT_FALSE (h.processor.sequencer.keyboardState.isNoteOnForChannels (0xffff, 40));
}

TEST (BlockProcessing, MessagesWithOutOfRangeDataBytesAreDropped)
{
    PlayingHarness h;
    const auto out = h.run ({ { 0, { 0x90, 0xc8, 100 } }, { 0, { 0x80, 0xff, 0 } }, { 0, { 0x90, 60, 0x80 } } });
    EXPECT_TRUE (out.empty());
    EXPECT_TRUE (h.processor.sequencer.activeModules.empty());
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
