#pragma once

#include "notation/ModulePattern.h"

//==============================================================================
/** A step's interval: the semitones and octaves by which it moves the played note, as
    the editors show and set it.

    The interval shown is the one the engine plays (Transposition's rule, measured where
    no octave folding happens), written with a sign: "+4", "−12" (a true minus sign).
    The editors set semitones within an octave either way and whole octaves within three;
    a value read from a file outside those bounds is kept, and only moved back towards them.
*/
class StepInterval final
{
public:
    static constexpr int maxSemitones = 12, maxOctaves = 3;

    /** The semitones the step moves the played note by, as the engine plays it. */
    static int played (const ModulePattern::Step& step);

    /** "+7", "−12" or "0": the minus is U+2212, as a musician reads it. */
    static juce::String signedText (float value);

    /** What a cell shows for its step: the interval played, or nothing for none. */
    static juce::String cellText (const ModulePattern::Step& step);

    /** A value moved by `by`, kept within ±limit unless it was beyond that already (then
        it may only come back towards it). */
    static float move (float value, int by, int limit);

    /** Whether a step can take an interval: not in a grid (its steps play the note
        itself), nor on a rest; fails saying why. */
    static juce::Result checkTransposable (const ModulePattern::Step& step, ModulePattern::Kind kind);

    /** Moves a step's semitones and octaves; fails, changing nothing, where
        checkTransposable does, and when neither value can move further that way. */
    static juce::Result transpose (ModulePattern::Step& step, ModulePattern::Kind kind, int semitones, int octaves);

    StepInterval() = delete;
};
