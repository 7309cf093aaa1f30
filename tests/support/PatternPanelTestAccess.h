#pragma once

#include "patterneditor/PatternPanel.h"

/** Lets tests drive the pattern panel's parts and read the message it shows, which the
    panel lays out and keeps to itself. */
struct PatternPanelTestAccess
{
    static StepGrid& grid (PatternPanel& p) { return p.grid; }
    static CycleStrip& strip (PatternPanel& p) { return p.strip; }
    static juce::Button& undoButton (PatternPanel& p) { return p.undoButton; }
    static juce::String message (const PatternPanel& p) { return p.status.getText(); }

    /** A cell in the panel's coordinates (for driving the panel); empty for no cell. */
    static juce::Rectangle<int> cellBounds (const PatternPanel& p, int rhythm, int beat)
    {
        const auto cell = p.grid.getCellBounds (rhythm, beat);
        return cell.isEmpty() ? juce::Rectangle<int>() : p.getLocalArea (&p.grid, cell);
    }
};
