#pragma once

#include "engine/Sequencer.h"

#include <limits>

namespace kandrel::test
{
/** Plays one block on a single module with no event limit: both halves of the block with
    every found beat played, as the sequencer does when the block's events all fit. */
inline void playModuleBlock (SequencerModule& module,
                             juce::MidiBuffer& midiMessages,
                             const juce::AudioPlayHead::CurrentPositionInfo& position,
                             int n)
{
    module.beginBlock (position, n);
    module.finishBlock (midiMessages, n, std::numeric_limits<int>::max());
}

/** Plays one block on every module of a sequencer, with no event limit. */
inline void playEveryModuleBlock (Sequencer& sequencer,
                                  juce::MidiBuffer& midiMessages,
                                  const juce::AudioPlayHead::CurrentPositionInfo& position,
                                  int n)
{
    for (int i = 0; i < Sequencer::numModules; ++i)
        playModuleBlock (sequencer.getModule (i), midiMessages, position, n);
}
} // namespace kandrel::test
