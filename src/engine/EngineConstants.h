#pragma once

//==============================================================================
/** The fixed sizes of the engine and the values it falls back on, in one place.
*/
struct EngineConstants final
{
    static constexpr int numModules = 4;
    static constexpr int numVoices = 16; // per module
    static constexpr int numRhythms = 32; // per module
    static constexpr int numBeats = 32; // per rhythm
    static constexpr int maxPatternBeats = numRhythms * numBeats;

    /** A grid module file describes the rhythms 0 to lastGridRhythm (its five layers). */
    static constexpr int numGridLayers = 5;
    static constexpr int lastGridRhythm = numGridLayers - 1;

    /** What JUCE's VST3 client passes on to the host per block; it drops the rest. */
    static constexpr int maxEventsPerBlock = 2048;

    /** The tempo when no host gives one (the plug-in's own clock, the pattern editor's
        audition), and the sample rate assumed before anything gives one. */
    static constexpr double defaultBpm = 120.0;
    static constexpr double defaultSampleRate = 44100.0;

    EngineConstants() = delete;
};
