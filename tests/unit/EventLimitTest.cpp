#include "plugin/ParameterIds.h"
#include "support/MidiStreamChecker.h"
#include "support/ModuleTrees.h"
#include "support/ProcessorHarness.h"
#include "support/SequencerTestAccess.h"

#include <algorithm>
#include <map>

using namespace kandrel::test;

namespace
{
juce::MidiBuffer toBuffer (const std::vector<Event>& events)
{
    juce::MidiBuffer buffer;
    for (const auto& e : events)
        buffer.addEvent (e.bytes.data(), (int) e.bytes.size(), e.sample);
    return buffer;
}

/** Four modules of 1,024 beats each (one every 1/512 bar), every voice busy: at 48 kHz an
    8,192-sample block holds several times what a host takes. */
struct DensePlaying
{
    explicit DensePlaying (int blockSize)
        : harness (48000.0, blockSize)
    {
        for (int m = 0; m < 4; ++m)
        {
            EXPECT_TRUE (harness.processor.loadModuleFile (m, testData ("dense.kandrelk")));
            harness.setParameter (ParameterIds::moduleOnOff (m), 1.0f);
        }

        harness.setParameter (ParameterIds::modeSelect, 2.0f); // in turn: sixteen notes for each module
    }

    /** Plays a block at the harness's position; returns what the checker says of it. */
    juce::String playBlock (const std::vector<Event>& input, bool playing = true)
    {
        harness.setTransport (120.0, harness.ppqAt (harness.elapsed, 120.0), playing);
        const auto output = harness.run (input);
        harness.elapsed += harness.blockSize;
        lastOutput = output;
        return checker.checkBlock (harness.blockSize, toBuffer (input), toBuffer (output), ! playing);
    }

    static std::vector<Event> sixtyFourNotes()
    {
        std::vector<Event> notes;
        for (int i = 0; i < 64; ++i)
            notes.push_back (noteOn (i, 30 + i, 100));
        return notes;
    }

    ProcessorHarness harness;
    MidiStreamChecker checker;
    std::vector<Event> lastOutput;
};
} // namespace

TEST (EventLimit, DenseBlocksKeepToTheHostsLimitAndLeaveNoNoteSounding)
{
    DensePlaying dense (8192);
    int largest = 0;

    for (int block = 0; block < 12; ++block)
    {
        ASSERT_EQ (dense.playBlock (block == 0 ? DensePlaying::sixtyFourNotes() : std::vector<Event> {}), juce::String())
            << "block " << block;
        largest = std::max (largest, dense.checker.getLastGeneratedCount());
    }

    // The limit was really reached, not just respected by a light pattern.
    EXPECT_GT (largest, MidiStreamChecker::maxEventsPerBlock * 3 / 4);

    ASSERT_EQ (dense.playBlock ({}, false), juce::String());
    EXPECT_EQ (dense.checker.checkAllNotesOff(), juce::String());
}

TEST (EventLimit, TheLatestNoteOnsOfAFullBlockAreTheOnesLeftOut)
{
    DensePlaying dense (8192);
    ASSERT_EQ (dense.playBlock (DensePlaying::sixtyFourNotes()), juce::String());
    ASSERT_EQ (dense.playBlock ({}), juce::String());

    // Every voice plays all through the block, so a full block's note-ons stop short of its
    // end and the block's note-offs still come to its end.
    int lastNoteOn = -1, lastNoteOff = -1;

    for (const auto& e : dense.lastOutput)
        ((e.bytes[0] & 0xf0) == 0x90 ? lastNoteOn : lastNoteOff) = e.sample;

    EXPECT_GT (lastNoteOn, 0);
    EXPECT_LT (lastNoteOn, dense.harness.blockSize * 3 / 4);
    EXPECT_GT (lastNoteOff, lastNoteOn);
}

TEST (EventLimit, BypassAfterDenseBlocksSendsEveryNoteOffWithinTheLimit)
{
    DensePlaying dense (8192);

    for (int block = 0; block < 3; ++block)
        ASSERT_EQ (dense.playBlock (block == 0 ? DensePlaying::sixtyFourNotes() : std::vector<Event> {}), juce::String());

    const auto input = std::vector<Event> { noteOn (0, 61, 90) };
    const auto output = dense.harness.run (input, -1, true);
    ASSERT_EQ (dense.checker.checkBlock (dense.harness.blockSize, toBuffer (input), toBuffer (output), true), juce::String());
    EXPECT_EQ (dense.checker.checkAllNotesOff(), juce::String());
    EXPECT_EQ (output.front(), input.front()) << "the host's own event passes first";
}

