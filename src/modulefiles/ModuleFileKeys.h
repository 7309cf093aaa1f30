#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The names of the settings in module files, and the only place that spells them.

    A setting is a "PARAM" child whose first property, "id", names it and whose second
    property holds its value. Beat keys are a stem, the rhythm index, "B" and the beat
    number ("VelocityR3B12"); rhythm keys are a stem and the rhythm index ("numberOfBars3").
    The two kinds of file name the same meanings differently; a grid file names fewer.
*/
struct ModuleFileKeys final
{
    /** A stem of each field; nullptr for a field the kind of file does not hold. */
    const char* beatOn;
    const char* velocity;
    const char* noteLength;
    const char* semitone;
    const char* octave;
    const char* sustain;
    const char* rhythmOn;
    const char* numberOfBeats; // in a grid file also the selection
    const char* numberOfBars;
    const char* selectionOfBeats;

    static const ModuleFileKeys detailed;
    static const ModuleFileKeys grid;

    static juce::String beatKey (const char* stem, int rhythm, int beat);
    static juce::String rhythmKey (const char* stem, int rhythm);

    /** Detailed files only: bars of silence before the first rhythm. */
    static constexpr const char* barOffset = "barOffset";

    /** The property that names a setting. */
    static constexpr const char* id = "id";

    /** A setting of this name sets the kind of file; so does the last child whose first
        property has this name, which a load appends from the file's extension. */
    static constexpr const char* fileType = "fileType";

    /** The rhythm index in a key of a grid file's stem with digits after it ("RhythmOnOff7",
        "beatOnOff7B3"; a beat key needs a beat number too), or -1 for any other key. */
    static int gridRhythmOf (const juce::String& key);
};
