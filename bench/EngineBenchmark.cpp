#include "engine/Sequencer.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <unordered_map>

namespace
{
/** All 32 rhythms of 32 beats switched on, chained over two bars, half-step notes. */
std::unordered_map<juce::String, float> densePattern()
{
    std::unordered_map<juce::String, float> s { { "fileType", 0.0f } };

    for (int r = 0; r < 32; ++r)
    {
        const juce::String index (r);
        s["moduleTurnedOn" + index] = 1.0f;
        s["numberOfBeats" + index] = 32.0f;
        s["numberOfBars" + index] = 1.0f / 16.0f;
        s["selectionOfBeats" + index] = 32.0f;

        for (int b = 1; b <= 32; ++b)
        {
            const auto suffix = index + "B" + juce::String (b);
            s["BeatOnOffR" + suffix] = 1.0f;
            s["VelocityR" + suffix] = 0.8f;
            s["noteLengthR" + suffix] = 0.5f;
            s["SustainR" + suffix] = b % 8 == 0 ? 1.0f : 0.0f;
        }
    }

    return s;
}

/** Renders blocks with four loaded modules whose 16 voices are all playing. */
void renderDenseBlocks (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    constexpr double rate = 48000.0;

    juce::ScopedJuceInitialiser_GUI juce;
    KandrelAudioProcessor processor;
    auto& parameters = processor.valueTreeState;
    Sequencer sequencer (ParameterIds::bindEngine (parameters));
    auto pattern = densePattern();
    sequencer.sampleRate = rate;

    for (int i = 0; i < 4; ++i)
    {
        sequencer.replaceModuleState (pattern, i);
        parameters.getRawParameterValue ("moduleOnOff" + juce::String (i))->store (1.0f);

        for (auto& voice : sequencer.modules[(size_t) i]->voices)
            voice->prepare (rate);

        for (int note = 0; note < 16; ++note)
        {
            auto on = juce::MidiMessage::noteOn (1, 30 + i * 16 + note, (juce::uint8) 100);
            on.setTimeStamp (note * 3);
            sequencer.modules[(size_t) i]->addMessage (on);
        }
    }

    juce::MidiBuffer output;
    output.ensureSize (1 << 20);
    juce::AudioPlayHead::CurrentPositionInfo position;
    position.isPlaying = true;
    double ppq = 0.0;
    long events = 0;

    for (auto _ : state)
    {
        output.clear();
        position.ppqPosition = ppq;

        for (auto& module : sequencer.modules)
            module->renderBlock (output, position, blockSize);

        events += output.getNumEvents();
        ppq += 2.0 / rate * blockSize;
        benchmark::DoNotOptimize (output.data.begin());
    }

    state.counters["events/block"] = benchmark::Counter ((double) events / (double) state.iterations());
    state.counters["realtime x"] = benchmark::Counter ((double) blockSize / rate * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (renderDenseBlocks)->Arg (64)->Arg (512)->Arg (2048)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
