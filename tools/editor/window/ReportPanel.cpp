#include "window/ReportPanel.h"

#include "authoring/PictureColours.h"

namespace
{
constexpr int titleHeight = 28;
constexpr float bodyFontHeight = 14.0f;
} // namespace

ReportPanel::ReportPanel()
{
    body.setMultiLine (true, true);
    body.setReadOnly (true);
    body.setScrollbarsShown (true);
    body.setCaretVisible (false);
    body.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), bodyFontHeight, juce::Font::plain));
    addAndMakeVisible (body);

    closeButton.setTooltip ("Closes this panel (Escape)");
    closeButton.onClick = [this]
    { close(); };
    addAndMakeVisible (closeButton);
    setWantsKeyboardFocus (true);
}

void ReportPanel::show (const juce::String& newTitle, const juce::String& text)
{
    title = newTitle;
    body.setText (text, false);
    body.setCaretPosition (0);
    setVisible (true);
    toFront (false);
    repaint();
}

void ReportPanel::close()
{
    setVisible (false);

    if (onClose)
        onClose();
}

void ReportPanel::paint (juce::Graphics& g)
{
    g.fillAll (PictureColours::background);
    g.setColour (PictureColours::barLine);
    g.drawRect (getLocalBounds());
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (title, getLocalBounds().removeFromTop (titleHeight).reduced (8, 0).withTrimmedRight (80), juce::Justification::centredLeft, true);
}

void ReportPanel::resized()
{
    auto area = getLocalBounds().reduced (1);
    auto top = area.removeFromTop (titleHeight);
    closeButton.setBounds (top.removeFromRight (76).reduced (4, 3));
    body.setBounds (area.reduced (6, 0).withTrimmedBottom (6));
}

bool ReportPanel::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;

    close();
    return true;
}
