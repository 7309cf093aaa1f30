/*
 * Builds one-rhythm patterns in two independent steps: euclideanSteps produces a row of "x" and
 * "." as text, and makePattern parses such a row, applies accents and fills in a pattern. Failures
 * are returned as results, and the output pattern is assigned only once every check has passed.
 */
#include "authoring/PatternGenerator.h"

#include "notation/PatternNotation.h"

juce::String PatternGenerator::euclideanSteps (int hits, int steps, int rotation)
{
    // Checked in debug builds alone; the rotation below divides by steps, so zero must not get
    // here.
    jassert (steps > 0 && hits >= 0 && hits <= steps);

    // Pair the groups of hits with the groups of rests until at most one group is left
    // over; the concatenation then spaces the hits evenly, starting with one.
    std::vector<juce::String> groups ((size_t) hits, "x"), rest ((size_t) (steps - hits), ".");

    // With no hits, groups would be empty, no pair could form and the loop below would never end.
    // Swapping leaves rest empty instead.
    if (hits == 0)
        std::swap (groups, rest);

    // For 3 hits in 8 steps: three "x" and five "." become three "x." and two ".", then two "x.."
    // and one "x.", which gives "x..x..x.".
    while (rest.size() > 1)
    {
        const auto pairs = juce::jmin (groups.size(), rest.size());
        std::vector<juce::String> paired, leftOver;

        for (size_t i = 0; i < pairs; ++i)
            paired.push_back (groups[i] + rest[i]);

        if (groups.size() > pairs)
            leftOver.assign (groups.begin() + (long) pairs, groups.end());
        else
            leftOver.assign (rest.begin() + (long) pairs, rest.end());

        groups = std::move (paired);
        rest = std::move (leftOver);
    }

    juce::String laidOut;

    for (const auto& group : groups)
        laidOut << group;

    for (const auto& group : rest)
        laidOut << group;

    juce::String rotated;
    // The second remainder brings a negative rotation into range: -1 of 8 steps becomes 7.
    const auto shift = ((rotation % steps) + steps) % steps;

    // Each step is taken from shift places earlier, so a rotation of 1 turns "x..x..x." into
    // ".x..x..x".
    for (int i = 0; i < steps; ++i)
        rotated << laidOut[(i - shift + steps) % steps];

    return rotated;
}

juce::Result PatternGenerator::makePattern (ModulePattern::Kind kind,
                                            const juce::String& cells,
                                            float bars,
                                            const std::vector<int>& accentedSteps,
                                            const juce::String& description,
                                            ModulePattern& pattern)
{
    std::vector<ModulePattern::Step> steps;

    if (const auto read = PatternNotation::parseSteps (cells, kind, steps); read.failed())
        return read;

    if (steps.empty() || steps.size() > (size_t) ModulePattern::maxSteps)
        return juce::Result::fail (juce::String ((int) steps.size()) + " steps: a rhythm has 1 to 32");

    // Accents count from 1 and must fall on a sounding step; repeating one changes nothing.
    for (const auto step : accentedSteps)
    {
        if (step < 1 || step > (int) steps.size())
            return juce::Result::fail ("accent on step " + juce::String (step) + ", but the rhythm has steps 1 to " + juce::String ((int) steps.size()));

        auto& accented = steps[(size_t) (step - 1)];

        if (! accented.on)
            return juce::Result::fail ("accent on step " + juce::String (step) + ", which is a rest");

        accented.velocity = PatternNotation::loudVelocity;
    }

    ModulePattern result;
    result.kind = kind;
    result.description = description;

    ModulePattern::Rhythm rhythm;
    rhythm.index = 0;
    rhythm.steps = (int) steps.size();
    rhythm.bars = bars;
    // Selects the whole row, so no step is left out of the cycle.
    rhythm.selection = (float) rhythm.steps;
    std::copy (steps.begin(), steps.end(), rhythm.beats.begin());
    result.rhythms.push_back (rhythm);

    pattern = std::move (result);
    return juce::Result::ok();
}
