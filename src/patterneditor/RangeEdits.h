#pragma once

#include "patterneditor/PatternDocument.h"
#include "patterneditor/StepRange.h"

//==============================================================================
/** What the grid does to a block of steps: each is one undoable edit of the document,
    held to the rules of the pattern's kind, and changes nothing when it fails.

    A block's cells are the covered beats within each covered rhythm's own steps. Copied
    steps travel as the notation's text (a pattern of one rhythm per covered row, each as
    wide as the block), so they paste into another file, another editor window, or a
    pattern file in a text editor, and a pattern written by hand pastes as steps.
*/
class RangeEdits final
{
public:
    /** The block's steps as notation text, for the clipboard. */
    static juce::String toText (const ModulePattern& pattern, const StepRange& range);

    /** Whether the text reads as copied steps (a pattern starting with its kind) rather
        than as a single rhythm's text (RowTools::toText). */
    static bool holdsSteps (const juce::String& text);

    /** Writes copied steps with their first into a cell: row after row of the pattern
        from the cell's rhythm on. Rests that fall past a row's steps or past the last row
        are dropped; a note that would is refused. Gives the block written. */
    static juce::Result paste (PatternDocument& document, const juce::String& text, int rhythm, int beat, StepRange& pasted);

    /** Makes every step of the block a rest (named for the undo list: "Delete", "Cut"). */
    static juce::Result clear (PatternDocument& document, const StepRange& range, const juce::String& name);

    /** Moves the block's steps one step later (+1) or earlier (−1) in their rows; the
        step it moves over goes to the block's other end, so nothing is lost. Refused at
        a row's first or last step. */
    static juce::Result nudge (PatternDocument& document, const StepRange& range, int by);

    /** Moves every note of the block by semitones and octaves (StepInterval's bounds);
        refused for a grid, or when no note of the block can move so. */
    static juce::Result transpose (PatternDocument& document, const StepRange& range, int semitones, int octaves);

    /** Scales every note's velocity by a factor, to whole MIDI velocities from 1 to 127
        (a note never becomes silent). */
    static juce::Result scaleVelocities (PatternDocument& document, const StepRange& range, float factor);

    /** The smallest velocity a note is given by a drag or a scaling: 1 of 127. */
    static constexpr float minimumVelocity = 1.0f / 127.0f;

    /** A velocity rounded to the MIDI value it plays as, never below minimumVelocity. */
    static float audibleVelocity (float velocity);

    RangeEdits() = delete;
};
