#include "patterneditor/StepRange.h"

StepRange::StepRange (int rhythmA, int beatA, int rhythmB, int beatB)
    : firstRhythm (juce::jmin (rhythmA, rhythmB))
    , lastRhythm (juce::jmax (rhythmA, rhythmB))
    , firstBeat (juce::jmax (1, juce::jmin (beatA, beatB)))
    , lastBeat (juce::jmin (ModulePattern::maxSteps, juce::jmax (beatA, beatB)))
{
}

bool StepRange::contains (int rhythm, int beat) const noexcept
{
    return ! isEmpty() && rhythm >= firstRhythm && rhythm <= lastRhythm && beat >= firstBeat && beat <= lastBeat;
}

std::vector<int> StepRange::rhythmsIn (const ModulePattern& pattern) const
{
    std::vector<int> covered;

    if (! isEmpty())
        for (const auto& rhythm : pattern.rhythms)
            if (rhythm.index >= firstRhythm && rhythm.index <= lastRhythm)
                covered.push_back (rhythm.index);

    return covered;
}

StepRange StepRange::movedBy (int beats) const
{
    return isEmpty() ? *this : StepRange (firstRhythm, firstBeat + beats, lastRhythm, lastBeat + beats);
}

bool StepRange::operator== (const StepRange& other) const noexcept
{
    return (isEmpty() && other.isEmpty())
           || (firstRhythm == other.firstRhythm && lastRhythm == other.lastRhythm && firstBeat == other.firstBeat && lastBeat == other.lastBeat);
}
