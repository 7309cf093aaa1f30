#include "plugin/editor/kandrelModule.h"

#include "plugin/ParameterIds.h"
#include "plugin/editor/Palette.h"

kandrelModule::kandrelModule (juce::AudioProcessorValueTreeState& state, juce::Button::Listener& loadListener, int index)
    : moduleIndex (index)
    , noteButton (state, index)
    , onOffButton (state)
    , keyboard (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    const juce::String suffix (index);

    loadButton.addListener (&loadListener);

    addAndMakeVisible (releaseKnob);
    releaseKnob.setLookAndFeel (&releaseLook);
    releaseKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    releaseKnob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    addAndMakeVisible (noteButton);
    addAndMakeVisible (onOffButton);
    addAndMakeVisible (loadButton);

    releaseParameter = state.getParameter (ParameterIds::moduleRelease (index));
    jassert (releaseParameter != nullptr);
    const auto& releaseRange = releaseParameter->getNormalisableRange();
    releaseKnob.setRange (releaseRange.start, releaseRange.end, 0.0);
    releaseKnob.onValueChange = [this]
    {
        writeParameter (*releaseParameter, releaseParameter->convertTo0to1 ((float) releaseKnob.getValue()));
    };
    releaseKnob.setSkewFactor (0.3, false);
    releaseKnob.setValue (releaseParameter->convertFrom0to1 (releaseParameter->getValue()), juce::dontSendNotification);

    addChildComponent (keyboard);

    keyboardState.addListener (&noteButton);
    noteButton.addListener (this);

    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, Palette::paleRose);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, Palette::lightRose);
    keyboard.setColour (juce::KeyboardComponentBase::upDownButtonArrowColourId, Palette::lightRose);

    loadButton.setName (suffix);

    onOffParameter = state.getParameter (ParameterIds::moduleOnOff (index));
    jassert (onOffParameter != nullptr);
    onOffButton.setToggleState (onOffParameter->getValue() != 0.0f, juce::dontSendNotification);
    onOffButton.onClick = [this]
    {
        writeParameter (*onOffParameter, onOffButton.getToggleState() ? 1.0f : 0.0f);
    };
}

kandrelModule::~kandrelModule()
{
    keyboardState.removeListener (&noteButton);
    noteButton.removeListener (this);
    releaseKnob.setLookAndFeel (nullptr);
}

void kandrelModule::writeParameter (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    parameter.setValue (normalisedValue);
    parameter.sendValueChangedMessageToListeners (normalisedValue);
}

void kandrelModule::paint (juce::Graphics&) {}

void kandrelModule::resized()
{
    onOffButton.setBounds (0, 0, 48, 48);
    noteButton.setBounds (49, 3, 42, 42);
    loadButton.setBounds (109, 4, 201, 40);
    keyboard.setBounds (loadButton.getBounds());
    releaseKnob.setBounds (312, 8, 47, 36);
}

void kandrelModule::buttonClicked (juce::Button*)
{
    // A drag across the keyboard lets go of every key it leaves, and each release clicks
    // the note selector. While the mouse still holds a key the keyboard stays up, so that
    // it hides once, when the last key is let go, whatever the number of keys passed.
    if (keyboard.isVisible() && isAnyKeyDown())
        return;

    keyboard.setVisible (! keyboard.isVisible());
}

bool kandrelModule::isAnyKeyDown() const
{
    for (int note = 0; note < 128; ++note)
        if (keyboardState.isNoteOnForChannels (0xffff, note))
            return true;

    return false;
}
