#pragma once

#include "notation/ModulePattern.h"

//==============================================================================
/** What the row tools do to one rhythm: each works on the rhythm's own steps (1 to its
    step count) and leaves the steps past them alone, and makes new notes the way the
    notation does (a medium "x", of the notation's default length in a detailed pattern).
*/
class RowTools final
{
public:
    using Rhythm = ModulePattern::Rhythm;
    using Kind = ModulePattern::Kind;

    /** A note as a click or a fill makes it. */
    static ModulePattern::Step newNote (Kind kind);

    static void clear (Rhythm& rhythm);

    /** Moves every step by `by` places, wrapping round within the rhythm's steps. */
    static void shift (Rhythm& rhythm, int by);

    static void reverse (Rhythm& rhythm);

    /** A note on every nth step from the first, rests between. */
    static void fillEvery (Rhythm& rhythm, Kind kind, int n);

    /** The tool's Euclidean generator over the rhythm's steps. */
    static juce::Result fillEuclidean (Rhythm& rhythm, Kind kind, int hits, int rotation);

    /** A rhythm as the notation writes it ("rhythm 3 bars 2\n  x..x"), for the clipboard. */
    static juce::String toText (const Rhythm& rhythm, Kind kind);

    /** Reads a rhythm written by toText (or by hand) into a pattern of this kind, under
        the given index; fails with the notation's message. */
    static juce::Result fromText (const juce::String& text, Kind kind, int index, Rhythm& rhythm);

    RowTools() = delete;
};
