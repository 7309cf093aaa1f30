#include "modulefiles/GridModuleRules.h"

#include "modulefiles/ModuleFileKeys.h"

int GridModuleRules::rhythmPastLastLayer (const juce::String& key)
{
    const auto rhythm = ModuleFileKeys::gridRhythmOf (key);
    return rhythm > lastLayer ? rhythm : -1;
}

void GridModuleRules::fixFields (ModuleSettings& settings)
{
    // A grid is one bar of layers that start together; the rhythms past its layers stay
    // off, so that nothing a detailed file left in the module stretches the grid's bar.
    settings.barOffset = barOffset;

    for (int r = 0; r <= lastLayer; ++r)
    {
        auto& rhythm = settings.rhythms[(size_t) r];
        rhythm.numberOfBars = bars;
        rhythm.selectionOfBeats = rhythm.numberOfBeats;

        for (auto& beat : rhythm.beats)
        {
            beat.noteLength = noteLength;
            beat.sustain = sustain;
        }
    }
}
