#pragma once

#include "notation/ModulePattern.h"

#include <vector>

//==============================================================================
/** A block of steps: the beats from one to another (1-based) in every rhythm whose index
    lies between two, as a selection in the grid covers them. A rhythm of fewer steps
    holds only its own part of the block. Empty when nothing is selected.
*/
class StepRange final
{
public:
    StepRange() = default;

    /** The block spanned by two corner cells, in either order. */
    StepRange (int rhythmA, int beatA, int rhythmB, int beatB);

    static StepRange cell (int rhythm, int beat) { return { rhythm, beat, rhythm, beat }; }

    bool isEmpty() const noexcept { return lastBeat < firstBeat; }
    int getFirstRhythm() const noexcept { return firstRhythm; }
    int getLastRhythm() const noexcept { return lastRhythm; }
    int getFirstBeat() const noexcept { return firstBeat; }
    int getLastBeat() const noexcept { return lastBeat; }
    int getWidth() const noexcept { return isEmpty() ? 0 : lastBeat - firstBeat + 1; }

    bool contains (int rhythm, int beat) const noexcept;

    /** The rhythms of the pattern the block covers, in the pattern's order. */
    std::vector<int> rhythmsIn (const ModulePattern& pattern) const;

    /** The same block moved along the rows by `beats`. */
    StepRange movedBy (int beats) const;

    bool operator== (const StepRange& other) const noexcept;
    bool operator!= (const StepRange& other) const noexcept { return ! operator== (other); }

private:
    int firstRhythm = 0, lastRhythm = -1, firstBeat = 1, lastBeat = 0;
};
