#pragma once

#include "engine/EngineConstants.h"
#include "engine/EngineParameters.h"
#include "engine/FixedList.h"
#include "engine/MessageKind.h"
#include "engine/SequencerModule.h"
#include "engine/TriggerKeys.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

//==============================================================================
/** The engine's front: routes each played note to a module, tracks the trigger notes
    that narrow that choice, silences everything on request and takes new module settings.
*/
class Sequencer final
{
public:
    static constexpr int numModules = EngineConstants::numModules;

    using ModuleList = FixedList<SequencerModule*, (size_t) numModules>;

    explicit Sequencer (const EngineParameters& parameters);

    //==============================================================================
    /** Readies every voice for a sample rate; called while processing is stopped. */
    void prepare (double rate);

    /** What a message is to the engine: decided once, where it comes in. */
    MessageKind classify (const juce::MidiMessage& message);

    /** Takes one incoming message of the given kind (its timestamp a block offset). */
    void handleMessage (const juce::MidiMessage& message, MessageKind kind);

    /** Plays one block on every module and appends their events to midiMessages: never
        more than maxEventsPerBlock, and never a note-on whose note-off could be lost. The
        events kept for the block (allNotesOff (n), passEvent) and what the buffer holds
        already count as added first, in that order. Of the result, only the buffer's first
        maxEventsPerBlock events are written, as many as a host takes. */
    void renderBlock (juce::MidiBuffer& midiMessages, const juce::AudioPlayHead::CurrentPositionInfo& position, int n);

    /** Keeps an event that passes through for the block, after those kept already, to go
        out with the next renderBlock or sendKeptEvents; room is made for maxEventsPerBlock
        of them beside an all-notes-off's. */
    void passEvent (const juce::uint8* data, int numBytes, int sample) noexcept { blockEvents.add (data, numBytes, sample); }

    /** The bytes the kept events take in a MidiBuffer. */
    int getKeptEventBytes() const noexcept { return blockEvents.getNumBytes(); }

    /** Adds the kept events to the buffer as addEvent would, after its events of their
        sample, but only those that land among its first maxEventsPerBlock events (a host
        takes no more), and forgets them. */
    void sendKeptEvents (juce::MidiBuffer& buffer);

    /** Writes into destination (emptied first) the first maxEventsPerBlock events of what
        sendKeptEvents (held) would leave in held, in no more than roomBytes, the kept
        events first (see BlockEvents::addTo), and forgets them. held is left as it is. */
    void sendKeptEvents (const juce::MidiBuffer& held, juce::MidiBuffer& destination, int roomBytes);

    /** The most events a VST3 host takes from a plug-in in one block; it drops the rest. */
    static constexpr int maxEventsPerBlock = EngineConstants::maxEventsPerBlock;

    /** Every note-off the voices owe, and one for each note being played. */
    int countOwedNoteOffs() const noexcept;

    //==============================================================================
    bool isTriggerMessage (const juce::MidiMessage& message);
    void handleTriggerMessage (const juce::MidiMessage& message);
    void routeNoteOff (juce::MidiMessage message);
    void routeNoteOn (juce::MidiMessage message);
    void noteOnModeRandomSelection (juce::MidiMessage message);
    void noteOnModeRoundRobin (juce::MidiMessage message);
    void noteOnModeRandomHold (juce::MidiMessage message);
    ModuleList eligibleModules();
    void forceNoteOff (juce::MidiMessage message);

    /** Ends every note, appending the note-offs to midiMessages, and forgets every voice,
        route and trigger key. */
    void allNotesOff (juce::MidiBuffer& midiMessages, int n);

    /** As allNotesOff, keeping the note-offs as the first of the block's events instead:
        for renderBlock or sendKeptEvents to send. Comes before any passEvent of the block. */
    void allNotesOff (int n);

    /** Gives a module new settings, which its blocks play from their next block on. Settings
        of no known kind leave the module as it was. May run while blocks are processed. */
    void replaceModuleState (int moduleIndex, const ModuleSettings& settings);

    /** Puts a module back as it was at construction: not loaded, every rhythm and beat
        off. Like replaceModuleState, it may run while blocks are processed. */
    void clearModuleState (int moduleIndex);

    /** Counts the samples of a block towards the two-second hold of mode 3; stops at the
        largest count instead of wrapping round to a negative one. */
    void advanceNoteOnTimer (int n);

