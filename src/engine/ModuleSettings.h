#pragma once

#include "engine/EngineConstants.h"

#include <array>
#include <cstddef>

//==============================================================================
/** Everything the engine takes from one module file: its kind, the bar offset and, per
    rhythm and beat, the numbers that shape the pattern.

    A plain value, read once from a module's tree by the module-file library and handed to
    the sequencer, which compiles it. The numbers are kept exactly as the file gives them,
    out-of-range and not-a-number values included, since the engine has always played
    those as they are; switches (on, sustain) count as on for anything but zero.
*/
struct ModuleSettings final
{
    enum class Kind
    {
        none, // a tree of no known kind: the engine leaves the module as it was
        detailed, // switched-on rhythms follow one another after the bar offset
        grid // switched-on rhythms all start at the cycle's start
    };

    struct Beat
    {
        float on = 0.0f;
        float velocity = 0.0f; // 0 to 1 for the template velocity byte
        float noteLength = 0.0f; // a share of the beat's step
        float semitone = 0.0f;
        float octave = 0.0f;
        float sustain = 0.0f; // non-zero: the note-off waits for the voice's next note
    };

    struct Rhythm
    {
        float on = 0.0f;
        float numberOfBeats = 0.0f;
        float numberOfBars = 0.0f;
        float selectionOfBeats = 0.0f; // how many leading beats are played, rounded up
        std::array<Beat, (std::size_t) EngineConstants::numBeats> beats {};
    };

    Kind kind = Kind::none;
    float barOffset = 0.0f;
    std::array<Rhythm, (std::size_t) EngineConstants::numRhythms> rhythms {};
};
