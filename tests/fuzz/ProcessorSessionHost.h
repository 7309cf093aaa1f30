#pragma once

#include "plugin/PluginProcessor.h"
#include "support/SessionScript.h"

namespace kandrel::test
{
/** Plays fuzz sessions on the processor itself, as a host would drive it. */
class ProcessorSessionHost final : public SessionHost
{
public:
    ProcessorSessionHost (KandrelAudioProcessor& p, juce::Array<juce::File> files)
        : processor (p)
        , moduleFiles (std::move (files))
    {
        processor.setPlayHead (&playHead);
    }

    ~ProcessorSessionHost() override { processor.setPlayHead (nullptr); }

    void prepare (double sampleRate, int maximumBlockSize) override
    {
        processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor.prepareToPlay (sampleRate, maximumBlockSize);
        audio.setSize (2, maximumBlockSize);
    }

    int getNumParameters() const override { return processor.getParameters().size(); }

    void setParameter (int index, float normalisedValue) override
    {
        processor.getParameters()[index]->setValueNotifyingHost (normalisedValue);
    }

    int getNumModuleFiles() const override { return moduleFiles.size(); }

    void loadModule (int moduleIndex, int fileIndex) override
    {
        processor.loadModuleFile (moduleIndex, moduleFiles[fileIndex]);
    }

    void processBlock (int numSamples,
                       const std::optional<juce::AudioPlayHead::PositionInfo>& position,
                       bool bypassed,
                       const juce::MidiBuffer& input,
                       juce::MidiBuffer& output) override
    {
        playHead.position = position;
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), numSamples);
        output = input;

        if (bypassed)
            processor.processBlockBypassed (block, output);
        else
            processor.processBlock (block, output);
    }

private:
    struct PlayHead final : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! position.has_value())
                return {};
            return *position;
        }

        std::optional<PositionInfo> position;
    };

    KandrelAudioProcessor& processor;
    juce::Array<juce::File> moduleFiles;
    PlayHead playHead;
    juce::AudioBuffer<float> audio;
};
} // namespace kandrel::test
