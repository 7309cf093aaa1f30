#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/** The keys of the editor window's own commands, in one table that the window runs a key
    press by and that the sheet of shortcuts lists, so that the two cannot differ; the sheet
    adds the grid's keys and gestures (StepGrid::getKeyHelp, written beside the grid's own
    key handling) and the window's gestures.
*/
class EditorShortcuts final
{
public:
    enum class Command
    {
        none,
        undo,
        redo,
        save,
        saveAs,
        open,
        play,
        showShortcuts
    };

    /** One key: Ctrl (Cmd on a Mac) and Shift held or not, and a key code or a character. */
    struct Chord
    {
        bool command = false;
        enum class Shift
        {
            up,
            down,
            either
        } shift = Shift::either;
        int keyCode = 0; // an arrow, space or a function key
        juce::juce_wchar character = 0; // a letter (either case) or a sign

        juce::String describe() const;
    };

    struct Key
    {
        Command command;
        std::vector<Chord> chords;
        juce::String what;

        juce::String describe() const;
    };

    struct Gesture
    {
        juce::String action, what;
    };

    /** The keys, in the order the sheet lists them. */
    static const std::vector<Key>& getKeys();

    /** The mouse gestures of the window around the grid: the split, the library, the name. */
    static const std::vector<Gesture>& getGestures();

    /** The command a key press runs, or none. */
    static Command find (const juce::KeyPress& key);

    /** The sheet's text: the window's keys, the grid's keys and gestures, then the window's
        gestures, a line each. */
    static juce::String describeAll();

private:
    EditorShortcuts() = delete;
};