    bool isEligible (const SequencerModule& module) const;

    /** The modules, by index. */
    SequencerModule& getModule (int index) noexcept { return *modules[(size_t) index]; }
    const SequencerModule& getModule (int index) const noexcept { return *modules[(size_t) index]; }

    double getSampleRate() const noexcept { return sampleRate; }

private:
    // Tests that repeat a run of the random modes restart the random source, and read the
    // routing state.
    friend struct SequencerTestAccess;

    double sampleRate = 0.0;

    /** The nodes of every voice's queues; declared before the modules, which return their
        nodes to it when they go. */
    MessagePool queueStore { MidiController::sharedStoreCapacity };

    std::vector<std::unique_ptr<SequencerModule>> modules;
    std::unordered_map<int, SequencerModule*> noteToModule;
    TriggerKeys triggerKeys;
    ModuleList activeModules;
    int roundRobinIndex = 0;
    int samplesSinceNoteOn = 0;
    SequencerModule* lastChosenModule = nullptr;
    std::random_device randomDevice { "/dev/urandom" };
    std::mt19937 generator { randomDevice() };
    std::uniform_real_distribution<float> distribution { 0.0f, 1.0f };
    std::atomic<float>* modeParameter = nullptr;
    std::vector<std::atomic<float>*> noteNumberParameters;

    /** Loads may come from the message thread and from a host's restore thread at once;
        each module's compilation and publication run as one. Never taken on the audio thread. */
    std::mutex loadLock;

    /** The most events a block can make before they are capped: every queue entry of the
        store, a note-off for each voice's played note, and what the buffer held already
        (an all-notes-off kept to the limit, and the host's note-offs of keys held across
        Play). */
    static constexpr int maxEventsMadePerBlock = MidiController::sharedStoreCapacity
                                                 + numModules * SequencerModule::numVoices
                                                 + 2 * maxEventsPerBlock;

    /** One store for three kinds of work that never overlap in time: each module's beats
        found for the block, held between its two halves (the first numModules x maxBeatHits
        entries); the voices' room for due entries while they apply their queues (after the
        beats, so apart from them); and the block events' room for sorting, used only once
        every module has finished (the whole store, which holds more than half of the most
        events a block makes). Sharing it keeps an instance half a megabyte smaller. */
    union WorkRoom
    {
        SequencerModule::BeatHit hit;
        BlockEvents::Event event;
        TimedNoteOffQueue::EntryNumber dueEntries[4];
    };

    static_assert (sizeof (WorkRoom) == sizeof (SequencerModule::BeatHit) && sizeof (WorkRoom) == sizeof (BlockEvents::Event)
                       && sizeof (WorkRoom) == sizeof (WorkRoom::dueEntries),
                   "the store is indexed as an array of each kind");

    static constexpr int workRoomForHits = numModules * SequencerModule::maxBeatHits;
    static constexpr int workRoomForDueEntries = MidiController::defaultPoolCapacity / 4;
    static constexpr int workRoomSize = std::max (workRoomForHits + workRoomForDueEntries, maxEventsMadePerBlock - maxEventsMadePerBlock / 2);
    std::unique_ptr<WorkRoom[]> workRoom;

    // The block's events, gathered and put in time order before they go to the host's buffer.
    BlockEvents blockEvents;
    bool limitedLastBlock = false;

    /** The block offset from which note-ons stay unplayed so that the block keeps to
        maxEventsPerBlock; the largest int when all fit. */
    int noteOnLimit (int eventsSoFar, int n);

    /** Puts the events in time order and leaves out every repeated note-off of a note that
        has not started again. */
    static void keepFirstNoteOffs (BlockEvents& events);

    /** Moves the buffer's events into destination if each is a short message (so always in
        a playing block, whose buffer holds only what the plug-in wrote); else leaves them. */
    static bool takeShortEvents (juce::MidiBuffer& source, BlockEvents& destination);

    /** The note's entry in noteToModule, or null for a note number it cannot hold. */
    SequencerModule** findModuleEntry (const juce::MidiMessage& message);
    SequencerModule* drawModule (const ModuleList& candidates);
    void sendToModule (SequencerModule& module, const juce::MidiMessage& message);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sequencer)
};
