#pragma once

#include "engine/SequencerModule.h"

/** Lets tests read how a module has handed out its voices and the pedal state it keeps. */
struct SequencerModuleTestAccess
{
    using VoiceList = FixedList<MidiVoice*, SequencerModule::numVoices>;

    static bool sustainPedalDown (const SequencerModule& m) { return m.sustainPedalDown; }
    static int index (const SequencerModule& m) { return m.moduleIndex; }

    /** The voices: each by its index, the busy ones in the order they were given notes,
        the idle ones, and which voice plays which note. */
    static const MidiVoice& voice (const SequencerModule& m, int i) { return *m.voices[(size_t) i]; }
    static const VoiceList& activeVoices (const SequencerModule& m) { return m.activeVoices; }
    static const VoiceList& freeVoices (const SequencerModule& m) { return m.freeVoices; }
    static const std::array<MidiVoice*, 128>& noteToVoice (const SequencerModule& m) { return m.noteToVoice; }

    /** Between beginBlock and finishBlock: the beats found for the busy voice at a place in
        activeVoices. */
    static int foundBeats (const SequencerModule& m, int activeIndex) { return m.blockCounts[(size_t) activeIndex]; }
};
