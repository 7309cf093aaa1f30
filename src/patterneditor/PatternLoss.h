#pragma once

#include "notation/ModulePattern.h"

//==============================================================================
/** What an edit would lose of a pattern, in words a musician reads before saying yes.

    Compares a pattern with what an edit would make of it, as each plays: a grid step
    sounds for 0.999 of its step, held, at the played note, and a grid's layers start
    together, whatever the model holds for them. Each line names one kind of loss with
    how much of it and where; nothing is listed for an edit that keeps all that plays.
*/
class PatternLoss final
{
public:
    /** The losses from `before` to `after`, with the number of kept keys (ones the engine
        never reads, kept from the file) that the edit drops. */
    static juce::StringArray between (const ModulePattern& before, const ModulePattern& after, int droppedKeys = 0);

    /** What a change of step count does to the notes it keeps, a line a rhythm: over the same
        bars every step takes a new length, so each kept note after a rhythm's first step
        moves. Said alongside the losses of lowering a count, the notes past it being gone. */
    static juce::StringArray retimed (const ModulePattern& before, const ModulePattern& after);

    PatternLoss() = delete;
};
