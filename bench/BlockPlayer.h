#pragma once

#include "plugin/PluginProcessor.h"
#include "support/FakePlayHead.h"
#include "support/ModuleTrees.h"

#include <vector>

namespace kandrel::bench
{
/** Drives one processor the way a host does, through its host interface only: prepared
    at a fixed block size, parameters set by ID, modules loaded by restoring a project
    that holds them, then blocks with the transport running. */
class BlockPlayer final
{
public:
    BlockPlayer (int blockSize, double sampleRate);

    void setParameter (const juce::String& id, float value);
    void load (int moduleIndex, const juce::ValueTree& moduleTree);

    /** Note-ons (velocity 100) sent with the next block, spread over its first samples. */
    void press (const std::vector<int>& notes);

    /** Plays one block; returns the number of events it sent. */
    int playBlock();

    /** Ends every block's second quarter with a host loop back by a quarter block. */
    bool loopInsideBlocks = false;

    /** Moves the tempo between 90 and 146 bpm, a new value every block. */
    bool changeTempoEveryBlock = false;

    /** The host's transport; a block with it stopped is where owed note-offs go out. */
    bool playing = true;

    KandrelAudioProcessor processor;

private:
    test::FakePlayHead playHead;
    int blockSize;
    double sampleRate;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::vector<int> pressed;
    double bpm = 120.0;
    double ppq = 0.0;
    long blockCount = 0;
};
} // namespace kandrel::bench
