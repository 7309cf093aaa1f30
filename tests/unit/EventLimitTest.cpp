#include "support/MidiStreamChecker.h"
#include "support/ProcessorHarness.h"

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
            harness.setParameter ("moduleOnOff" + juce::String (m), 1.0f);
        }

        harness.setParameter ("modeSelect", 2.0f); // in turn: sixteen notes for each module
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
