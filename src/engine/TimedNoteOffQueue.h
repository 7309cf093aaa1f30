#pragma once

#include "engine/MessagePool.h"
#include "engine/PoolAllocator.h"
#include "engine/QueuedMessage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <utility>

//==============================================================================
/** A voice's note-offs that wait for their position in the cycle, kept in order of that
    position so that a block finds the ones it covers by search instead of looking at all.

    Each entry remembers when it was queued, so the due ones still leave in the order they
    came, and those queued in the current block keep their note-on offset until endBlock().
    Entries live in blocks of the voice's pool; the order is an array of their numbers.
*/
class TimedNoteOffQueue final
{
public:
    using MessageList = std::list<QueuedMessage, PoolAllocator<QueuedMessage>>;

    /** An entry's block number in the pool's store, which may hold at most maxStoreBlocks. */
    using EntryNumber = std::uint16_t;
    static constexpr int maxStoreBlocks = 1 << 16;

    /** capacity: the most entries the pool lets the voice hold; the pool's store may hold
        no more than maxStoreBlocks. dueScratch: room for
        capacity numbers while moveDueTo runs, which voices that never run it at the same
        time may share; null to own it. */
    TimedNoteOffQueue (MessagePool& poolToUse, int capacity, EntryNumber* dueScratch);
    ~TimedNoteOffQueue();

    //==============================================================================
    /** Queues an entry, counted as queued in the current block. Returns false, queueing
        nothing, when the pool has no room. */
    bool push_back (const QueuedMessage& entry);

    std::size_t size() const noexcept { return (std::size_t) count; }
    bool empty() const noexcept { return count == 0; }

    /** A copy of the entry queued first, with its note-on offset as it stands now. Call
        only when not empty. */
    QueuedMessage front() const noexcept;

    void clear() noexcept;

    /** From now on, the entries waiting count as queued in an earlier block. */
    void endBlock() noexcept
    {
        ++epoch;
        numQueuedThisBlock = 0;
    }

    //==============================================================================
    /** True when the oldest entry of each note stands for all of its note: every entry is a
        note-off on one channel, queued in an earlier block. */
    bool holdsOnlyEarlierNoteOffsOfOneChannel() const noexcept;

    /** Calls send (message) for the oldest entry of each note, oldest first: the first
        note-off of each note that moveAllTo would give. Call it only when
        holdsOnlyEarlierNoteOffsOfOneChannel(). */
    template <typename Send>
    void forEachNotesOldest (Send&& send) const;

    /** Empties the queue without giving its entries' blocks back to the pool: the voice
        that keeps the queue then has its pool account forget them all at once
        (MessagePool::forgetEverything). */
    void forgetEverything() noexcept;

    //==============================================================================
    /** Moves every entry, oldest first, to the end of list at block offset `position`. */
    void moveAllTo (MessageList& list, float position);

    /** Moves the oldest entry not queued in the current block out; false if none. */
    bool takeOldestWaiting (QueuedMessage::ShortMessage& message) noexcept;

    /** Moves the entries due in this block, oldest first, to the end of list with their
        block offsets. A cycle position x in samples (cycleSamples x bars / cycleBars, with
        the bars wrapped into the cycle) is due when offsetOf (x, earliest) gives an offset,
        where earliest is the note-on's offset for an entry queued in this block. Only
        entries whose x lies in one of the windows [start, end) are asked. */
    template <typename OffsetOf>
    void moveDueTo (MessageList& list, float cycleBars, float cycleSamples, const float* windowStarts, const float* windowEnds, int numWindows, OffsetOf&& offsetOf);

    /** At most how many entries moveDueTo would move with these windows: those whose
        positions lie in one of them (every entry where positions cannot be searched). */
    int countInWindows (float cycleBars, float cycleSamples, const float* windowStarts, const float* windowEnds, int numWindows);

    /** A position in bars moved into [0, cycleBars): the cycle's start for a position that
        is not a finite number, unchanged when the cycle has no length. */
    static float wrapIntoCycle (float bars, float cycleBars) noexcept;

private:
    struct Entry
    {
        std::uint64_t sequence = 0; // order of queueing
        QueuedMessage message;
        float key = 0.0f; // the position wrapped into a cycle of keyCycleBars
        std::uint32_t epoch = 0; // the noteOnOffset counts while this equals the queue's

        // The entries of one note number, oldest first (see oldestOfNote).
        EntryNumber olderOfNote = 0, newerOfNote = 0;
    };

    static_assert (sizeof (Entry) <= MessagePool::blockSize, "an entry must fit a pool block");

    struct Range
    {
        int begin, end;
    };

    static constexpr int maxRanges = 8;

    /** The index ranges of the entries whose positions lie in the windows, merged and in
        order; returns how many. Call only with entries and a cycle of positive length. */
    int rangesInWindows (Range* ranges, float cycleBars, float cycleSamples, const float* windowStarts, const float* windowEnds, int numWindows);

