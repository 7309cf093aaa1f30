#pragma once

#include "authoring/ModuleInspection.h"

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/** A picture of a module's pattern: a row per switched-on rhythm or layer, laid out on
    the module's cycle in bars. Each step it plays is a cell shaded by velocity with its
    sounding length drawn beneath, sustained steps carry a mark, steps outside the played
    selection are left hollow, a step that moves the played note is marked with the interval
    ("+4", "-12"), and bar lines run through all rows.
*/
class PatternPicture final
{
public:
    static juce::Image draw (const ModuleInspection& module);
};
