#include "window/StatusLine.h"

#include "authoring/PictureColours.h"

#include <cmath>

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

    // One line sits in the middle, two fill the line from the top; of more, the first two
    // show whole, and "Show all" the rest.
    auto used = layout.getHeight();

    if (layout.getNumLines() > maxLines)
    {
        const auto& last = layout.getLine (maxLines - 1);
        used = last.lineOrigin.y + last.descent;
    }

    const auto top = (float) area.getY() + juce::jmax (0.0f, ((float) area.getHeight() - used) / 2.0f);
    g.reduceClipRegion (area.withTop (juce::roundToInt (top)).withHeight (juce::roundToInt (std::ceil (used)) + 1));
    layout.draw (g, juce::Rectangle<float> ((float) area.getX(), top, (float) area.getWidth(), layout.getHeight()));
}
