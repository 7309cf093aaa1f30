#include "support/ProcessorHarness.h"

#include <thread>

using namespace kandrel::test;

// Module files are loaded and projects restored on another thread while blocks run.
// The engine takes no lock against that; every setting it reads is atomic. This test
// runs both at once (and is the one to run under ThreadSanitizer).
TEST (Concurrency, LoadingAndRestoringWhilePlayingKeepsEveryNoteBalanced)
{
    ProcessorHarness h;
    ASSERT_TRUE (h.processor.loadModuleFile (0, testData ("eighths.kandrelm")));
    h.setParameter ("moduleOnOff0", 1.0f);
    h.setParameter ("moduleOnOff1", 1.0f);
    h.setParameter ("modeSelect", 2.0f);
    const auto restoredProject = h.saveState();

    std::atomic<bool> playing { true };
    std::thread loader ([&]
                        {
                            for (int i = 0; playing.load(); ++i)
                            {
                                switch (i % 3)
                                {
                                    case 0: h.processor.loadModuleFile (1, testData ("groove.kandrelk")); break;
                                    case 1: h.processor.loadModuleFile (1, testData ("eighths.kandrelm")); break;
                                    default: h.processor.setStateInformation (restoredProject.getData(), (int) restoredProject.getSize()); break;
                                }
                            } });

    std::vector<Event> input;
    for (int block = 0; block < 1500; block += 3)
    {
        const auto note = 40 + (block / 3) % 40;
        input.push_back (noteOn (block * 512 + 17, note, 100));
        input.push_back (noteOff (block * 512 + 2000, note));
    }

    auto output = h.play (1500, input);
    playing = false;
    loader.join();

    h.setTransport (120.0, 0.0, false);
    const auto last = h.run();
    output.insert (output.end(), last.begin(), last.end());

    // However the settings changed under it, no note is left sounding at the end.
    std::array<int, 128 * 16> sounding {};
    int noteOns = 0;
    for (const auto& e : output)
    {
        const auto status = e.bytes[0] & 0xf0;
        auto& count = sounding[(size_t) ((e.bytes[0] & 0x0f) * 128 + e.bytes[1])];
        if (status == 0x90 && e.bytes[2] > 0)
        {
            ++noteOns;
            count = 1;
        }
        else if (status == 0x80 || status == 0x90)
        {
            count = 0;
        }
    }

    EXPECT_GT (noteOns, 100);
    EXPECT_EQ (std::count (sounding.begin(), sounding.end(), 1), 0);
}
