// A long seeded session over the built bundle, loaded through VST3 as a host loads it:
// the same kinds of blocks as the session fuzzer, with the example modules, checking
// every block's output and that the process does not grow once warmed up.
//
//   kandrel_soak [--blocks N] [--seed S] [--plugin BUNDLE]

#include "PluginHost.h"
#include "render/ProjectState.h"
#include "support/SessionScript.h"

#include <chrono>
#include <cstdio>
#include <random>

#if JUCE_LINUX
    #include <unistd.h>
#endif

namespace
{
/** Resident memory in bytes, or -1 where the system does not tell. */
juce::int64 residentBytes()
{
#if JUCE_LINUX
    juce::int64 pages = 0, resident = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%lld %lld", &pages, &resident) != 2)
            resident = -1;

        std::fclose (statm);
        return resident < 0 ? -1 : resident * (juce::int64) sysconf (_SC_PAGESIZE);
    }
#endif
    return -1;
}

class Vst3SessionHost final : public kandrel::test::SessionHost
{
public:
    Vst3SessionHost (PluginHost& h, juce::Array<juce::File> files)
        : host (h)
        , parameters (h.getPluginParameters())
        , moduleFiles (std::move (files))
    {
    }

    void prepare (double sampleRate, int maximumBlockSize) override { host.prepare (sampleRate, maximumBlockSize); }

    int getNumParameters() const override { return parameters.size(); }

    void setParameter (int index, float normalisedValue) override
    {
        host.setParameter (parameters[index]->getName (256), normalisedValue);
    }

    int getNumModuleFiles() const override { return moduleFiles.size(); }

    void loadModule (int moduleIndex, int fileIndex) override
    {
        // As a host restores a project in which the file was loaded into that module.
        if (auto state = ProjectState::fromPluginState (host.getComponentState()))
            if (state->loadModule (moduleIndex, moduleFiles[fileIndex]).wasOk())
                host.setComponentState (state->toBlock());
    }

    void processBlock (int numSamples,
                       const std::optional<juce::AudioPlayHead::PositionInfo>& position,
                       bool bypassed,
                       const juce::MidiBuffer& input,
                       juce::MidiBuffer& output) override
    {
        if (position.has_value())
            host.getPlayHead().setPosition (*position);
        else
            host.getPlayHead().setNoPosition();

        host.processBlock (numSamples, input, output, bypassed);
    }

private:
    PluginHost& host;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::Array<juce::File> moduleFiles;
};

struct Options
{
    juce::int64 blocks = 1000000;
    unsigned seed = 1;
    juce::File bundle { KANDREL_BUNDLE_PATH };
};

bool parse (const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto hasValue = i + 1 < args.size();

        if (args[i] == "--blocks" && hasValue)
            options.blocks = args[++i].getLargeIntValue();
        else if (args[i] == "--seed" && hasValue)
            options.seed = (unsigned) args[++i].getLargeIntValue();
        else if (args[i] == "--plugin" && hasValue)
            options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else
            return false;
    }

    return options.blocks > 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    Options options;

    if (! parse (juce::StringArray (argv + 1, argc - 1), options))
    {
        std::fprintf (stderr, "usage: kandrel_soak [--blocks N] [--seed S] [--plugin BUNDLE]\n");
        return 2;
    }

    juce::String error;
    auto host = PluginHost::load (options.bundle, error);

    if (host == nullptr)
    {
        std::fprintf (stderr, "kandrel_soak: %s\n", error.toRawUTF8());
        return 1;
    }

    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules"),
                                                            false,
                                                            "*.kandrelk;*.kandrelm"))
        files.add (entry.getFile());
    files.sort();

    Vst3SessionHost sessionHost (*host, files);
    std::mt19937 random (options.seed);
    std::vector<std::uint8_t> bytes (4096);

    const auto warmUpBlocks = juce::jmin ((juce::int64) 20000, options.blocks / 10);
    juce::int64 blocks = 0, sessions = 0, warmResident = -1, largestResident = -1;
    const auto started = std::chrono::steady_clock::now();

    while (blocks < options.blocks)
    {
        for (auto& b : bytes)
            b = (std::uint8_t) random();

        kandrel::test::ByteReader reader (bytes.data(), bytes.size());
        kandrel::test::MidiStreamChecker checker;
        kandrel::test::SessionScript::Options sessionOptions;
        sessionOptions.maxBlocks = 256;
        sessionOptions.allowNoPosition = false;
        sessionOptions.wellFormedMidiOnly = true;

        const auto problem = kandrel::test::SessionScript::play (reader, sessionHost, checker, sessionOptions);

        if (problem.isNotEmpty())
        {
            std::fprintf (stderr, "kandrel_soak: seed %u, session %lld: %s\n", options.seed, (long long) sessions, problem.toRawUTF8());
            return 1;
        }

        const auto before = blocks;
        blocks += checker.getBlocksChecked();
        ++sessions;

        if (before < warmUpBlocks && blocks >= warmUpBlocks)
            warmResident = residentBytes();
        else if (blocks >= warmUpBlocks)
            largestResident = juce::jmax (largestResident, residentBytes());
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    const auto growth = warmResident >= 0 && largestResident >= 0 ? largestResident - warmResident : 0;

    std::printf ("bundle: %s\n", options.bundle.getFullPathName().toRawUTF8());
    std::printf ("seed %u: %lld blocks in %lld sessions, %.1f s, %.0f blocks per second\n",
                 options.seed,
                 (long long) blocks,
                 (long long) sessions,
                 seconds,
                 (double) blocks / seconds);
    std::printf ("resident memory after %lld warm-up blocks: %.2f MiB; largest after: %.2f MiB; growth %.3f MiB\n",
                 (long long) warmUpBlocks,
                 (double) warmResident / 1048576.0,
                 (double) largestResident / 1048576.0,
                 (double) growth / 1048576.0);

    if (growth > 1024 * 1024)
    {
        std::fprintf (stderr, "kandrel_soak: resident memory grew by more than 1 MiB after warm-up\n");
        return 1;
    }

    std::printf ("no violations\n");
    return 0;
}
