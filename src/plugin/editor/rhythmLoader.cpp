#include "plugin/editor/rhythmLoader.h"

#include "plugin/editor/Palette.h"

rhythmLoader::rhythmLoader()
    : juce::Button (juce::String())
{
    label.setText ("<empty>", juce::dontSendNotification);
    label.setFont (juce::Font (16.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, Palette::lightRose);
    label.setColour (juce::Label::textWhenEditingColourId, Palette::lightRose);
    label.setInterceptsMouseClicks (false, false);
    label.setBounds (0, 0, 201, 40);
    addAndMakeVisible (label);
}

rhythmLoader::~rhythmLoader() = default;

void rhythmLoader::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (Palette::mauve);
    g.fillRoundedRectangle (0.0f, 0.0f, 201.0f, 40.0f, 10.0f);
    g.setColour (Palette::roseBrown);
    g.fillRoundedRectangle (2.0f, 2.0f, 197.0f, 36.0f, 10.0f);

    label.setBounds (0, 0, 201, 40);
}

void rhythmLoader::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
    {
        juce::Button::mouseDown (e);
        return;
    }

    if (onMenuRequest)
        onMenuRequest();
}

void rhythmLoader::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Button::mouseUp (e);
}
