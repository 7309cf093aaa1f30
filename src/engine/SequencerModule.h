#pragma once

#include "engine/EngineConstants.h"
#include "engine/FixedList.h"
#include "engine/MidiVoice.h"
#include "engine/PatternExchange.h"
#include "engine/RhythmModule.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

//==============================================================================
/** One of the four modules: 16 voices that play its 32 rhythms, each voice for one note
    that the player holds.
*/
class SequencerModule final
{
public:
    static constexpr int numVoices = EngineConstants::numVoices;
    static constexpr int numRhythms = EngineConstants::numRhythms;

    /** A beat a voice plays in the current block, at a block offset. */
    struct BeatHit
    {
        juce::uint16 order; // the beat's place in pattern order
        juce::uint16 beat; // its index in the compiled pattern
        int offset;
    };

    /** Room for every beat of a pattern for each voice: what one block can play at most. */
    static constexpr int maxBeatHits = numVoices * EngineConstants::maxPatternBeats;

    /** onOff and release: the module's raw parameter values. The voices' queues draw on
        queueStore. hitScratch: maxBeatHits entries that the module may use during
        renderBlock; modules that never render at the same time may share them. */
    SequencerModule (int index,
                     std::atomic<float>* onOff,
                     std::atomic<float>* release,
                     MessagePool& queueStore,
                     BeatHit* hitScratch);

    /** Readies the voices for a sample rate. */
    void prepare (double rate);

    /** Takes a note-on, a note-off or a sustain-pedal message; anything else is ignored. */
    void addMessage (juce::MidiMessage message);

    /** The three kinds of message addMessage takes, for callers that know the kind. */
    void handlePedal (int value, double timestamp);
    void handleNoteOn (const juce::MidiMessage& message);
    void handleNoteOff (int noteNumber, double timestamp);

    /** Stops the voice playing a note at once, if any; its note-offs go out at its next
        window update. */
    void stopNote (int noteNumber);

    /** Sends every note-off the voices owe, and a note-off for each played note, at offset
        0; then forgets every voice's state and note. */
    void allNotesOff (juce::MidiBuffer& midiMessages, int n);

    /** Plays one block and appends the module's events to midiMessages. */
    void renderBlock (juce::MidiBuffer& midiMessages, const juce::AudioPlayHead::CurrentPositionInfo& position, int n);

    /** Lays the active rhythms out one after another; returns the cycle length in bars. */
    float layOutRhythms();

    /** Compiles the rhythms and bar offset as they are now and hands the result to the
        audio thread, which plays it from its next block. Call it after every change of
        the settings, from one thread at a time (the sequencer serialises loads). */
    void compilePattern();

    /** The pattern that blocks play from now on. Call it only from the thread that renders,
        or while none does (the file tools read the engine's own pattern this way). */
    const CompiledPattern& currentPattern() noexcept { return patterns.acquire(); }

    /** Returns every voice in use to the idle voices and forgets which note had which voice. */
    void releaseAllVoices();

    int moduleIndex;

private:
    // Lent to the voices, which apply their queues one after another; made before them.
    std::vector<TimedNoteOffQueue::EntryNumber> dueScratch;

public:
    std::vector<std::unique_ptr<MidiVoice>> voices;
    FixedList<MidiVoice*, numVoices> activeVoices;
    FixedList<MidiVoice*, numVoices> freeVoices;
    std::array<MidiVoice*, 128> noteToVoice {};
    std::vector<std::unique_ptr<RhythmModule>> rhythms;
    std::atomic<float> barOffset { 0.0f };
    std::atomic<bool> moduleLoaded { false };
    bool sustainPedalDown = false;
    std::atomic<float>* onOffParameter = nullptr;

private:
    void startNote (const juce::MidiMessage& message, int noteNumber);
    void giveNoteToVoice (MidiVoice& voice, const juce::MidiMessage& message, int noteNumber);
    int findBeats (MidiVoice& voice, const CompiledPattern& pattern, BeatHit* hits) const;
    void playBeat (MidiVoice& voice, const CompiledPattern::PlayedBeat& beat, int offset, juce::MidiBuffer& midiMessages);
    void playFoundBeats (const CompiledPattern& pattern, const std::array<int, numVoices>& counts, juce::MidiBuffer& midiMessages);

    PatternExchange patterns;
    BeatHit* beatHits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerModule)
};
