#include "window/StatusLine.h"

#include "authoring/PictureColours.h"

namespace
{
constexpr int showAllWidth = 76;
} // namespace

StatusLine::StatusLine()
{
    addChildComponent (showAllButton);
    showAllButton.setWantsKeyboardFocus (false);
    showAllButton.setTooltip ("Shows the whole message in a panel");
    showAllButton.onClick = [this]
    {
        if (onShowAll)
            onShowAll (message);
    };
}

void StatusLine::setMessage (const juce::String& text)
{
    if (text == message)
        return;

    message = text;
    resized();
    repaint();
}

juce::TextLayout StatusLine::makeLayout (int width) const
{
    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::byWord);
    text.setJustification (juce::Justification::topLeft);
    text.append (message, juce::Font (fontHeight), PictureColours::barLine);
    juce::TextLayout layout;
    layout.createLayout (text, (float) juce::jmax (1, width));
    return layout;
}

int StatusLine::linesNeeded (int width) const
{
    return message.isEmpty() ? 0 : makeLayout (width).getNumLines();
}

bool StatusLine::needsMoreRoom() const
{
    return linesNeeded (getWidth()) > maxLines;
}

juce::Rectangle<int> StatusLine::getTextArea() const
{
    auto area = getLocalBounds().reduced (4, 3);
    return needsMoreRoom() ? area.withTrimmedRight (showAllWidth + 6) : area;
}

void StatusLine::resized()
{
    const auto more = needsMoreRoom();
    showAllButton.setVisible (more);
    showAllButton.setBounds (getLocalBounds().removeFromRight (showAllWidth).withSizeKeepingCentre (showAllWidth, 24));
}

void StatusLine::paint (juce::Graphics& g)
{
    const auto area = getTextArea();
    const auto layout = makeLayout (area.getWidth());

    // One line sits in the middle; two fill the line from the top; more are clipped to two.
    const auto used = juce::jmin ((float) area.getHeight(), layout.getHeight());
    g.reduceClipRegion (area);
    layout.draw (g, area.toFloat().withSizeKeepingCentre ((float) area.getWidth(), used).withHeight (layout.getHeight()));
}
