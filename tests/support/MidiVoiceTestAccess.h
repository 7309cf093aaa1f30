#pragma once

#include "engine/MidiVoice.h"

/** Lets tests read a voice's envelope and key state, which nothing outside the voice needs. */
struct MidiVoiceTestAccess
{
    static bool keyDown (const MidiVoice& v) { return v.keyDown; }
    static bool sustained (const MidiVoice& v) { return v.sustained; }
    static bool releasing (const MidiVoice& v) { return v.releasing; }
    static float releaseLevel (const MidiVoice& v) { return v.releaseLevel; }
    static double releaseLength (const MidiVoice& v) { return v.releaseLength; }
};
