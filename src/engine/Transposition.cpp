#include "engine/Transposition.h"

#include <cmath>

int Transposition::apply (int playedNote, float octaveInSemitones, float semitone) noexcept
{
    const auto sum = (octaveInSemitones + (float) playedNote) + semitone;

    if (! std::isfinite (sum) || std::abs (sum) >= 1.0e9f)
        return playedNote;

    auto note = (int) std::trunc (sum);

    // Whole octaves, worked out at once rather than stepped: a far setting costs no more.
    if (note > 127)
        note -= 12 * ((note - 127 + 11) / 12);
    else if (note < 0)
        note += 12 * ((-note + 11) / 12);

    return note;
}

int Transposition::interval (float octaveInSemitones, float semitone) noexcept
{
    // Measured from the middle of the range, where no octave folding can happen for
    // the shifts a module file sensibly holds.
    constexpr int middle = 64;
    return apply (middle, octaveInSemitones, semitone) - middle;
}
