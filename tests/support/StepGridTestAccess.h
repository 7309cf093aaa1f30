#pragma once

#include "patterneditor/StepGrid.h"

/** Lets tests read where the grid's cursor is, what it has selected and what a drag shows,
    which the grid keeps to itself. */
struct StepGridTestAccess
{
    static int cursorRhythm (const StepGrid& grid) { return grid.cursorRhythm; }
    static int cursorBeat (const StepGrid& grid) { return grid.cursorBeat; }

    /** The block of steps selected (empty for none). */
    static const StepRange& selection (const StepGrid& grid) { return grid.selection; }

    /** The value a drag sets, as shown beside the cell while it is dragged ("velocity 96",
        "length 1.5 steps", "+7 semitones"); empty while nothing is dragged. */
    static juce::String dragReadout (const StepGrid& grid) { return grid.readout.isVisible() ? grid.readout.getText() : juce::String(); }
};
