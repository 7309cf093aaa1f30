#include "window/EditorShortcuts.h"

#include "patterneditor/StepGrid.h"

namespace
{
using Command = EditorShortcuts::Command;
using Chord = EditorShortcuts::Chord;
using Shift = Chord::Shift;

Chord ctrl (juce::juce_wchar c, Shift shift = Shift::either) { return { true, shift, 0, c }; }
Chord key (juce::juce_wchar c, Shift shift = Shift::either) { return { false, shift, 0, c }; }
Chord code (int keyCode) { return { false, Shift::either, keyCode, 0 }; }
} // namespace

const std::vector<EditorShortcuts::Key>& EditorShortcuts::getKeys()
{
    static const std::vector<Key> keys {
        { Command::undo, { ctrl ('z', Shift::up) }, "Undo" },
        { Command::redo, { ctrl ('z', Shift::down), ctrl ('y') }, "Redo" },
        { Command::open, { ctrl ('o') }, "Open a module file" },
        { Command::save, { ctrl ('s', Shift::up) }, "Save" },
        { Command::saveAs, { ctrl ('s', Shift::down) }, "Save as" },
        { Command::play, { key ('p', Shift::up) }, "Play or stop (while the grid has the keyboard)" },
        { Command::showShortcuts, { code (juce::KeyPress::F1Key), key ('?') }, "Show or hide the sheet of every key and mouse gesture" },
    };

    return keys;
}

const std::vector<EditorShortcuts::Gesture>& EditorShortcuts::getGestures()
{
    static const std::vector<Gesture> gestures {
        { "Drag the bar above the library", "Share the room between the grid and the library" },
        { "Click an example in the library", "Open a copy of it" },
        { "Click the name, type, Enter", "Name the pattern (Escape keeps the old name)" },
        { "Hover over a button or box", "Say what it does" },
    };

    return gestures;
}

juce::String EditorShortcuts::Chord::describe() const
{
    juce::String text;

    if (command)
        text << (juce::SystemStats::getOperatingSystemType() == juce::SystemStats::MacOSX ? "Cmd+" : "Ctrl+");

    if (shift == Shift::down)
        text << "Shift+";

    if (keyCode == juce::KeyPress::leftKey)
        return text + "Left";
    if (keyCode == juce::KeyPress::rightKey)
        return text + "Right";
    if (keyCode == juce::KeyPress::upKey)
        return text + "Up";
    if (keyCode == juce::KeyPress::downKey)
        return text + "Down";
    if (keyCode == juce::KeyPress::spaceKey)
        return text + "Space";
    if (keyCode != 0)
        return text + juce::KeyPress (keyCode).getTextDescription();

    return text + juce::String::charToString (command ? juce::CharacterFunctions::toUpperCase (character) : character);
}

juce::String EditorShortcuts::Key::describe() const
{
    juce::StringArray names;

    for (const auto& chord : chords)
        names.add (chord.describe());

    return names.joinIntoString (" or ");
}

EditorShortcuts::Command EditorShortcuts::find (const juce::KeyPress& press)
{
    const auto mods = press.getModifiers();
    const auto command = mods.isCommandDown();
    const auto shift = mods.isShiftDown();

    // With Ctrl held the text character is a control code, so commands go by the key.
    const auto code = press.getKeyCode();
    const auto character = juce::CharacterFunctions::toLowerCase (command || press.getTextCharacter() == 0 ? (juce::juce_wchar) code : press.getTextCharacter());

    for (const auto& entry : getKeys())
        for (const auto& chord : entry.chords)
        {
            if (chord.command != command || mods.isAltDown())
                continue;

            if ((chord.shift == Shift::up && shift) || (chord.shift == Shift::down && ! shift))
                continue;

            if (chord.keyCode != 0 ? chord.keyCode == code : chord.character == character)
                return entry.command;
        }

    return Command::none;
}

juce::String EditorShortcuts::describeAll()
{
    juce::StringArray lines;

    for (const auto& entry : getKeys())
        lines.add (entry.describe() + "\t" + entry.what);

    lines.addArray (StepGrid::getKeyHelp());

    for (const auto& gesture : getGestures())
        lines.add (gesture.action + "\t" + gesture.what);

    return lines.joinIntoString ("\n");
}
