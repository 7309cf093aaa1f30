#pragma once

//==============================================================================
/** How a beat's octave and semitone settings move the note the player struck.

    The beat's note is (octave x 12 + played note) + semitone in float, truncated toward
    zero. A note above 127 or below 0 is moved by whole octaves back into range, so it
    keeps its pitch class; a sum that is not a finite number, or whose magnitude is 10^9
    or more, leaves the played note as it is.
*/
struct Transposition final
{
    /** The note a beat plays for a played note. octaveInSemitones is the beat's octave
        setting times 12, as float (the form compiled patterns keep). */
    static int apply (int playedNote, float octaveInSemitones, float semitone) noexcept;

    /** The shift in semitones that a beat's settings give a note well inside the range. */
    static int interval (float octaveInSemitones, float semitone) noexcept;

    Transposition() = delete;
};
