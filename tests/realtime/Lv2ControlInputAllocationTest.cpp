#include "plugin/Lv2ControlInput.h"
#include "support/HeapCounter.h"
#include "support/Lv2HostSequence.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using kandrel::test::HeapCounter;

// The LV2 entry point rewrites the control input on the audio thread, before every block.
TEST (Lv2ControlInputAllocations, RewritingTheControlInputAllocatesNothing)
{
    kandrel::test::UridMap map;
    Lv2ControlInput control (map.feature, 48000.0);

    // A host that sends bar and beat every block, with notes and a parameter change; then
    // blocks without a position; a stop and a start again.
    std::vector<std::unique_ptr<kandrel::test::HostSequence>> blocks;

    for (int i = 0; i < 64; ++i)
    {
        auto block = std::make_unique<kandrel::test::HostSequence> (map);
        const auto frame = (int64_t) i * 256;

        if (i < 32 || i > 48)
            block->barAndBeat (0, frame, frame / 96000, (float) (frame % 96000) / 24000.0f, 4.0f, 4, i == 56 ? 0.0f : 1.0f);

        block->midi (i % 200, { 0x90, (uint8_t) (40 + i), 100 }).parameter (10, "urn:kandrel:test", (float) i);
        block->get();
        blocks.push_back (std::move (block));
    }

    // The first block places the transport; only then is counting fair.
    control.process (blocks.front()->get(), 256);

    HeapCounter::resetCalls();
    HeapCounter::setCounting (true);

    for (int round = 0; round < 20; ++round)
        for (auto& block : blocks)
            control.process (block->get(), 256);

    HeapCounter::setCounting (false);
    EXPECT_EQ (HeapCounter::calls(), 0);
}
