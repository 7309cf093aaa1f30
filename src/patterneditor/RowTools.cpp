#include "patterneditor/RowTools.h"

#include "authoring/PatternGenerator.h"
#include "notation/PatternNotation.h"
#include "notation/Plural.h"

#include <algorithm>

namespace
{
const char* kindWord (ModulePattern::Kind kind)
{
    return kind == ModulePattern::Kind::grid ? "grid" : "detailed";
}
} // namespace

ModulePattern::Step RowTools::newNote (Kind kind)
{
    ModulePattern::Step step;
    step.on = true;
    step.velocity = PatternNotation::mediumVelocity;
    step.length = kind == Kind::detailed ? PatternNotation::defaultLength : 0.0f;
    return step;
}

void RowTools::clear (Rhythm& rhythm)
{
    std::fill (rhythm.beats.begin(), rhythm.beats.begin() + rhythm.steps, ModulePattern::Step {});
}

void RowTools::shift (Rhythm& rhythm, int by)
{
    const auto n = rhythm.steps;
    const auto places = ((by % n) + n) % n;
    std::rotate (rhythm.beats.begin(), rhythm.beats.begin() + (n - places), rhythm.beats.begin() + n);
}

void RowTools::reverse (Rhythm& rhythm)
{
    std::reverse (rhythm.beats.begin(), rhythm.beats.begin() + rhythm.steps);
}

void RowTools::fillEvery (Rhythm& rhythm, Kind kind, int n)
{
    jassert (n > 0);

    for (int b = 0; b < rhythm.steps; ++b)
        rhythm.beats[(size_t) b] = b % n == 0 ? newNote (kind) : ModulePattern::Step {};
}

juce::Result RowTools::fillEuclidean (Rhythm& rhythm, Kind kind, int hits, int rotation)
{
    if (hits < 0 || hits > rhythm.steps)
        return juce::Result::fail ("a Euclidean rhythm has 0 to " + juce::String (rhythm.steps) + " hits over " + Plural::count (rhythm.steps, "step", "steps"));

    std::vector<ModulePattern::Step> steps;

    if (const auto read = PatternNotation::parseSteps (PatternGenerator::euclideanSteps (hits, rhythm.steps, rotation), kind, steps); read.failed())
        return read;

    clear (rhythm);
    std::copy (steps.begin(), steps.begin() + std::min ((int) steps.size(), rhythm.steps), rhythm.beats.begin());
    return juce::Result::ok();
}

juce::String RowTools::toText (const Rhythm& rhythm, Kind kind)
{
    ModulePattern single;
    single.kind = kind;
    single.rhythms.push_back (rhythm);
    return PatternNotation::print (single).fromFirstOccurrenceOf ("\n", false, false).trim() + "\n";
}

juce::Result RowTools::fromText (const juce::String& text, Kind kind, int index, Rhythm& rhythm)
{
    // The rhythm's number where it was copied says nothing about where it goes.
    auto lines = juce::StringArray::fromLines (text.trim());
    auto header = juce::StringArray::fromTokens (lines[0], " \t", {});
    header.removeEmptyStrings();

    if (header[0] == "rhythm" && header[1].containsOnly ("0123456789") && header[1].isNotEmpty())
        header.remove (1);

    lines.set (0, header.joinIntoString (" "));

    ModulePattern pattern;

    if (const auto parsed = PatternNotation::parse (juce::String (kindWord (kind)) + "\n" + lines.joinIntoString ("\n"), pattern); parsed.failed())
        return parsed;

    if (pattern.rhythms.size() != 1)
        return juce::Result::fail ("the clipboard holds " + Plural::count ((int) pattern.rhythms.size(), "rhythm", "rhythms") + ", not one");

    rhythm = pattern.rhythms.front();
    rhythm.index = index;
    return juce::Result::ok();
}
