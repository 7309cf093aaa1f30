#pragma once

#include "engine/Sequencer.h"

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
} // namespace kandrel::test
