#include "modulefiles/ModuleFileKeys.h"

#include <cstring>

const ModuleFileKeys ModuleFileKeys::detailed { "BeatOnOffR", "VelocityR", "noteLengthR", "SemitoneR", "OctaveR", "SustainR", "moduleTurnedOn", "numberOfBeats", "numberOfBars", "selectionOfBeats" };

const ModuleFileKeys ModuleFileKeys::grid { "beatOnOff", "velocityR", nullptr, nullptr, nullptr, nullptr, "RhythmOnOff", "selectedNumberOfBeats", nullptr, nullptr };

juce::String ModuleFileKeys::beatKey (const char* stem, int rhythm, int beat)
{
    jassert (stem != nullptr);
    return juce::String (stem) + juce::String (rhythm) + "B" + juce::String (beat);
}

juce::String ModuleFileKeys::rhythmKey (const char* stem, int rhythm)
{
    jassert (stem != nullptr);
    return juce::String (stem) + juce::String (rhythm);
}

int ModuleFileKeys::gridRhythmOf (const juce::String& key)
{
    for (const auto* stem : { grid.rhythmOn, grid.numberOfBeats, grid.beatOn, grid.velocity })
    {
        if (! key.startsWith (stem))
            continue;

        const auto rest = key.substring ((int) std::strlen (stem));
        const auto index = rest.upToFirstOccurrenceOf ("B", false, false);
        const auto beat = rest.fromFirstOccurrenceOf ("B", false, false);
        const auto isBeatKey = stem == grid.beatOn || stem == grid.velocity;

        if (index.isEmpty() || ! index.containsOnly ("0123456789"))
            continue;

        if (isBeatKey != rest.contains ("B") || (isBeatKey && (beat.isEmpty() || ! beat.containsOnly ("0123456789"))))
            continue;

        return index.getIntValue();
    }

    return -1;
}
