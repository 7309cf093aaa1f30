#pragma once

#include "engine/BlockEvents.h"
#include "engine/EngineConstants.h"
#include "engine/MessagePool.h"
#include "engine/PoolAllocator.h"
#include "engine/QueuedMessage.h"
#include "engine/TimedNoteOffQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <limits>
#include <list>
#include <optional>

//==============================================================================
/** The timing and message queues of a voice.

    Once per block the voice works out which stretches of its module's cycle the block
    covers (its windows), so that any cycle position can be turned into a sample offset.
    Outgoing messages wait in three queues whose nodes come from the voice's own account
    (with a limit of its own) on the store the sequencer owns and shares among all voices,
    so the audio thread never allocates.
*/
class MidiController
{
public:
    /** An entry of the queues. messagesToSend and heldNoteOffs are lists of it so that
        entries move between them by splicing, without touching the pool. */
    using QueuedMessage = ::QueuedMessage;

    using MessageList = std::list<QueuedMessage, PoolAllocator<QueuedMessage>>;

    /** A stretch of the cycle [start, end), in samples, heard from block offset `offset`. */
    struct Window
    {
        float start = -1.0f;
        float end = -1.0f;
        float offset = 0.0f;
    };

    static constexpr int maxWindows = 4;

    /** Enough nodes for every beat of a 32 x 32 pattern to queue its note-on and note-off
        in one block, plus a full cycle of held and of timed note-offs carried over. */
    static constexpr int defaultPoolCapacity = 4 * EngineConstants::maxPatternBeats;

    /** Entries that a store shared by a sequencer's 64 voices is built for: what they can
        really owe, a note-off for each beat of a full 32 x 32 cycle, for every voice at
        once. A voice at its own limit, or a store that is full, sends its oldest waiting
        note-off at once rather than lose it (see queueNote). */
    static constexpr int sharedStoreCapacity = EngineConstants::numModules * EngineConstants::numVoices * EngineConstants::maxPatternBeats;
    static_assert (sharedStoreCapacity <= TimedNoteOffQueue::maxStoreBlocks, "the queues number the store's blocks in 16 bits");

    //==============================================================================
    virtual void modifyMessage (juce::MidiMessage& message, int sampleOffset) = 0;
    virtual bool generateNewNotes() = 0;

    void updateWindows (const juce::AudioPlayHead::CurrentPositionInfo& position, float cycleBars, int n);

    /** The block offset at which a cycle position (in samples) is heard, if the block
        covers it. Windows are tried in block order; the first one that holds the position
        at an offset of at least minimumOffset wins. */
    std::optional<int> offsetInBlock (float cyclePosition, int minimumOffset = std::numeric_limits<int>::min()) const;

    /** Moves every owed note-off into messagesToSend at block offset 0. */
    void flushOldMessages();

    /** Moves the note-offs that fall due into messagesToSend and writes messagesToSend out. */
    void applyMidiMessages (BlockEvents& events);

    /** Queues a pattern note: the note-on at offset d, then releases the held note-offs
        it may release, then queues its own note-off (held, or timed at cycle position
        noteOffBars). Returns false, queueing nothing, if the pool has no room even after
        waiting note-offs of earlier blocks were sent at once into events. */
    bool queueNote (const juce::MidiMessage& noteOn,
                    const juce::MidiMessage& noteOff,
                    int d,
                    bool holdNoteOff,
                    float noteOffBars,
                    BlockEvents& events);

    /** True while any note-off is owed (waiting, held or about to be sent). */
    bool hasOwedNoteOffs() const noexcept;

    /** How many note-offs the voice owes (waiting, held or about to be sent). */
    int countOwedNoteOffs() const noexcept;

    /** At most how many of them this block's windows can send: those about to be sent, the
        held ones (a new note may release them) and the waiting ones the windows cover. */
    int countNoteOffsThisBlockMaySend();

    int getNumFreeQueueEntries() const noexcept { return pool.getNumFree(); }

    //==============================================================================
    double getSampleRate() const noexcept { return sampleRate; }
    float getCycleLengthBars() const noexcept { return cycleLengthBars; }
    float getCycleLengthSamples() const noexcept { return cycleLengthSamples; }

    /** The stretches of the cycle the current block covers, in block order. */
    int getNumWindows() const noexcept { return numWindows; }
    const Window& getWindow (int index) const noexcept { return windows[(size_t) index]; }

protected:
    explicit MidiController (int poolCapacity);

    /** Queues drawing on a shared store; dueScratch as for TimedNoteOffQueue. */
    MidiController (MessagePool& sharedStore, int poolCapacity, TimedNoteOffQueue::EntryNumber* dueScratch);

    // Voices are owned and destroyed as MidiVoice, never through this base.
    ~MidiController() = default;

    void clearWindows() noexcept;

    /** Readies the timing for a sample rate: no cycle and no block known yet. */
    void prepareTiming (double rate) noexcept;

    /** Re-anchors the cycle at a block offset at the next window update. */
    void requestResync (int offset) noexcept;

    /** Forgets the cycle's anchor, a pending resync and the windows. */
    void forgetTiming() noexcept;

    /** Sends every owed note-off at offset 0 of a block of n samples. */
    void sendEverythingOwed (BlockEvents& events, int n);

    /** As sendEverythingOwed, but of the waiting note-offs only each note's first, which is
        all a host needs when nothing starts after them; the queue's blocks are forgotten,
        not given back, so the store's owner must release them all (it does so when every
        voice has let go of everything). Does nothing and returns false unless every owed
        note-off is from an earlier block and those waiting share one channel. */
    bool sendFirstOwedNoteOffsAndForget (BlockEvents& events, int n);

    /** A sample position, truncated toward zero, that is safe to hold in an int. */
    static int truncateToOffset (double value) noexcept;

private:
    // Tests that read the queues and timing, and build queue states no public operation
    // reaches directly.
    friend struct MidiControllerTestAccess;

    MessagePool pool;

    double sampleRate = 0.0;
    float cycleLengthBars = 0.0f;
    float cycleLengthSamples = 0.0f;
    int blockLength = 0;
    bool cycleAnchorSet = false;
    double cycleAnchorPpq = 0.0;
    std::array<Window, maxWindows> windows {};
    int numWindows = 0;
    MessageList messagesToSend;
    TimedNoteOffQueue timedNoteOffs;
    MessageList heldNoteOffs;
    bool hasHeldNoteOffs = false;
    bool resyncPending = false;
    int resyncOffset = 0;

    float cyclePositionAt (double ppq, double samplesPerQuarter) const;
    void addWindow (float start, float end, float offset);
    void storeWindow (float start, float end, float offset);
    bool makeRoom (int numEntries, BlockEvents& events);
    int finalSampleOf (float offset) const noexcept;
    int orderInSample (const QueuedMessage& entry, int sample) const noexcept;

    MidiController (const MidiController&) = delete;
    MidiController& operator= (const MidiController&) = delete;
};
