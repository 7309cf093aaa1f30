#pragma once

#include "engine/EngineConstants.h"
#include "engine/FixedList.h"
#include "engine/MidiVoice.h"
#include "engine/ModuleSettings.h"
#include "engine/PatternExchange.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

//==============================================================================
/** One of the four modules: 16 voices that play its compiled pattern, each voice for one
    note that the player holds.
*/
class SequencerModule final
{
public:
    static constexpr int numVoices = EngineConstants::numVoices;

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
        queueStore. hitScratch: maxBeatHits entries of the module's own, which hold the
        beats found between beginBlock and finishBlock. dueScratch: room for
        MidiController::defaultPoolCapacity entry numbers, which the voices use one after
        another while they apply their queues (see TimedNoteOffQueue), and which modules
        that never finish a block at the same time may share. */
    SequencerModule (int index,
                     std::atomic<float>* onOff,
                     std::atomic<float>* release,
                     MessagePool& queueStore,
                     BeatHit* hitScratch,
                     TimedNoteOffQueue::EntryNumber* dueScratch);

    /** Readies the voices for a sample rate. */
    void prepare (double rate);

    /** The three kinds of message a module takes, once the sequencer has classified them. */
    void handlePedal (int value, double timestamp);
    void handleNoteOn (const juce::MidiMessage& message);
    void handleNoteOff (int noteNumber, double timestamp);

    /** Stops the voice playing a note at once, if any; its note-offs go out at its next
        window update. */
    void stopNote (int noteNumber);

    /** Sends every note-off the voices owe, and a note-off for each played note, at offset
        0; then forgets every voice's state and note. */
    void allNotesOff (BlockEvents& events, int n, bool firstNoteOffsOnly = false);

    /** The first half of a block: advances the release fades, places each busy voice's
        cycle in the block and finds the beats it will play. Sends nothing. */
    void beginBlock (const juce::AudioPlayHead::CurrentPositionInfo& position, int n);

    /** The second half: plays the beats found that start before block offset
        noteOnLimit (the rest stay silent, as if switched off, so nothing is owed for them)
        and sends the note-offs that fall due. */
    void finishBlock (BlockEvents& events, int n, int noteOnLimit);

    /** Between the two halves: the beats found, and the note-offs the voices may send. */
    int countFoundBeats() const noexcept;
    int countNoteOffsThisBlockMaySend();

    /** Every note-off the voices owe, and one for each note being played. */
    int countOwedNoteOffs() const noexcept;

    /** Adds the found beats into buckets by block offset (bucket b holds the offsets d with
        d * numBuckets / n == b). */
    template <size_t numBuckets>
    void countBeatsByOffset (std::array<int, numBuckets>& buckets, int n) const noexcept
    {
        for (size_t r = 0; r < activeVoices.size(); ++r)
            for (int i = 0; i < blockCounts[r]; ++i)
            {
                const auto d = beatHits[r * (size_t) EngineConstants::maxPatternBeats + (size_t) i].offset;
                const auto bucket = (juce::int64) d * (juce::int64) numBuckets / std::max (n, 1);
                ++buckets[(size_t) std::clamp (bucket, (juce::int64) 0, (juce::int64) numBuckets - 1)];
            }
    }

    /** Compiles the settings and hands the result to the audio thread, which plays it from
        its next block. Call it from one thread at a time (the sequencer serialises loads). */
    void compilePattern (const ModuleSettings& settings);

    /** The pattern that blocks play from now on. Call it only from the thread that renders,
        or while none does (the file tools read the engine's own pattern this way). */
    const CompiledPattern& currentPattern() noexcept { return patterns.acquire(); }

    /** Returns every voice in use to the idle voices and forgets which note had which voice. */
    void releaseAllVoices();

    /** Marks the module loaded, then compiles the settings as compilePattern does. */
    void load (const ModuleSettings& settings);

    /** Marks the module unloaded first, so that no note is routed to it while it is
        emptied, then publishes an empty pattern. */
    void unload();

    bool isLoaded() const noexcept { return moduleLoaded.load(); }
    bool isSwitchedOn() const noexcept { return onOffParameter->load() != 0.0f; }

private:
    // Tests that read which voice plays which note, and the pedal state.
    friend struct SequencerModuleTestAccess;

    int moduleIndex;

    std::vector<std::unique_ptr<MidiVoice>> voices;
    FixedList<MidiVoice*, numVoices> activeVoices;
    FixedList<MidiVoice*, numVoices> freeVoices;
    std::array<MidiVoice*, 128> noteToVoice {};
    std::atomic<bool> moduleLoaded { false };
    bool sustainPedalDown = false;
    std::atomic<float>* onOffParameter = nullptr;

    void startNote (const juce::MidiMessage& message, int noteNumber);
    void giveNoteToVoice (MidiVoice& voice, const juce::MidiMessage& message, int noteNumber);
    int findBeats (MidiVoice& voice, const CompiledPattern& pattern, BeatHit* hits) const;
    void playBeat (MidiVoice& voice, const CompiledPattern::PlayedBeat& beat, int offset, BlockEvents& events);
    void playFoundBeats (const CompiledPattern& pattern, int noteOnLimit, BlockEvents& events);

    PatternExchange patterns;
    BeatHit* beatHits;

    // What beginBlock found, for finishBlock.
    const CompiledPattern* blockPattern = nullptr;
    std::array<int, numVoices> blockCounts {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerModule)
};
