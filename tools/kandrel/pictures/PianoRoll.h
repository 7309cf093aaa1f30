#pragma once

#include "authoring/TempoMap.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

//==============================================================================
/** A picture of the notes that went into the plug-in and the notes it sent back: time
    runs to the right with bars and beats marked, pitch goes up, and the darker a note
    the louder it is.
*/
class PianoRoll final
{
public:
    struct Note
    {
        double start, end;
        int pitch;
        int velocity;
    };

    /** Pairs note-ons with the next note-off or note-on of their channel and pitch; a
        note still sounding at the end is drawn up to endSeconds.
    */
    static std::vector<Note> pairNotes (const std::vector<std::pair<double, juce::MidiMessage>>& events, double endSeconds);

    static juce::Image draw (const std::vector<Note>& input,
                             const std::vector<Note>& output,
                             const TempoMap& tempoMap,
                             double endSeconds);

    static juce::Result writePng (const juce::Image& image, const juce::File& file);
};
