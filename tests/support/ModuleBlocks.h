#pragma once

#include "engine/Sequencer.h"
#include "support/SequencerModuleTestAccess.h"

#include <algorithm>

#include <limits>

namespace kandrel::test
{
/** Plays one block on a single module with no event limit: both halves of the block with
    every found beat played, as the sequencer does when the block's events all fit. The
    events go through scratch, made with room for them before the block, into midiMessages. */
inline void playModuleBlock (SequencerModule& module,
                             BlockEvents& scratch,
                             juce::MidiBuffer& midiMessages,
                             const juce::AudioPlayHead::CurrentPositionInfo& position,
                             int n)
{
    scratch.clear();
    module.beginBlock (position, n);
    module.finishBlock (scratch, n, std::numeric_limits<int>::max());
    scratch.addTo (midiMessages);
}

/** Plays one block on every module of a sequencer, with no event limit. */
inline void playEveryModuleBlock (Sequencer& sequencer,
                                  BlockEvents& scratch,
                                  juce::MidiBuffer& midiMessages,
                                  const juce::AudioPlayHead::CurrentPositionInfo& position,
                                  int n)
{
    for (int i = 0; i < Sequencer::numModules; ++i)
        playModuleBlock (sequencer.getModule (i), scratch, midiMessages, position, n);
}

/** What playWatchedBlock saw of a block. A voice's queue that is full when a beat comes
    sends its oldest waiting note-off at once, ahead of its time, or leaves the beat out. */
struct BlockWatch
{
    int beatsFound = 0;
    int noteOnsSent = 0;

    /** Busy voices whose free queue entries did not exceed two for each beat found (a
        note-on and its note-off): queueing the block's beats left their queues empty. */
    int voicesShortOfRoom = 0;
};

/** As playEveryModuleBlock, then counts the sequencer's note-on timer on as renderBlock
    does, and watches how the voices' queues coped. */
inline BlockWatch playWatchedBlock (Sequencer& sequencer,
                                    BlockEvents& scratch,
                                    juce::MidiBuffer& midiMessages,
                                    const juce::AudioPlayHead::CurrentPositionInfo& position,
                                    int n)
{
    BlockWatch watch;

    for (int i = 0; i < Sequencer::numModules; ++i)
    {
        auto& module = sequencer.getModule (i);
        scratch.clear();
        module.beginBlock (position, n);
        watch.beatsFound += module.countFoundBeats();

        const auto& busy = SequencerModuleTestAccess::activeVoices (module);

        for (size_t r = 0; r < busy.size(); ++r)
            if (busy[r]->getNumFreeQueueEntries() <= 2 * SequencerModuleTestAccess::foundBeats (module, (int) r))
                ++watch.voicesShortOfRoom;

        module.finishBlock (scratch, n, std::numeric_limits<int>::max());

        for (const auto& event : scratch)
            watch.noteOnsSent += (event.bytes[0] & 0xf0) == 0x90 ? 1 : 0;

        scratch.addTo (midiMessages);
    }

    sequencer.advanceNoteOnTimer (std::max (n, 0));
    return watch;
}
} // namespace kandrel::test
