#pragma once

#include "engine/EngineConstants.h"
#include "engine/ModuleSettings.h"

#include <juce_core/juce_core.h>

//==============================================================================
/** How the plug-in reads a grid module file, in one place for its reader, inspect and the
    pattern model: a grid file describes rhythms 0 to 4 (its layers), each with on/off, a
    step count that is also its selection, and each step's on/off and velocity; every other
    field is fixed, and the keys of later rhythms are never read.
*/
struct GridModuleRules final
{
    static constexpr int numLayers = EngineConstants::numGridLayers;
    static constexpr int lastLayer = numLayers - 1;

    /** The fields a grid file does not state: a layer spans one bar, its notes last 0.999
        of a step and are held, and the module's one bar starts at once. */
    static constexpr float bars = 1.0f, noteLength = 0.999f, sustain = 1.0f, barOffset = 1.0f;

    /** True for the rhythms a grid file describes. */
    static constexpr bool readsRhythm (int rhythm) noexcept { return rhythm >= 0 && rhythm <= lastLayer; }

    /** The rhythm index a grid key names when that rhythm is past the last layer (so the
        key is never read for it), or -1 for any other key: a key of a layer, one spelt
        otherwise, or one of no grid stem. */
    static int rhythmPastLastLayer (const juce::String& key);

    /** Sets what a grid file fixes in settings read from one; later rhythms are left off. */
    static void fixFields (ModuleSettings& settings);

    GridModuleRules() = delete;
};
