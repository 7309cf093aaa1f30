#include "editor/PluginEditor.h"

KandrelAudioProcessorEditor::KandrelAudioProcessorEditor (KandrelAudioProcessor& p)
    : juce::AudioProcessorEditor (&p)
    , audioProcessor (p)
{
    setSize (515, 319);
}

KandrelAudioProcessorEditor::~KandrelAudioProcessorEditor() = default;

void KandrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffda8497));
}

void KandrelAudioProcessorEditor::resized() {}
