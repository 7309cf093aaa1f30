#include "plugin/editor/noteSelector.h"

#include "plugin/ParameterIds.h"
#include "plugin/editor/Palette.h"

noteSelector::noteSelector (juce::AudioProcessorValueTreeState& state, int index)
    : juce::Button (juce::String())
    , moduleIndex (index)
    , noteParameter (state.getParameter (ParameterIds::moduleNoteNumber (index)))
{
    jassert (noteParameter != nullptr);

    label.setFont (juce::Font (20.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, Palette::lightRose);
    label.setColour (juce::Label::textWhenEditingColourId, Palette::lightRose);
    label.setInterceptsMouseClicks (false, false);
    label.setBounds (0, 0, 42, 42);
    addAndMakeVisible (label);

    showCurrentNote();
}

noteSelector::~noteSelector() = default;

juce::String noteSelector::noteName (int noteNumber)
{
    return juce::MidiMessage::getMidiNoteName (noteNumber, true, true, 3);
}

void noteSelector::showCurrentNote()
{
    const auto note = noteParameter->convertFrom0to1 (noteParameter->getValue());
    label.setText (noteName ((int) note), juce::dontSendNotification);
}

void noteSelector::paintButton (juce::Graphics& g, bool, bool)
{
    constexpr float cornerSize = 8.55f;

    juce::Path shadow;
    shadow.addRoundedRectangle (1.0f, 1.0f, 41.0f, 41.0f, cornerSize);
    g.setColour (juce::Colours::black);
    g.setOpacity (0.25f);
    g.fillPath (shadow);

    juce::Path face;
    face.addRoundedRectangle (0.0f, 0.0f, 41.0f, 41.0f, cornerSize);
    g.setColour (Palette::mauve);
    g.setOpacity (1.0f);
    g.fillPath (face);

    label.setBounds (0, 0, 42, 42);
}

void noteSelector::handleNoteOn (juce::MidiKeyboardState*, int, int, float) {}

void noteSelector::handleNoteOff (juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    // The click arrives asynchronously, after the key has been let go, and makes the
    // panel hide its keyboard.
    triggerClick();

    noteParameter->setValueNotifyingHost (noteParameter->getValueForText (juce::String (midiNoteNumber)));

    // Read back rather than shown as released: the range clamps key 0 to note 1.
    const auto stored = noteParameter->getCurrentValueAsText().getFloatValue();
    label.setText (noteName ((int) stored), juce::dontSendNotification);
}
