#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/editor/ParameterChangeWatcher.h"
#include "plugin/editor/guiBounds.h"
#include "plugin/PluginProcessor.h"

#include <atomic>

//==============================================================================
/** The plug-in's window: a fixed 515 x 319 area filled by the content component.

    Its own paint draws nothing; it picks up the processor's signal that a project
    restore or a module file load changed the state, and refreshes every control. The
    signal is also looked for 30 times a second, so that a restore shows without
    waiting for a repaint, and every parameter change, whoever makes it, moves its control.
*/
class KandrelAudioProcessorEditor final : public juce::AudioProcessorEditor, private juce::Timer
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
    void timerCallback() override;

    /** Takes the processor's signal, if raised, and shows the state and names it left. */
    void refreshIfSignalled();

    ParameterChangeWatcher parameterChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KandrelAudioProcessorEditor)
};
