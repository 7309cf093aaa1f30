#pragma once

#include "engine/Sequencer.h"

#include <cstdint>

/** Lets tests repeat a run of the random routing modes (restarting the sequencer's random
    source from a known value) and read the routing state no caller of the engine needs. */
struct SequencerTestAccess
{
    static void seed (Sequencer& sequencer, std::uint32_t value)
    {
        sequencer.generator.seed (value);
        sequencer.distribution.reset();
    }

    /** True when the last block (or all-notes-off) had to keep to maxEventsPerBlock by
        leaving note-ons out or sending a note's note-off once. */
    static bool lastBlockWasLimited (const Sequencer& s) { return s.limitedLastBlock; }

    static const std::unordered_map<int, SequencerModule*>& noteToModule (const Sequencer& s) { return s.noteToModule; }
    static const TriggerKeys& triggerKeys (const Sequencer& s) { return s.triggerKeys; }
    static const Sequencer::ModuleList& activeModules (const Sequencer& s) { return s.activeModules; }
    static int roundRobinIndex (const Sequencer& s) { return s.roundRobinIndex; }
    static int samplesSinceNoteOn (const Sequencer& s) { return s.samplesSinceNoteOn; }
    static const SequencerModule* lastChosenModule (const Sequencer& s) { return s.lastChosenModule; }
};
