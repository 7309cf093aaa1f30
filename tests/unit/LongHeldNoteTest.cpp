#include "plugin/ParameterIds.h"
#include "support/ProcessorHarness.h"

using namespace kandrel::test;

// A key held for a long time: the cycle position is worked out from the whole time since
// the key press, which grows past what a float holds to the sample after a few minutes.
TEST (LongHeldNote, PlaysEveryBeatOnItsSampleForHoursAsAFreshKeyWould)
{
    struct Case
    {
        double rate;
        double minutes;
        int blockSize;
    };

    for (const auto& c : { Case { 48000.0, 120.0, 4096 }, Case { 384000.0, 20.0, 8192 } })
    {
        ProcessorHarness h (c.rate, c.blockSize);
        ASSERT_TRUE (h.processor.loadModuleFile (0, testData ("eighths.kandrelm")));
        h.setParameter (ParameterIds::moduleOnOff (0), 1.0f);
        h.run();

        // An eighth at 120 bpm is a quarter of a second; the grid repeats every bar.
        const auto step = (juce::int64) (c.rate / 4.0);
        const auto bar = 8 * step;
        const auto total = (juce::int64) (c.minutes * 60.0 * c.rate);
        const juce::int64 heldStrike = 1000;

        // A second key struck at the same place in the cycle, near the end of the run.
        const auto freshStrike = heldStrike + (total / bar - 3) * bar;

        juce::int64 heldNotes = 0, freshNotes = 0, misplaced = 0;

        for (juce::int64 start = 0; start < total; start += c.blockSize)
        {
            h.setTransport (120.0, (double) start * 2.0 / c.rate, true);

            std::vector<Event> input;
            for (const auto& [sample, note] : { std::pair { heldStrike, 60 }, std::pair { freshStrike, 64 } })
                if (sample >= start && sample < start + c.blockSize)
                    input.push_back (noteOn ((int) (sample - start), note, 100));

            for (const auto& e : h.run (input))
            {
                if (e.bytes[0] != 0x90 || e.bytes[2] == 0)
                    continue;

                const auto at = start + e.sample;

                if (e.bytes[1] == 60)
                    misplaced += at == heldStrike + heldNotes++ * step ? 0 : 1;
                else if (e.bytes[1] == 64)
                    misplaced += at == freshStrike + freshNotes++ * step ? 0 : 1;
            }
        }

        EXPECT_EQ (misplaced, 0) << c.rate << " Hz";
        EXPECT_EQ (heldNotes, (total - 1 - heldStrike) / step + 1) << c.rate << " Hz";
        EXPECT_EQ (freshNotes, (total - 1 - freshStrike) / step + 1) << c.rate << " Hz";
    }
}
