#include "editor/PluginEditor.h"

#include "processor/ParameterIds.h"

KandrelAudioProcessorEditor::KandrelAudioProcessorEditor (KandrelAudioProcessor& p)
    : juce::AudioProcessorEditor (&p)
    , audioProcessor (p)
    , gui (p.valueTreeState, p)
{
    setSize (515, 319);
    addAndMakeVisible (gui);
    loadSaveStateValue = p.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState);
    gui.updateGui (audioProcessor.getPresetNames());
}

KandrelAudioProcessorEditor::~KandrelAudioProcessorEditor() = default;

// Every repaint of the window runs this first, so the refresh is picked up at the
// next paint after the processor raised its flag, from whichever thread it did so.
// The content component must stay non-opaque: JUCE skips the paint of a component
// that an opaque child covers completely.
void KandrelAudioProcessorEditor::paint (juce::Graphics&)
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
