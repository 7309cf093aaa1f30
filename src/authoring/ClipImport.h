#pragma once

#include "notation/ModulePattern.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <set>

//==============================================================================
/** Turns the notes of a MIDI clip into a detailed module: onsets quantised to a step grid,
    velocities as step velocities, durations as note lengths in steps, the clip's bars
    split over chained rhythms of at most 32 steps.
*/
class ClipImport final
{
public:
    struct Note
    {
        double start, end; // ticks
        int pitch, velocity;
    };

    struct Clip
    {
        std::vector<Note> notes;
        std::set<int> pitches;
        int ticksPerQuarterNote = 0;
        int numerator = 4, denominator = 4;
        double endTick = 0.0;
    };

    /** Reads the notes of one track (counted from 1) or of all tracks (0); fails with why. */
    static juce::Result readClip (const juce::File& file, int track, Clip& clip);

    struct Summary
    {
        int bars = 0, steps = 0, rhythms = 0, stepsPerRhythm = 0;
        int notesTaken = 0, notesMerged = 0, notesDropped = 0;
        double stepTicks = 0.0, largestErrorTicks = 0.0;
        juce::StringArray warnings;
    };

    /** The steps per rhythm that keep every rhythm a whole number of bars. */
    static int stepsPerRhythmFor (int stepsPerBar);

    /** The most bars a module holds at this grid: 1,024 steps in 32 rhythms. */
    static int maxBarsFor (int stepsPerBar);

    /** Quantises the notes (all of them, or those of one pitch) into a pattern over the
        given bars (0: the clip's own length in whole bars).
    */
    static void quantise (const Clip& clip,
                          int stepsPerBar,
                          int bars,
                          std::optional<int> pitch,
                          const juce::String& description,
                          ModulePattern& pattern,
                          Summary& summary);

    /** What an import did, a line each for the bars, steps, notes and quantisation error,
        then the warnings (as kandrel import prints it and the pattern editor shows it). */
    static juce::String report (const juce::String& fileName,
                                const Clip& clip,
                                int stepsPerBar,
                                std::optional<int> pitch,
                                const Summary& summary);
};
