#pragma once

//==============================================================================
/** How a note-on picks its module, numbered as the mode parameter counts them (hosts keep
    the numbers in their projects). Modes 1 and 4 pick alike, at random.
*/
struct RoutingMode final
{
    static constexpr float random = 1.0f;
    static constexpr float inTurn = 2.0f;
    static constexpr float randomHold = 3.0f; // at random, staying while notes follow closely
    static constexpr float alsoRandom = 4.0f;

    static constexpr float lowest = random;
    static constexpr float highest = alsoRandom;

    RoutingMode() = delete;
};
