// The block step's cost through the built VST3 bundle, loaded and driven as a host does:
// the idle, typical and dense cases of kandrel_benchmarks at the same block sizes. The time
// is the CPU time of the plug-in's process() call, so the VST3 wrapper's work on both sides
// counts; the test host's own conversions of the events before and after it are a host's
// work, not the plug-in's (JUCE's conversion back into a MidiBuffer adds each event with a
// search from the buffer's start). The same closing table gives the CPU time per block,
// its share of the block's real-time budget and the events per block.

#include "BenchmarkPatterns.h"
#include "PluginHost.h"
#include "TableReporter.h"
#include "plugin/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>

namespace kandrel::bench
{
namespace
{
constexpr double sampleRate = 48000.0;

/** What a case sets up: modules, parameter values (as the state holds them) and the keys
    held from the first block on. */
struct Setup
{
    std::vector<juce::ValueTree> modules;
    std::map<juce::String, float> parameters;
    std::vector<int> notes;
};

/** The plug-in's state block with these modules and parameter values, as a project that
    holds them restores it. */
juce::MemoryBlock projectState (juce::MemoryBlock state, const Setup& setup)
{
    for (size_t i = 0; i < setup.modules.size(); ++i)
        state = test::withModule (state, (int) i, setup.modules[i], "module");

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    jassert (xml != nullptr);

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (const auto found = setup.parameters.find (param->getStringAttribute ("id")); found != setup.parameters.end())
            param->setAttribute ("value", found->second);

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

void playBlocks (benchmark::State& state, const Setup& setup)
{
    const auto blockSize = (int) state.range (0);
    juce::String error;
    auto host = PluginHost::load (juce::File (KANDREL_BUNDLE_PATH), error);

    if (host == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    host->setComponentState (projectState (host->getComponentState(), setup));
    host->prepare (sampleRate, blockSize);

    juce::MidiBuffer in, out;
    in.ensureSize (4096);
    out.ensureSize (1 << 16);

    // The keys spread over the first samples, as kandrel_benchmarks presses them.
    for (size_t i = 0; i < setup.notes.size(); ++i)
        in.addEvent (juce::MidiMessage::noteOn (1, setup.notes[i], (juce::uint8) 100), (int) (i % 16) * 3 % blockSize);

    TestPlayHead::Transport transport;
    transport.playing = true;
    const auto quarters = transport.bpm / 60.0 / sampleRate * blockSize;

    const auto play = [&]
    {
        host->getPlayHead().setTransport (transport);
        host->processBlock (blockSize, in, out);
        in.clear();
        transport.ppqPosition += quarters;
        transport.timeInSamples += blockSize;
        return out.getNumEvents();
    };

    // A quarter of a bar at 120 bpm before timing starts, so that every voice is playing.
    for (int i = 0; i < std::max (4, 24000 / blockSize); ++i)
        play();

    long events = 0;
    double cpuSeconds = 0.0;

    // The time a block takes is the thread's CPU time in the plug-in's call alone.
    for (auto _ : state)
    {
        events += play();
        cpuSeconds += host->getLastProcessCpuSeconds();
        state.SetIterationTime (host->getLastProcessCpuSeconds());
    }

    state.counters["events/block"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    state.counters["budget%"] = 100.0 * cpuSeconds / ((double) state.iterations() * (blockSize / sampleRate));
}

void registerBlockCase (const char* name, const Setup& setup)
{
    atEveryBlockSize (benchmark::RegisterBenchmark (name, [setup] (benchmark::State& state)
                                                    { playBlocks (state, setup); }))
        ->UseManualTime();
}

void registerBenchmarks()
{
    registerBlockCase ("idle", {});
    registerBlockCase ("typical", { { fourLayersOfEight() }, { { ParameterIds::moduleOnOff (0), 1.0f } }, { 48, 55, 60, 64 } });

    // Four modules, each with 16 voices busy on all 32 x 32 beats; the notes go round the
    // modules in turn.
    const auto dense = chainedRhythms (32, true);
    registerBlockCase ("dense", { { dense, dense, dense, dense }, { { ParameterIds::moduleOnOff (0), 1.0f }, { ParameterIds::moduleOnOff (1), 1.0f }, { ParameterIds::moduleOnOff (2), 1.0f }, { ParameterIds::moduleOnOff (3), 1.0f }, { ParameterIds::modeSelect, 2.0f } }, notesFrom (30, 64) });
}
} // namespace
} // namespace kandrel::bench

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    return kandrel::bench::TableReporter::runAll (argc, argv, kandrel::bench::sampleRate, kandrel::bench::registerBenchmarks);
}