    Entry& entryAt (int index) const noexcept { return *static_cast<Entry*> (pool.blockNumber (order[(std::size_t) index])); }
    int noteOnOffsetOf (const Entry& entry) const noexcept { return entry.epoch == epoch ? entry.message.noteOnOffset : -1; }
    QueuedMessage release (int index) noexcept;
    void destroy (Entry& entry) noexcept;
    void linkIntoNote (Entry& entry, EntryNumber number) noexcept;
    void unlinkFromNote (const Entry& entry, EntryNumber number) noexcept;
    static int noteOf (const Entry& entry) noexcept { return entry.message.message.bytes[1] & 0x7f; }
    void removeAt (int index) noexcept;
    void keyFor (float cycleBars);
    int firstNotBelow (float x, float cycleBars, float cycleSamples) const noexcept;
    void sortByAge() noexcept;

    MessagePool& pool;
    int capacity = 0;
    std::unique_ptr<EntryNumber[]> order; // entry numbers by (key, sequence)
    int count = 0;
    std::unique_ptr<EntryNumber[]> ownScratch;
    EntryNumber* scratch = nullptr;
    std::uint64_t nextSequence = 0;
    std::uint32_t epoch = 0;
    float keyCycleBars = 0.0f;
    bool keysInOrder = true;

    // Each note number's entries in a list, oldest first, so that the first note-off of
    // every note is found without looking at all of them.
    std::array<EntryNumber, 128> oldestOfNote {}, newestOfNote {};
    std::array<std::uint16_t, 128> countOfNote {};
    std::array<std::uint16_t, 16> countOfChannel {};
    int numNotNoteOffs = 0;
    int numQueuedThisBlock = 0;

    TimedNoteOffQueue (const TimedNoteOffQueue&) = delete;
    TimedNoteOffQueue& operator= (const TimedNoteOffQueue&) = delete;
};

//==============================================================================
template <typename OffsetOf>
void TimedNoteOffQueue::moveDueTo (MessageList& list,
                                   float cycleBars,
                                   float cycleSamples,
                                   const float* windowStarts,
                                   const float* windowEnds,
                                   int numWindows,
                                   OffsetOf&& offsetOf)
{
    if (count == 0 || ! (cycleBars > 0.0f) || ! (cycleSamples > 0.0f))
        return;

    Range ranges[maxRanges];
    const auto numRanges = rangesInWindows (ranges, cycleBars, cycleSamples, windowStarts, windowEnds, numWindows);

    int numDue = 0;

    // From the last range back, so that removing entries leaves earlier ranges in place.
    for (int r = numRanges; --r >= 0;)
    {
        auto kept = ranges[r].begin;

        for (auto i = ranges[r].begin; i < ranges[r].end; ++i)
        {
            auto& entry = entryAt (i);
            const auto x = cycleSamples * entry.key / cycleBars;
            const auto noteOnOffset = noteOnOffsetOf (entry);
            const auto earliest = noteOnOffset >= 0 ? noteOnOffset : std::numeric_limits<int>::min();

            if (const auto d = offsetOf (x, earliest))
            {
                entry.message.position = (float) *d;
                entry.message.noteOnOffset = noteOnOffset;
                scratch[numDue++] = order[(std::size_t) i];
            }
            else
            {
                order[(std::size_t) kept++] = order[(std::size_t) i];
            }
        }

        const auto removed = ranges[r].end - kept;

        if (removed > 0)
        {
            std::copy (order.get() + ranges[r].end, order.get() + count, order.get() + kept);
            count -= removed;
        }
    }

    std::sort (scratch, scratch + numDue, [this] (EntryNumber a, EntryNumber b)
               { return static_cast<Entry*> (pool.blockNumber (a))->sequence < static_cast<Entry*> (pool.blockNumber (b))->sequence; });

    for (int i = 0; i < numDue; ++i)
    {
        auto* entry = static_cast<Entry*> (pool.blockNumber (scratch[i]));
        const auto message = entry->message;
        destroy (*entry);
        list.push_back (message); // takes the block just given back
    }
}

template <typename Send>
void TimedNoteOffQueue::forEachNotesOldest (Send&& send) const
{
    std::array<std::pair<std::uint64_t, EntryNumber>, 128> oldest;
    int numNotes = 0;

    for (size_t note = 0; note < oldestOfNote.size(); ++note)
        if (countOfNote[note] > 0)
            oldest[(size_t) numNotes++] = { static_cast<const Entry*> (pool.blockNumber (oldestOfNote[note]))->sequence, oldestOfNote[note] };

    std::sort (oldest.begin(), oldest.begin() + numNotes);

    for (int i = 0; i < numNotes; ++i)
        send (static_cast<const Entry*> (pool.blockNumber (oldest[(size_t) i].second))->message);
}
