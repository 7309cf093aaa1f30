#include "engine/CycleLayout.h"

CycleLayout CycleLayout::of (const ModuleSettings& settings)
{
    CycleLayout layout;
    auto cycleBars = settings.barOffset;

    // Summed in rhythm order, one float addition per rhythm: the order of these additions
    // decides every beat's start, and so every note's sample.
    if (settings.kind != ModuleSettings::Kind::grid)
    {
        for (std::size_t r = 0; r < settings.rhythms.size(); ++r)
        {
            const auto& rhythm = settings.rhythms[r];

            if (rhythm.on != 0.0f)
            {
                layout.rhythmStartInBars[r] = cycleBars;
                cycleBars += playedLengthInBars (rhythm);
            }
        }
    }

    layout.cycleBars = cycleBars;
    return layout;
}

float CycleLayout::playedLengthInBars (const ModuleSettings::Rhythm& rhythm)
{
    return (rhythm.numberOfBars / rhythm.numberOfBeats) * rhythm.selectionOfBeats;
}
