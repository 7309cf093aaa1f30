#pragma once

#include "notation/ModulePattern.h"

//==============================================================================
/** The patterns that kandrel make builds from its command line: a Euclidean rhythm or a
    typed row of steps, as one rhythm laid over a number of bars.
*/
class PatternGenerator final
{
public:
    /** k hits spread as evenly as possible over n steps (Bjorklund's grouping, so that
        E(3,8) is "x..x..x."), then moved rotation steps later, wrapping round.
    */
    static juce::String euclideanSteps (int hits, int steps, int rotation);

    /** One rhythm of the given steps over bars; fails with why. */
    static juce::Result makePattern (ModulePattern::Kind kind,
                                     const juce::String& cells,
                                     float bars,
                                     const std::vector<int>& accentedSteps,
                                     const juce::String& description,
                                     ModulePattern& pattern);
};
