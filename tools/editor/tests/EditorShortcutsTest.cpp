#include "window/EditorShortcuts.h"
#include "patterneditor/StepGrid.h"
#include "support/EditorComponentTestAccess.h"
#include "window/EditorComponent.h"
#include "window/ShortcutSheet.h"

#include <gtest/gtest.h>

namespace
{
using Command = EditorShortcuts::Command;

TEST (EditorShortcuts, EachKeyFindsItsCommand)
{
    const auto ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

    struct Case
    {
        juce::KeyPress key;
        Command expected;
    };

    // The window's commands; the grid's keys (a step's, the cursor's) are none of its.
    const std::vector<Case> cases {
        { juce::KeyPress ('z', ctrl, 0), Command::undo },
        { juce::KeyPress ('Z', ctrl | shift, 0), Command::redo },
        { juce::KeyPress ('y', ctrl, 0), Command::redo },
        { juce::KeyPress ('s', ctrl, 0), Command::save },
        { juce::KeyPress ('s', ctrl | shift, 0), Command::saveAs },
        { juce::KeyPress ('o', ctrl, 0), Command::open },
        { juce::KeyPress ('p', {}, 'p'), Command::play },
        { juce::KeyPress ('p', shift, 'P'), Command::none },
        { juce::KeyPress ('p', ctrl, 0), Command::none },
        { juce::KeyPress (juce::KeyPress::F1Key), Command::showShortcuts },
        { juce::KeyPress ('/', shift, '?'), Command::showShortcuts },
        { juce::KeyPress ('/', {}, '/'), Command::none },
        { juce::KeyPress ('s', {}, 's'), Command::none },
        { juce::KeyPress ('o', {}, 'o'), Command::none },
        { juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), Command::none },
        { juce::KeyPress (juce::KeyPress::downKey), Command::none },
        { juce::KeyPress ('z', ctrl | juce::ModifierKeys::altModifier, 0), Command::none },
        { juce::KeyPress ('q', ctrl, 0), Command::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((int) EditorShortcuts::find (c.key), (int) c.expected) << c.key.getTextDescription();
}

TEST (EditorShortcuts, EveryCommandHasAKeyAndTheSheetListsEveryOne)
{
    const auto sheet = EditorShortcuts::describeAll();

    for (auto c = (int) Command::none + 1; c <= (int) Command::showShortcuts; ++c)
    {
        const auto& keys = EditorShortcuts::getKeys();
        const auto entry = std::find_if (keys.begin(), keys.end(), [c] (const auto& k)
                                         { return (int) k.command == c; });
        ASSERT_NE (entry, keys.end()) << "command " << c << " has no key";
        EXPECT_TRUE (sheet.contains (entry->describe() + "\t" + entry->what)) << entry->what;

        // Each of its keys is found as it, and no two commands share a key.
        for (const auto& chord : entry->chords)
        {
            const auto mods = juce::ModifierKeys ((chord.command ? juce::ModifierKeys::commandModifier : 0) | (chord.shift == EditorShortcuts::Chord::Shift::down ? juce::ModifierKeys::shiftModifier : 0));
            const auto press = chord.keyCode != 0 ? juce::KeyPress (chord.keyCode, mods, 0) : juce::KeyPress ((int) chord.character, mods, chord.command ? 0 : chord.character);
            EXPECT_EQ ((int) EditorShortcuts::find (press), c) << chord.describe();
        }
    }

    EXPECT_TRUE (sheet.contains ("Ctrl+Shift+Z or Ctrl+Y\tRedo")) << sheet;
    EXPECT_TRUE (sheet.contains ("F1 or ?\t"));

    // The grid's keys and gestures, every line as the grid gives them.
    for (const auto& line : StepGrid::getKeyHelp())
        EXPECT_TRUE (sheet.contains (line)) << line;
}

TEST (EditorShortcuts, TheSheetsColumnsHoldEveryLineWhole)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto columns = ShortcutSheet::getColumns();
    const juce::Font text (14.0f), label (14.0f, juce::Font::bold), heading (15.0f, juce::Font::bold);

    // The longest of them ("Show or hide the sheet of every key and mouse gesture") was cut
    // short with an ellipsis by a column of a fixed width.
    for (const auto& key : EditorShortcuts::getKeys())
    {
        EXPECT_LE (label.getStringWidthFloat (key.describe()), (float) columns.label) << key.describe();
        EXPECT_LE (text.getStringWidthFloat (key.what), (float) columns.text) << key.what;
    }

    for (const auto& gesture : EditorShortcuts::getGestures())
    {
        EXPECT_LE (label.getStringWidthFloat (gesture.action), (float) columns.label) << gesture.action;
        EXPECT_LE (text.getStringWidthFloat (gesture.what), (float) columns.text) << gesture.what;
    }

    for (const auto& line : StepGrid::getKeyHelp())
        EXPECT_LE (text.getStringWidthFloat (line), (float) columns.grid) << line;

    EXPECT_LE (heading.getStringWidthFloat (ShortcutSheet::gridHeading), (float) columns.grid);
}

TEST (EditorShortcuts, FOneOrAQuestionMarkShowsTheSheetAndEscapeClosesIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    EditorComponent editor (false);
    auto& sheet = EditorComponentTestAccess::shortcutSheet (editor);
    EXPECT_FALSE (sheet.isVisible());

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (sheet.getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (editor.getLocalBounds().contains (sheet.getCardBounds()));
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet.isVisible());

    // "?" is a single key: the window takes it only while the grid has the keyboard (and
    // so never from a text box), which a window off screen never gives it.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, '?')));
    EXPECT_FALSE (sheet.isVisible());
    editor.toggleShortcutSheet();
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, '?')));
    EXPECT_FALSE (sheet.isVisible());

    // At the least window size the whole card still fits.
    editor.setSize (EditorComponent::minWidth, EditorComponent::minHeight);
    editor.toggleShortcutSheet();
    EXPECT_TRUE (editor.getLocalBounds().contains (sheet.getCardBounds()));
}
} // namespace
