#pragma once

#include "engine/ModuleSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/** A MIDI clip of a pattern, for a host's track: the audition engine played offline as
    `kandrel render` plays the plug-in for a held note (struck at the start, lifted after the
    chosen bars), and what it sends written as a standard MIDI file.

    The clip's layout is the render's: a first track with the tempo and the 4/4 metre, a
    second with the notes, at 960 ticks a quarter. The engine plays at the tempo the file can
    record (a whole number of microseconds a quarter), so that a host playing the clip at
    the file's tempo hears the notes where the engine put them. After the key is lifted the
    clip runs on as the render does (RenderTail) and ends with the transport stopping.
*/
class ClipRenderer final
{
public:
    struct Request
    {
        ModuleSettings settings;
        int pitch = 60, velocity = 100;
        double bpm = 120.0;
        int bars = 4;
    };

    /** An event the engine sent, with its sample and its time from the start of the clip. */
    struct Event
    {
        juce::int64 sample = 0;
        double seconds = 0.0;
        juce::MidiMessage message;
    };

    /** The engine's events for the request, in the order it sent them. */
    static std::vector<Event> renderEvents (const Request& request);

    /** The clip as a MIDI file. */
    static juce::MidiFile render (const Request& request);

    /** Writes the clip to the file (replacing it); fails with why. */
    static juce::Result write (const Request& request, const juce::File& target);

    /** The tempo the clip plays and records for a wanted one. */
    static double recordableBpm (double bpm);

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int ticksPerQuarterNote = 960;
    static constexpr int beatsPerBar = 4;
    static constexpr int maxBars = 64;
};
