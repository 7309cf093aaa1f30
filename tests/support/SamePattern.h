#pragma once

#include "engine/CompiledPattern.h"

#include <cmath>

namespace kandrel::test
{
/** Equal, or both not a number: a beat without a start keeps NaN in its fields. */
inline bool sameNumber (float a, float b)
{
    return a == b || (std::isnan (a) && std::isnan (b));
}

/** Whether two compiled patterns play the same: the cycle, the beats that can be heard and
    every field a block reads from them, in the same order. */
inline bool samePattern (const CompiledPattern& a, const CompiledPattern& b)
{
    if (! sameNumber (a.cycleBars, b.cycleBars) || a.numBeats != b.numBeats || a.numPlaceable != b.numPlaceable
        || a.steppedBeats != b.steppedBeats)
        return false;

    for (int i = 0; i < a.numBeats; ++i)
    {
        const auto& x = a.beats[(size_t) i];
        const auto& y = b.beats[(size_t) i];

        if (! sameNumber (x.startInBars, y.startInBars) || ! sameNumber (x.noteOffBars, y.noteOffBars)
            || x.octaveInSemitones != y.octaveInSemitones || x.semitone != y.semitone
            || x.velocity != y.velocity || x.sustain != y.sustain || x.rhythmIndex != y.rhythmIndex
            || x.beatNumber != y.beatNumber || x.order != y.order)
            return false;
    }

    return true;
}
} // namespace kandrel::test
