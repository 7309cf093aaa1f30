#pragma once

#include "engine/Sequencer.h"

#include <cstdint>

/** Lets tests repeat a run of the random routing modes: restarts the sequencer's random
    source from a known value. */
struct SequencerTestAccess
{
    static void seed (Sequencer& sequencer, std::uint32_t value)
    {
        sequencer.generator.seed (value);
        sequencer.distribution.reset();
    }
};