namespace
{
/** A detailed module of the given rhythms of 32 beats, every beat on, each rhythm
    lasting the given bars; from the sample the key is struck, with no bar offset. */
juce::ValueTree evenBeats (int numRhythms, double barsPerRhythm, double noteLengthInSteps)
{
    const auto entries = everyBeatOn (numRhythms, barsPerRhythm, 0.0, [&] (auto& beat, int, int, const juce::String& suffix)
                                      {
                                          beat.push_back ({ "VelocityR" + suffix, 1.0 });
                                          beat.push_back ({ "noteLengthR" + suffix, noteLengthInSteps }); });
    return makeModuleTree ("detailedModule", entries, 0);
}
} // namespace

TEST (EventLimit, AStopSendsUpTo2048OwedNoteOffsAsTheyAreAndCapsOneMore)
{
    // 1,024 beats a bar, each note ending half a step before the beat comes round again,
    // so nothing falls due in the first bar: every beat played adds one owed note-off.
    // Two keys half a step apart take turns, so the count passes every number on its way.
    struct Case
    {
        int owed;
        int eventsSent;
        bool limited;
    };

    const Case cases[] = {
        { 2047, 2047, false },
        { 2048, 2048, false },
        { 2049, 2, true }, // each note's first note-off, as nothing starts in between
    };

    constexpr int blockSize = 16;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.owed);
        ProcessorHarness h (48000.0, blockSize);
        restoreWithModule (h.processor, 0, evenBeats (32, 1.0 / 32.0, 1023.5), "long notes");
        h.setParameter (ParameterIds::moduleOnOff (0), 1.0f);
        h.run ({}, blockSize); // the all-notes-off owed since prepareToPlay

        const std::vector<Event> keys { noteOn (0, 60, 100), noteOn (47, 62, 100) };
        int owed = 0;

        for (int block = 0; owed < c.owed && block < 96000 / blockSize; ++block)
        {
            std::vector<Event> input;
            for (const auto& k : keys)
                if (k.sample / blockSize == block)
                    input.push_back ({ k.sample % blockSize, k.bytes });

            h.setTransport (120.0, h.ppqAt (h.elapsed, 120.0), true);
            h.run (input, blockSize);
            h.elapsed += blockSize;
            owed = h.processor.sequencer.countOwedNoteOffs();
        }

        ASSERT_EQ (owed, c.owed) << "the count went past it in one block";

        h.setTransport (120.0, h.ppqAt (h.elapsed, 120.0), false);
        const auto out = h.run ({}, blockSize);

        EXPECT_EQ ((int) out.size(), c.eventsSent);
        EXPECT_EQ (SequencerTestAccess::lastBlockWasLimited (h.processor.sequencer), c.limited);
        EXPECT_EQ (onlyStatus (out, 0x80).size(), out.size()) << "note-offs only";

        for (const int note : { 60, 62 })
            EXPECT_TRUE (std::find (out.begin(), out.end(), noteOff (0, note)) != out.end()) << note;
    }
}

TEST (EventLimit, AFullBlockOfAnOddLengthPlaysEveryNoteOnThatFits)
{
    // At 175.78125 bpm a bar is 65,536 samples, so a beat every 2 samples lands exactly.
    // 64 keys struck at once, 16 in each module, play 64 note-ons every 2 samples: a block
    // has room for 16 of those steps (each note-on counted with its note-off), not 17.
    // The blocks are cut into 256 parts, here under 2 samples each; for each length two
    // of the key offsets put the 16th step on the last sample of its part, which a cut
    // rounded down would lose.
    struct Case
    {
        int blockSize;
        int keyOffset;
    };

    const Case cases[] = { { 441, 0 }, { 441, 2 }, { 441, 4 }, { 480, 0 }, { 480, 1 }, { 480, 3 } };
    constexpr double bpm = 175.78125;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.blockSize) + " samples, keys at " + juce::String (c.keyOffset));
        ProcessorHarness h (48000.0, c.blockSize);
        const auto module = evenBeats (8, 64.0 / 65536.0, 1.0); // a cycle of 512 samples

        for (int m = 0; m < 4; ++m)
        {
            restoreWithModule (h.processor, m, module, "steps");
            h.setParameter (ParameterIds::moduleOnOff (m), 1.0f);
        }

        h.setParameter (ParameterIds::modeSelect, 2.0f);
        h.setTransport (bpm, 0.0, true);
        h.run();

        std::vector<Event> keys;
        for (int note = 30; note < 94; ++note)
            keys.push_back (noteOn (c.keyOffset, note, 100));

        h.setTransport (bpm, h.ppqAt (c.blockSize, bpm), true);
        const auto out = h.run (keys);

        std::map<int, int> noteOnsAt;
        for (const auto& e : onlyStatus (out, 0x90))
            ++noteOnsAt[e.sample];

        std::map<int, int> expected;
        for (int step = 0; step < 16; ++step)
            expected[c.keyOffset + 2 * step] = 64;

        EXPECT_EQ (noteOnsAt, expected);
        EXPECT_LE ((int) out.size(), Sequencer::maxEventsPerBlock);
        EXPECT_TRUE (SequencerTestAccess::lastBlockWasLimited (h.processor.sequencer));
    }
}
