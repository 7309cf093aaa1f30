#pragma once

#include "engine/EngineConstants.h"
#include "modulefiles/GridModuleRules.h"
#include "modulefiles/ModuleFile.h"
#include "modulefiles/ModuleSettingsReader.h"

#include <array>
#include <vector>

//==============================================================================
/** Everything a module file can say, as a pattern a person can read and write: the kind,
    a description, the bar offset, and the rhythms with their steps.

    Converts to the settings a module file carries and back. Values the engine only tells
    apart as zero or non-zero (on/off, sustain) are kept as flags; every other value is
    kept as the exact float the file holds.
*/
class ModulePattern final
{
public:
    using Kind = ModuleFile::Kind;

    static constexpr int maxSteps = EngineConstants::numBeats;
    static constexpr int maxRhythms = EngineConstants::numRhythms;
    static constexpr int maxGridLayers = GridModuleRules::numLayers;

    struct Step
    {
        bool on = false;
        float velocity = 0.0f;
        float length = 0.0f; // a share of the step; longer than 1 sounds into later steps
        bool sustain = false;
        float semitone = 0.0f, octave = 0.0f;

        bool operator== (const Step& other) const;
        bool isEmpty() const { return *this == Step {}; }
    };

    struct Rhythm
    {
        int index = 0;
        bool on = true;
        int steps = 1;
        float bars = 1.0f;
        float selection = 1.0f; // how many leading steps are played
        std::array<Step, maxSteps> beats {};

        /** Beats past this one hold nothing. */
        int getLastUsedBeat() const;
    };

    Kind kind = Kind::detailed;
    juce::String description;
    float barOffset = 0.0f;
    std::vector<Rhythm> rhythms; // in index order, no index twice

    //==============================================================================
    /** The rules of a kind, each refused with the message every author of patterns gives
        (the notation, the tools, the pattern editor). A value a file may hold but a pattern
        of its kind may not is refused here, so that no writer builds a file the plug-in
        would read differently from what its author sees.
    */
    static juce::Result checkRhythmIndex (Kind kind, int index);
    static juce::Result checkSteps (float steps);
    static juce::Result checkBars (Kind kind, float bars);

    /** How many leading steps play; a grid layer always plays all of its steps. */
    static juce::Result checkSelection (Kind kind, float selection, int steps);

    static juce::Result checkBarOffset (Kind kind, float barOffset);

    /** A note's length as a share of its step: a grid step has none. */
    static juce::Result checkLength (Kind kind, float length);

    static juce::Result checkSustain (Kind kind, bool sustain);

    /** A value of a step by the notation's name (v, l, st, oct): a grid step has a velocity only. */
    static juce::Result checkStepValue (Kind kind, const juce::String& name);

    /** Every value of a step. */
    static juce::Result checkStep (Kind kind, const Step& step);

    /** Every rule for a whole rhythm, its steps included; fails with "rhythm N: " and why. */
    static juce::Result checkRhythm (Kind kind, const Rhythm& rhythm);

    /** Every rule for the whole pattern: rhythms in rising order, each within its kind. */
    juce::Result check() const;

    /** The settings a module file of this pattern holds, in the order they are written. */
    std::vector<ModuleFile::Entry> toEntries() const;

    /** Writes the pattern's module file as ModuleFile::write does, or nothing. */
    juce::Result writeTo (const juce::File& file) const;

    /** The pattern of a module file as its settings were read, of either kind, as the
        plug-in plays them (PlayedValues: 33 steps are taken as 32, a velocity of 2 as 1,
        with its warning). Fails, naming the key, for a value the notation cannot hold
        otherwise (a step count below 1 or not whole, a value that is not a number, an
        unread one included); warns about each key the engine never reads or whose value
        is changed (a non-zero on/off of 0.5 becomes on).
    */
    static juce::Result fromSettings (const ModuleSettingsReader::Reading& reading,
                                      ModulePattern& pattern,
                                      juce::StringArray& warnings);
};
