// A module file's bytes, loaded through the plug-in's own load function under either
// extension (the first byte chooses), then played for a few blocks with held notes. Where
// the one-pass reading of plain XML takes the text, the full way must read it the same.

#include "PlainReadingCheck.h"
#include "ProcessorSessionHost.h"
#include "plugin/ParameterIds.h"

#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static const auto folder = juce::File::createTempFile ("kandrel-fuzz");
    static const auto created = folder.createDirectory();
    juce::ignoreUnused (created);

    if (size == 0)
        return 0;

    kandrel::test::checkThePlainReadingAgreesWithTheFullOne (data + 1, size - 1);

    const auto file = folder.getChildFile ((data[0] & 1) != 0 ? "fuzzed.kandrelm" : "fuzzed.kandrelk");
    file.replaceWithData (data + 1, size - 1);

    KandrelAudioProcessor processor;
    kandrel::test::ProcessorSessionHost host (processor, { file });
    host.prepare (44100.0, 1024);
    host.loadModule (0, 0);
    host.setParameter (processor.getParameters().indexOf (processor.valueTreeState.getParameter (ParameterIds::moduleOnOff (0))), 1.0f);

    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);

    for (int block = 0; block < 6; ++block)
    {
        juce::MidiBuffer input, output;

        if (block == 0)
            input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 10);
        else if (block == 4)
            input.addEvent (juce::MidiMessage::noteOff (1, 60), 100);

        position.setPpqPosition (block * 2.0);
        host.processBlock (1024, position, false, input, output);
    }

    return 0;
}
