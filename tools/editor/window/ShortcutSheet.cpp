#include "window/ShortcutSheet.h"

#include "authoring/PictureColours.h"
#include "patterneditor/StepGrid.h"
#include "window/EditorShortcuts.h"

#include <cmath>

namespace
{
constexpr int titleHeight = 34, lineHeight = 19, headingHeight = 26, padding = 14, columnGap = 24, labelGap = 16;
constexpr float fontHeight = 14.0f;

juce::Font textFont() { return juce::Font (fontHeight); }
juce::Font labelFont() { return juce::Font (fontHeight, juce::Font::bold); }
juce::Font headingFont() { return juce::Font (fontHeight + 1.0f, juce::Font::bold); }

int widest (const juce::Font& font, const juce::StringArray& texts)
{
    auto width = 0.0f;

    for (const auto& text : texts)
        width = juce::jmax (width, font.getStringWidthFloat (text));

    return (int) std::ceil (width) + 2;
}

/** The columns as wide as their longest line, so that none is cut short. */
ShortcutSheet::Columns measureColumns()
{
    juce::StringArray labels, texts;

    for (const auto& key : EditorShortcuts::getKeys())
    {
        labels.add (key.describe());
        texts.add (key.what);
    }

    for (const auto& gesture : EditorShortcuts::getGestures())
    {
        labels.add (gesture.action);
        texts.add (gesture.what);
    }

    return { widest (labelFont(), labels) + labelGap,
             widest (textFont(), texts),
             juce::jmax (widest (textFont(), StepGrid::getKeyHelp()), widest (headingFont(), { ShortcutSheet::gridHeading })) };
}

const ShortcutSheet::Columns& columns()
{
    static const auto measured = measureColumns();
    return measured;
}

int windowWidth() { return columns().label + columns().text; }

int tableHeight (size_t lines) { return headingHeight + (int) lines * lineHeight; }
int windowKeysHeight() { return tableHeight (EditorShortcuts::getKeys().size()); }
int windowColumnHeight() { return windowKeysHeight() + padding + tableHeight (EditorShortcuts::getGestures().size()); }
int gridHeight() { return tableHeight ((size_t) StepGrid::getKeyHelp().size()); }

/** The card at full size: the window's keys and gestures beside the grid's where that fits
    the window, else above them. */
juce::Rectangle<int> naturalCard (juce::Rectangle<int> window, bool& sideBySide)
{
    const auto gridWidth = columns().grid;
    sideBySide = window.getWidth() >= windowWidth() + gridWidth + columnGap + 2 * padding + 16;
    const auto width = (sideBySide ? windowWidth() + gridWidth + columnGap : juce::jmax (windowWidth(), gridWidth)) + 2 * padding;
    const auto height = titleHeight + (sideBySide ? juce::jmax (windowColumnHeight(), gridHeight()) : windowColumnHeight() + padding + gridHeight()) + padding;
    return { width, height };
}

/** The card drawn smaller, never larger, so that all of it fits the window. */
float scaleToFit (juce::Rectangle<int> window, juce::Rectangle<int> card)
{
    return juce::jmin (1.0f, (float) (window.getWidth() - 16) / (float) card.getWidth(), (float) (window.getHeight() - 16) / (float) card.getHeight());
}
} // namespace

const char* const ShortcutSheet::gridHeading = "The grid (its keys while it has the keyboard, drawn framed)";

ShortcutSheet::Columns ShortcutSheet::getColumns()
{
    return columns();
}

ShortcutSheet::ShortcutSheet()
{
    closeButton.setTooltip ("Closes the sheet (Escape, F1 or ?)");
    closeButton.onClick = [this]
    { close(); };
    addAndMakeVisible (closeButton);
    setWantsKeyboardFocus (true);
}

void ShortcutSheet::open()
{
    setVisible (true);
    toFront (false);
    grabKeyboardFocus();
}

void ShortcutSheet::close()
{
    setVisible (false);

    if (onClose)
        onClose();
}

juce::Rectangle<int> ShortcutSheet::getCardBounds() const
{
    bool sideBySide = false;
    const auto card = naturalCard (getLocalBounds(), sideBySide);
    const auto scale = scaleToFit (getLocalBounds(), card);
    return getLocalBounds().withSizeKeepingCentre (juce::roundToInt ((float) card.getWidth() * scale), juce::roundToInt ((float) card.getHeight() * scale));
}

void ShortcutSheet::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.35f));

    bool sideBySide = false;
    const auto card = naturalCard (getLocalBounds(), sideBySide);
    const auto shown = getCardBounds();
    g.addTransform (juce::AffineTransform::scale (scaleToFit (getLocalBounds(), card)).translated (shown.getPosition()));

    g.setColour (PictureColours::background);
    g.fillRoundedRectangle (card.toFloat(), 6.0f);
    g.setColour (PictureColours::barLine);
    g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 6.0f, 1.0f);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText ("Keys and mouse", card.withHeight (titleHeight).reduced (padding, 0), juce::Justification::centredLeft, false);

    const auto heading = [&g] (juce::Rectangle<int>& column, const juce::String& text)
    {
        g.setColour (PictureColours::barLine);
        g.setFont (headingFont());
        g.drawText (text, column.removeFromTop (headingHeight), juce::Justification::centredLeft, false);
    };
    const auto line = [&g] (juce::Rectangle<int>& column, const juce::String& label, const juce::String& text)
    {
        auto row = column.removeFromTop (lineHeight);
        g.setFont (labelFont());
        g.drawText (label, row.removeFromLeft (columns().label), juce::Justification::centredLeft, true);
        g.setFont (textFont());
        g.drawText (text, row, juce::Justification::centredLeft, true);
    };

    const auto area = card.withTrimmedTop (titleHeight).reduced (padding, 0);
    auto window = area.withWidth (windowWidth());
    auto grid = sideBySide ? area.withTrimmedLeft (windowWidth() + columnGap) : area.withTrimmedTop (windowColumnHeight() + padding);

    heading (window, "The window's keys");

    for (const auto& key : EditorShortcuts::getKeys())
        line (window, key.describe(), key.what);

    window.removeFromTop (padding);
    heading (window, "The window's mouse");

    for (const auto& gesture : EditorShortcuts::getGestures())
        line (window, gesture.action, gesture.what);

    // The grid's own lines, as it writes them: "keys: what they do".
    heading (grid, gridHeading);
    g.setFont (textFont());

    for (const auto& help : StepGrid::getKeyHelp())
        g.drawText (help, grid.removeFromTop (lineHeight), juce::Justification::centredLeft, true);
}

void ShortcutSheet::resized()
{
    const auto card = getCardBounds();
    closeButton.setBounds (card.getRight() - padding - 70, card.getY() + 6, 70, 24);
}

bool ShortcutSheet::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey || EditorShortcuts::find (key) == EditorShortcuts::Command::showShortcuts)
    {
        close();
        return true;
    }

    return false;
}

void ShortcutSheet::mouseUp (const juce::MouseEvent&)
{
    close();
}
