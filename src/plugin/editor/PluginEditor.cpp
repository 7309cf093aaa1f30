#include "plugin/editor/PluginEditor.h"

#include "plugin/ParameterIds.h"

KandrelAudioProcessorEditor::KandrelAudioProcessorEditor (KandrelAudioProcessor& p)
    : juce::AudioProcessorEditor (&p)
    , audioProcessor (p)
    , gui (p.valueTreeState, p)
    , parameterChanges (p, [this]
                        { gui.updateControls(); })
{
    setSize (515, 319);
    addAndMakeVisible (gui);
    loadSaveStateValue = p.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState);
    gui.updateGui (audioProcessor.getPresetNames());

    // A restore on the host's thread or a parameter moved on the audio thread cannot post
    // a message from there; this picks them up within a frame or two.
    startTimerHz (30);
}

KandrelAudioProcessorEditor::~KandrelAudioProcessorEditor()
{
    stopTimer();
}

// Every repaint of the window runs this first, so a paint that comes after the processor
// raised its flag, from whichever thread, shows the new state without waiting for the
// timer. The content component must stay non-opaque: JUCE skips the paint of a component
// that an opaque child covers completely.
void KandrelAudioProcessorEditor::paint (juce::Graphics&)
{
    refreshIfSignalled();
}

void KandrelAudioProcessorEditor::timerCallback()
{
    refreshIfSignalled();
    parameterChanges.deliverPending();
}

void KandrelAudioProcessorEditor::refreshIfSignalled()
{
    if (loadSaveStateValue == nullptr || loadSaveStateValue->load() == 0.0f)
        return;

    loadSaveStateValue->store (0.0f);
    gui.updateGui (audioProcessor.getPresetNames());
    repaint();
}

void KandrelAudioProcessorEditor::resized()
{
    gui.setBounds (0, 0, getWidth(), getHeight());
}
