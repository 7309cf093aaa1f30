#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/guiBounds.h"
#include "processor/PluginProcessor.h"

#include <atomic>

//==============================================================================
/** The plug-in's window: a fixed 515 x 319 area filled by the content component.

    Its own paint draws nothing; it picks up the processor's signal that a project
    restore or a module file load changed the state, and refreshes every control.
*/
class KandrelAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit KandrelAudioProcessorEditor (KandrelAudioProcessor&);
    ~KandrelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    KandrelAudioProcessor& audioProcessor;
    guiBounds gui;
    std::atomic<float>* loadSaveStateValue = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KandrelAudioProcessorEditor)
};
