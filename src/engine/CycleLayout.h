#pragma once

#include "engine/ModuleSettings.h"

#include <array>
#include <cstddef>

//==============================================================================
/** Where each rhythm of a module sounds within the module's cycle, and how long the cycle
    is, in bars.

    Switched-on rhythms of a detailed module follow one another after the bar offset;
    those of a grid module all start at the cycle's start and add nothing to its length.
    The engine compiles its patterns from this and the file tools show it, so both agree
    on where every rhythm sounds.
*/
struct CycleLayout final
{
    static CycleLayout of (const ModuleSettings& settings);

    /** Length of the played part of a rhythm: its selected beats, in bars. */
    static float playedLengthInBars (const ModuleSettings::Rhythm& rhythm);

    float cycleBars = 0.0f;

    /** 0 for a rhythm that does not follow on from another (switched off, or grid). */
    std::array<float, (std::size_t) EngineConstants::numRhythms> rhythmStartInBars {};
};
