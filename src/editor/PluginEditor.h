#pragma once

#include "processor/PluginProcessor.h"

//==============================================================================
/** The plug-in's window: a fixed 515 x 319 area. */
class KandrelAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit KandrelAudioProcessorEditor (KandrelAudioProcessor&);
    ~KandrelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    KandrelAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KandrelAudioProcessorEditor)
};
