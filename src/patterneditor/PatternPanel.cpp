#include "patterneditor/PatternPanel.h"

#include "authoring/PictureColours.h"

namespace
{
constexpr int margin = 8;
constexpr int barHeight = 28;
constexpr int statusHeight = 26;
constexpr int minStripHeight = 56, maxStripHeight = 160, stripLaneHeight = 20;
} // namespace

PatternPanel::PatternPanel (PatternDocument& d)
    : document (d)
{
    setUpColours (lookAndFeel);
    setLookAndFeel (&lookAndFeel);

    for (auto* button : { &undoButton, &redoButton, &addButton, &saveAsButton })
        addAndMakeVisible (button);

    undoButton.onClick = [this]
    { document.getUndoManager().undo(); };
    redoButton.onClick = [this]
    { document.getUndoManager().redo(); };
    addButton.onClick = [this]
    { report (document.addRhythm()); };
    saveAsButton.onClick = [this]
    {
        if (onSaveAs)
            onSaveAs();
    };

    grid.onMessage = [this] (const juce::String& text)
    {
        if (text.isNotEmpty())
            showMessage (text);
    };

    gridView.setViewedComponent (&grid, false);
    gridView.setScrollBarsShown (true, false);
    addAndMakeVisible (gridView);
    addAndMakeVisible (strip);
    addAndMakeVisible (status);

    setWantsKeyboardFocus (true);
    document.addChangeListener (this);
    refresh();
}

PatternPanel::~PatternPanel()
{
    document.removeChangeListener (this);
    setLookAndFeel (nullptr);
}

void PatternPanel::setUpColours (juce::LookAndFeel_V4& lookAndFeel)
{
    const auto text = PictureColours::barLine;
    const auto field = juce::Colours::white;
    const auto outline = PictureColours::beatLine.darker (0.15f);

    for (const auto& [id, colour] : std::initializer_list<std::pair<int, juce::Colour>> {
             { juce::Slider::backgroundColourId, field },
             { juce::Slider::trackColourId, PictureColours::output.withAlpha (0.22f) },
             { juce::Slider::textBoxTextColourId, text },
             { juce::Slider::textBoxOutlineColourId, outline },
             { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
             { juce::Slider::textBoxHighlightColourId, PictureColours::output.withAlpha (0.35f) },
             { juce::TextEditor::backgroundColourId, field },
             { juce::TextEditor::textColourId, text },
             { juce::TextEditor::outlineColourId, outline },
             { juce::TextEditor::focusedOutlineColourId, text },
             { juce::TextEditor::highlightColourId, PictureColours::output.withAlpha (0.35f) },
             { juce::CaretComponent::caretColourId, text },
             { juce::ComboBox::backgroundColourId, field },
             { juce::ComboBox::textColourId, text },
             { juce::ComboBox::outlineColourId, outline },
             { juce::ComboBox::arrowColourId, text },
             { juce::PopupMenu::backgroundColourId, field },
             { juce::PopupMenu::textColourId, text },
             { juce::PopupMenu::highlightedBackgroundColourId, PictureColours::output.withAlpha (0.3f) },
             { juce::PopupMenu::highlightedTextColourId, text.darker (0.4f) },
             { juce::TextButton::buttonColourId, text },
             { juce::TextButton::textColourOffId, juce::Colours::white },
             { juce::Label::textColourId, text },
             { juce::ToggleButton::textColourId, text },
             { juce::ToggleButton::tickColourId, text },
             { juce::ToggleButton::tickDisabledColourId, outline },
             { juce::Label::textWhenEditingColourId, text },
             { juce::ScrollBar::thumbColourId, PictureColours::barLine.withAlpha (0.5f) } })
        lookAndFeel.setColour (id, colour);
}

void PatternPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void PatternPanel::refresh()
{
    const auto& pattern = document.getPattern();
    const auto name = document.getFile() == juce::File() ? juce::File ("untitled" + ModuleFile::extensionFor (pattern.kind)) : document.getFile();

    inspection = ModuleInspection::analyse (document.getPluginReading(), name);
    strip.setInspection (inspection);
    undoButton.setEnabled (document.getUndoManager().canUndo());
    redoButton.setEnabled (document.getUndoManager().canRedo());

    // The rows size the grid and the strip; most edits leave them as they are.
    if ((int) pattern.rhythms.size() != laidOutRows)
        layOutContent();

    grid.showPattern();
}

void PatternPanel::report (const juce::Result& result)
{
    showMessage (result.failed() ? result.getErrorMessage() : juce::String());
}

void PatternPanel::showMessage (const juce::String& text)
{
    status.setText (text, juce::dontSendNotification);
}

void PatternPanel::resized()
{
    auto buttons = getLocalBounds().reduced (margin).removeFromTop (barHeight);

    for (auto* button : { &undoButton, &redoButton, &addButton })
        button->setBounds (buttons.removeFromLeft (button == &addButton ? 100 : 70).reduced (2, 0));

    saveAsButton.setBounds (buttons.removeFromRight (140).reduced (2, 0));
    status.setBounds (getLocalBounds().reduced (margin).removeFromBottom (statusHeight));
    layOutContent();
}

void PatternPanel::layOutContent()
{
    auto area = getLocalBounds().reduced (margin).withTrimmedTop (barHeight + 6).withTrimmedBottom (statusHeight + 4);
    const auto rows = juce::jmax (1, (int) document.getPattern().rhythms.size());
    laidOutRows = (int) document.getPattern().rhythms.size();

    // The strip takes a lane per row within its limits; the grid the rest, scrolling
    // when its rows need more.
    const auto stripHeight = juce::jlimit (minStripHeight, maxStripHeight, rows * stripLaneHeight + 8 + CycleStrip::rulerHeight);
    strip.setBounds (area.removeFromBottom (stripHeight));
    area.removeFromBottom (6);
    gridView.setBounds (area);

    const auto scrollbar = gridView.getScrollBarThickness();
    const auto needed = StepGrid::rulerHeight + juce::jmax (rows * StepGrid::rowHeight, juce::jmin (area.getHeight() - StepGrid::rulerHeight, rows * StepGrid::maxRowHeight));
    grid.setSize (area.getWidth() - (needed > area.getHeight() ? scrollbar : 0), needed);
    repaint();
}

void PatternPanel::paint (juce::Graphics& g)
{
    g.fillAll (PictureColours::background.darker (0.06f));
}

bool PatternPanel::keyPressed (const juce::KeyPress& key)
{
    if (! key.getModifiers().isCommandDown())
        return false;

    const auto letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    if (letter == 'z' && key.getModifiers().isShiftDown())
        document.getUndoManager().redo();
    else if (letter == 'z')
        document.getUndoManager().undo();
    else if (letter == 'y')
        document.getUndoManager().redo();
    else
        return false;

    return true;
}
