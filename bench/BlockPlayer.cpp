#include "BlockPlayer.h"

namespace kandrel::bench
{
BlockPlayer::BlockPlayer (int size, double rate)
    : blockSize (size)
    , sampleRate (rate)
    , audio (2, size)
{
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, size);
    processor.prepareToPlay (rate, size);

    // The host's buffer and the processor's trade places every block; both have room
    // before timing starts.
    midi.ensureSize (1 << 16);
    pressed.reserve (128);
}

void BlockPlayer::setParameter (const juce::String& id, float value)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void BlockPlayer::load (int moduleIndex, const juce::ValueTree& moduleTree)
{
    test::restoreWithModule (processor, moduleIndex, moduleTree);
}

void BlockPlayer::press (const std::vector<int>& notes)
{
    pressed.insert (pressed.end(), notes.begin(), notes.end());
}

int BlockPlayer::playBlock()
{
    midi.clear();

    for (size_t i = 0; i < pressed.size(); ++i)
    {
        const auto on = juce::MidiMessage::noteOn (1, pressed[i], (juce::uint8) 100);
        midi.addEvent (on, (int) (i % 16) * 3 % blockSize);
    }

    pressed.clear();

    if (changeTempoEveryBlock)
        bpm = 90.0 + 7.0 * (double) (blockCount % 9);

    const auto quarters = bpm / 60.0 / sampleRate * blockSize;
    auto next = ppq + quarters;

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setPpqPosition (ppq);
    info.setIsPlaying (playing);

    if (loopInsideBlocks)
    {
        const auto loopEnd = ppq + 0.5 * quarters;
        const auto loopStart = loopEnd - 0.25 * quarters;
        info.setIsLooping (true);
        info.setLoopPoints (juce::AudioPlayHead::LoopPoints { loopStart, loopEnd });
        next = loopStart + (ppq + quarters - loopEnd);
    }

    playHead.position = info;
    processor.processBlock (audio, midi);
    ppq = next;
    ++blockCount;
    return midi.getNumEvents();
}
} // namespace kandrel::bench
