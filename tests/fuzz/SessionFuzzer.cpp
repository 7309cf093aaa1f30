// A whole host session decoded from the input: prepares, blocks with every kind of
// transport change, MIDI, parameters and module loads. Aborts on anything a host could
// not take: events outside their block or out of order, more than a VST3 host passes on,
// or a note left sounding after the transport stops.

#include "ProcessorSessionHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace
{
juce::Array<juce::File> moduleFiles()
{
    juce::Array<juce::File> files;

    for (const auto* folder : { KANDREL_EXAMPLES_DIR "/modules", KANDREL_TEST_DATA_DIR })
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (folder), false, "*.kandrelk;*.kandrelm"))
            files.add (entry.getFile());

    files.sort();
    return files;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Kept for the whole run: the fuzzer ends the process without unwinding.
    new juce::ScopedJuceInitialiser_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static const auto files = moduleFiles();

    KandrelAudioProcessor processor;
    kandrel::test::ProcessorSessionHost host (processor, files);
    kandrel::test::MidiStreamChecker checker;
    kandrel::test::ByteReader reader (data, size);

    const auto problem = kandrel::test::SessionScript::play (reader, host, checker, {});

    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "session check failed: %s\n", problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
