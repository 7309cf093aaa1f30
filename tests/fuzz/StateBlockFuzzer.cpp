// A host state block as a project would hand it back: restored, played with held notes,
// saved, restored from that save and saved again. A restore must never hang or read out
// of bounds, and whatever it accepted must survive its own round trip unchanged. Where the
// one-pass reading of plain XML takes the text, the full way must give the same tree and
// the same module settings.

#include "PlainReadingCheck.h"
#include "ProcessorSessionHost.h"

#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

namespace
{
juce::MemoryBlock save (KandrelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A state block is an 8-byte header and the XML text.
juce::String asText (const juce::MemoryBlock& block)
{
    return block.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8)
                               : juce::String();
}

void playWithHeldNotes (KandrelAudioProcessor& processor)
{
    kandrel::test::ProcessorSessionHost host (processor, {});
    host.prepare (48000.0, 512);

    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);

    for (int block = 0; block < 4; ++block)
    {
        juce::MidiBuffer input, output;

        if (block == 0)
            for (const auto note : { 60, 64, 67 })
                input.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note);

        position.setPpqPosition (block * 0.5);
        host.processBlock (512, position, false, input, output);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > 8)
        kandrel::test::checkThePlainReadingAgreesWithTheFullOne (data + 8, size - 8);

    KandrelAudioProcessor processor;
    processor.setStateInformation (data, (int) size);
    playWithHeldNotes (processor);
    const auto first = save (processor);

    KandrelAudioProcessor restored;
    restored.setStateInformation (first.getData(), (int) first.getSize());
    const auto second = save (restored);

    if (first != second)
    {
        std::fprintf (stderr, "a saved state did not survive its own round trip:\n%s\n---\n%s\n", asText (first).toRawUTF8(), asText (second).toRawUTF8());
        std::abort();
    }

    return 0;
}
