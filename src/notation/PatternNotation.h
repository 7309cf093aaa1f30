#pragma once

#include "notation/ModulePattern.h"

//==============================================================================
/** The plain-text pattern notation: one pattern per file, a line per statement.

        detailed                      the kind: detailed or grid
        name Four on the floor        the description, kept as a comment in the module file
        offset 1                      bars of silence before the first rhythm (detailed)
        rhythm 0 bars 1/2 play 6      a rhythm: index, then off, steps, bars, play
          X.x. x~x(l=2). | o(v=0.3)   its steps, on as many lines as wanted

    A step is "." (rest), "-" (the note before lasts a step longer), or a note "o", "x",
    "X" (soft, medium, loud), followed by "~" (held until the voice's next note) and
    exact values in brackets: v= velocity, l= length in steps, st= semitones, oct= octaves.
    "#" starts a comment. The printer writes the one canonical text of a pattern, which
    the parser reads back into the same pattern.
*/
class PatternNotation final
{
public:
    /** Reads a pattern; fails with "line N: " and why. */
    static juce::Result parse (const juce::String& text, ModulePattern& pattern);

    static juce::String print (const ModulePattern& pattern);

    /** Reads a run of steps (the part of a rhythm's lines after the header) into beats
        from the first; fails with why. Shared by the command line's generators.
    */
    static juce::Result parseSteps (const juce::String& cells,
                                    ModulePattern::Kind kind,
                                    std::vector<ModulePattern::Step>& steps);

    /** The file a pattern's text goes to: the name as given, with ".txt" added when it has
        no extension ("groove" is written as "groove.txt"). */
    static juce::File textFileFor (const juce::File& file);

    static constexpr float softVelocity = 0.4f;
    static constexpr float mediumVelocity = 0.7f;
    static constexpr float loudVelocity = 1.0f;
    static constexpr float defaultLength = 0.5f;

    /** Reads "3", "0.75" or "3/4" as the float the printer writes for it. */
    static std::optional<float> parseNumber (const juce::String& text);

    /** The same, failing with why: not a number, a division by zero, or a value a module
        file cannot hold (beyond a float's range, so infinite, or so small that it reads as 0). */
    static juce::Result readNumber (const juce::String& text, float& value);
};
