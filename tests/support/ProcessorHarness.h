/*
 * Runs a real processor block by block for a test and turns its MIDI into events that can be
 * compared and printed. The constructor attaches the play head and prepares the processor;
 * setTransport sets what the play head answers, run plays one block at that position, and play
 * does both in a loop. The elapsed count outlives a call to play, so the next call carries on
 * where the last ended, while run alone moves neither it nor the transport.
 */
#pragma once

#include "plugin/PluginProcessor.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kandrel::test
{
/** One MIDI event as a host receives it: sample position and raw bytes. */
struct Event
{
    int sample;
    std::vector<juce::uint8> bytes;

    bool operator== (const Event& other) const { return sample == other.sample && bytes == other.bytes; }
};

// GoogleTest uses this to print events in failure messages: a note-on at sample 10 reads {10: 90
// 3c 64}.
inline std::ostream& operator<< (std::ostream& os, const Event& e)
{
    os << "{" << e.sample << ":";
    for (auto b : e.bytes)
        os << " " << juce::String::toHexString ((int) b).paddedLeft ('0', 2);
    return os << "}";
}

// Channels run from 1 to 16: channel 3 gives status 0x92, while 17 would spill over into 0xa0,
// another kind of message.
inline Event noteOn (int sample, int note, int velocity, int channel = 1)
{
    return { sample, { (juce::uint8) (0x90 + channel - 1), (juce::uint8) note, (juce::uint8) velocity } };
}

inline Event noteOff (int sample, int note, int velocity = 0, int channel = 1)
{
    return { sample, { (juce::uint8) (0x80 + channel - 1), (juce::uint8) note, (juce::uint8) velocity } };
}

inline Event controller (int sample, int number, int value, int channel = 1)
{
    return { sample, { (juce::uint8) (0xb0 + channel - 1), (juce::uint8) number, (juce::uint8) value } };
}

/** Drives a processor the way a host does: prepare, then blocks of MIDI in and out. */
class ProcessorHarness
{
public:
    explicit ProcessorHarness (double rate = 48000.0, int maxBlock = 512)
        : sampleRate (rate)
        , blockSize (maxBlock)
    {
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (rate, maxBlock);
        processor.prepareToPlay (rate, maxBlock);
        setTransport (120.0, 0.0, true);
    }

    // Replaces the whole position, and play calls it for every block, so a position set by hand
    // lasts only for calls to run.
    void setTransport (double bpm, double ppq, bool playing, int numerator = 4, int denominator = 4)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        playHead.position = info;
    }

    /** Plays one block with the given input and returns the output, in buffer order. */
    std::vector<Event> run (const std::vector<Event>& input = {}, int numSamples = -1, bool bypassed = false)
    {
        // Only a negative count means the default size; 0 plays a block with no samples.
        const auto n = numSamples < 0 ? blockSize : numSamples;
        juce::AudioBuffer<float> audio (2, juce::jmax (n, 0));
        // Starts from a non-zero signal, so that silence afterwards shows that the processor
        // cleared the buffer.
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.5f, audio.getNumSamples());

        juce::MidiBuffer midi;
        for (const auto& e : input)
            midi.addEvent (e.bytes.data(), (int) e.bytes.size(), e.sample);

        if (bypassed)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);

        lastAudioWasCleared = audio.getMagnitude (0, audio.getNumSamples()) == 0.0f;

        std::vector<Event> out;
        // Copies the bytes, because the metadata points into the local buffer that ends with this
        // call.
        for (const auto m : midi)
            out.push_back ({ m.samplePosition, std::vector<juce::uint8> (m.data, m.data + m.numBytes) });
        return out;
    }

    /** Plays consecutive blocks with a running host transport, advancing its position,
        and returns every output event with its absolute sample. */
    std::vector<Event> play (int numBlocks, std::vector<Event> input = {}, double bpm = 120.0)
    {
        std::vector<Event> all;
        for (int b = 0; b < numBlocks; ++b)
        {
            setTransport (bpm, ppqAt (elapsed, bpm), true);
            std::vector<Event> blockInput;
            // Input samples are absolute. With blocks of 512 and 512 elapsed, an event at 600 goes
            // in at 88, and output at 88 comes back as 600. Events earlier than the elapsed count
            // are not played.
            for (auto& e : input)
                if (e.sample >= elapsed && e.sample < elapsed + blockSize)
                    blockInput.push_back ({ e.sample - (int) elapsed, e.bytes });

            for (auto e : run (blockInput))
            {
                e.sample += (int) elapsed;
                all.push_back (e);
            }
            elapsed += blockSize;
        }
        return all;
    }

    // In quarter notes from sample 0 at one constant tempo: sample 24000 at 120 BPM and 48000 Hz
    // is 24000 * 120 / 60 / 48000 = 1. Changing the tempo between calls to play therefore makes
    // the position jump.
    double ppqAt (juce::int64 sample, double bpm) const { return (double) sample * bpm / 60.0 / sampleRate; }

    // Takes the value in the parameter's own units and normalises it for the host call. The id
    // must name an existing parameter.
    void setParameter (const juce::String& id, float realValue)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    double sampleRate;
    int blockSize;
    bool lastAudioWasCleared = false;
    juce::int64 elapsed = 0;
    // Declared before the processor, so it is destroyed after it and the pointer the processor was
    // given stays valid.
    FakePlayHead playHead;
    KandrelAudioProcessor processor;
};

inline juce::File testData (const juce::String& name)
{
    return juce::File (KANDREL_TEST_DATA_DIR).getChildFile (name);
}

// The status keeps its place in the byte: pass 0x90, not 9. Events must hold at least one byte.
inline std::vector<Event> onlyStatus (const std::vector<Event>& events, int statusHighNibble)
{
    std::vector<Event> result;
    for (const auto& e : events)
        if ((e.bytes[0] & 0xf0) == statusHighNibble)
            result.push_back (e);
    return result;
}
} // namespace kandrel::test
