/*
 * Stores each waiting message as an entry in a pool block and reaches it by two routes: an array
 * of block numbers sorted by wrapped position, and a linked list per note number. push_back keeps
 * both up to date, while keyFor rewraps and re-sorts the array when a search asks for another
 * cycle length. Searches turn sample windows into index ranges of that array. Removal unlinks an
 * entry from its note, destroys it and gives its block back, and the caller then closes the gap in
 * the array. Entry pointers and numbers therefore hold only until the entry is released.
 */
#include "engine/TimedNoteOffQueue.h"

#include <new>

// The order array gets its full size here, so queueing later takes memory only from the pool. The
// pool is held by reference and must outlive the queue, whose destructor gives blocks back to it.
TimedNoteOffQueue::TimedNoteOffQueue (MessagePool& poolToUse, int maxEntries, EntryNumber* dueScratch)
    : pool (poolToUse)
    , capacity (std::max (maxEntries, 0))
    , order (new EntryNumber[(std::size_t) capacity])
    , scratch (dueScratch)
{
    // Block numbers are kept in 16 bits; in a larger store two blocks could share a number.
    jassert (pool.getStoreCapacity() <= maxStoreBlocks);

    if (scratch == nullptr)
    {
        ownScratch.reset (new EntryNumber[(std::size_t) capacity]);
        scratch = ownScratch.get();
    }
}

TimedNoteOffQueue::~TimedNoteOffQueue()
{
    clear();
}

float TimedNoteOffQueue::wrapIntoCycle (float bars, float cycleBars) noexcept
{
    // Written as a negated comparison so that a NaN cycle length also leaves the position
    // unchanged.
    if (! (cycleBars > 0.0f))
        return bars;

    if (! std::isfinite (bars))
        return 0.0f;

    if (bars >= cycleBars || bars < 0.0f)
    {
        auto wrapped = std::fmod (bars, cycleBars);

        // fmod keeps the sign of its first argument: -0.25 bars in a cycle of 2 gives -0.25, which
        // becomes 1.75.
        if (wrapped < 0.0f)
            wrapped += cycleBars;

        return wrapped;
    }

    return bars;
}

//==============================================================================
bool TimedNoteOffQueue::push_back (const QueuedMessage& message)
{
    // The first test guards the order array, the second the pool, which the message lists may draw
    // on too.
    if (count >= capacity || pool.getNumFree() <= 0)
    {
        jassertfalse; // callers make room first
        return false;
    }

    auto* entry = new (pool.allocate (sizeof (Entry))) Entry();
    entry->sequence = nextSequence++;
    entry->message = message;
    entry->key = wrapIntoCycle (message.position, keyCycleBars);
    entry->epoch = epoch;

    auto index = count;

    // True only for NaN, which can get here while no cycle length is set. It cannot be placed by
    // comparison, so the entry goes to the end.
    if (! (entry->key == entry->key))
    {
        keysInOrder = false; // sorted again once a cycle gives every entry a key
    }
    else if (keysInOrder)
    {
        int low = 0;

        while (low < index)
        {
            const auto middle = low + (index - low) / 2;

            // Passing over equal keys puts the new entry behind them, which keeps ties in order of
            // queueing: key 1.0 pushed into 0.5, 1.0, 1.5 lands at index 2.
            if (entryAt (middle).key <= entry->key)
                low = middle + 1;
            else
                index = middle;
        }
    }

    const auto number = (EntryNumber) pool.numberOf (entry);
    std::copy_backward (order.get() + index, order.get() + count, order.get() + count + 1);
    order[(std::size_t) index] = number;
    ++count;
    linkIntoNote (*entry, number);

    // Counts pushes, not entries still held: taking an entry out does not lower it, so
    // holdsOnlyEarlierNoteOffsOfOneChannel stays false until endBlock or forgetEverything.
    if (message.noteOnOffset >= 0)
        ++numQueuedThisBlock;

    return true;
}

void TimedNoteOffQueue::linkIntoNote (Entry& entry, EntryNumber number) noexcept
{
    const auto note = (size_t) noteOf (entry);

    if (countOfNote[note]++ == 0)
        oldestOfNote[note] = number;
    else
        static_cast<Entry*> (pool.blockNumber (newestOfNote[note]))->newerOfNote = number;

    // For the first entry of a note this copies a stale number, harmless because countOfNote
    // decides where the list ends.
    entry.olderOfNote = newestOfNote[note];
    newestOfNote[note] = number;

    const auto& bytes = entry.message.message.bytes;
    ++countOfChannel[(size_t) (bytes[0] & 0x0f)];

    if (! entry.message.message.isNoteOff())
        ++numNotNoteOffs;
}

void TimedNoteOffQueue::unlinkFromNote (const Entry& entry, EntryNumber number) noexcept
{
    const auto note = (size_t) noteOf (entry);

    // The list's ends are known by the note's oldest and newest; links past them are stale.
    if (--countOfNote[note] > 0)
    {
        if (oldestOfNote[note] == number)
            oldestOfNote[note] = entry.newerOfNote;
        else
            static_cast<Entry*> (pool.blockNumber (entry.olderOfNote))->newerOfNote = entry.newerOfNote;

        if (newestOfNote[note] == number)
            newestOfNote[note] = entry.olderOfNote;
        else
            static_cast<Entry*> (pool.blockNumber (entry.newerOfNote))->olderOfNote = entry.olderOfNote;
    }

    const auto& bytes = entry.message.message.bytes;
    --countOfChannel[(size_t) (bytes[0] & 0x0f)];

    if (! entry.message.message.isNoteOff())
        --numNotNoteOffs;
}

void TimedNoteOffQueue::destroy (Entry& entry) noexcept
{
    // Unlinking comes first, as it reads the entry's neighbours and message bytes, which are gone
    // once the block is returned.
    unlinkFromNote (entry, (EntryNumber) pool.numberOf (&entry));
    entry.~Entry();
    pool.deallocate (&entry, sizeof (Entry));
}

bool TimedNoteOffQueue::holdsOnlyEarlierNoteOffsOfOneChannel() const noexcept
{
    if (numQueuedThisBlock > 0 || numNotNoteOffs > 0)
        return false;

    // An empty queue uses no channel and so passes as well.
    int channelsInUse = 0;

    for (auto n : countOfChannel)
        channelsInUse += n > 0 ? 1 : 0;

    return channelsInUse <= 1;
}

// Entry destructors are not run and the pool is not touched. The note links may stay stale because
// a count of zero hides them.
void TimedNoteOffQueue::forgetEverything() noexcept
{
    count = 0;
    countOfNote.fill (0);
    countOfChannel.fill (0);
    numNotNoteOffs = 0;
    numQueuedThisBlock = 0;
    keysInOrder = true;
}

QueuedMessage TimedNoteOffQueue::front() const noexcept
{
    // The array is sorted by position, not age, so the oldest entry has to be searched for.
    int oldest = 0;

    for (int i = 1; i < count; ++i)
        if (entryAt (i).sequence < entryAt (oldest).sequence)
            oldest = i;

    const auto& entry = entryAt (oldest);
    auto message = entry.message;
    message.noteOnOffset = noteOnOffsetOf (entry);
    return message;
}

// Leaves the entry's number in the order array, so the caller must drop that slot or reset count
// before anything reads it again. The message is copied out before its block goes back, with an
// offset of -1 if it was queued in an earlier block.
QueuedMessage TimedNoteOffQueue::release (int index) noexcept
{
    auto& entry = entryAt (index);
    auto message = entry.message;
    message.noteOnOffset = noteOnOffsetOf (entry);
    destroy (entry);
    return message;
}

void TimedNoteOffQueue::removeAt (int index) noexcept
{
    std::copy (order.get() + index + 1, order.get() + count, order.get() + index);
    --count;
}

void TimedNoteOffQueue::clear() noexcept
{
    for (int i = 0; i < count; ++i)
        release (i);

    count = 0;
}

void TimedNoteOffQueue::sortByAge() noexcept
{
    std::sort (order.get(), order.get() + count, [this] (EntryNumber a, EntryNumber b)
               { return static_cast<Entry*> (pool.blockNumber (a))->sequence < static_cast<Entry*> (pool.blockNumber (b))->sequence; });
    // The array now follows age, so a position search must sort it again first.
    keysInOrder = false;
}

void TimedNoteOffQueue::moveAllTo (MessageList& list, float position)
{
    sortByAge();

    for (int i = 0; i < count; ++i)
    {
        // Releasing before push_back lets the list's node reuse the block, so the move works even
        // with the pool full.
        auto message = release (i);
        message.position = position;
        list.push_back (message); // takes the block just given back
    }

    count = 0;
    keysInOrder = true;
}

bool TimedNoteOffQueue::takeOldestWaiting (QueuedMessage::ShortMessage& message) noexcept
{
    int oldest = -1;

    for (int i = 0; i < count; ++i)
    {
        const auto& entry = entryAt (i);

        // An offset below 0 marks an entry from an earlier block, or one queued without a note-on
        // offset.
        if (noteOnOffsetOf (entry) < 0 && (oldest < 0 || entry.sequence < entryAt (oldest).sequence))
            oldest = i;
    }

    if (oldest < 0)
        return false;

    message = release (oldest).message;
    removeAt (oldest);
    return true;
}

//==============================================================================
void TimedNoteOffQueue::keyFor (float cycleBars)
{
    // With the same cycle and an intact order, blocks skip the sort.
    if (cycleBars == keyCycleBars && keysInOrder)
        return;

    keyCycleBars = cycleBars;

    for (int i = 0; i < count; ++i)
    {
        auto& entry = entryAt (i);
        // Wraps the original position again, not the old key, so a shorter cycle in between loses
        // nothing.
        entry.key = wrapIntoCycle (entry.message.position, cycleBars);
    }

    std::sort (order.get(), order.get() + count, [this] (EntryNumber a, EntryNumber b)
               {
                   const auto& x = *static_cast<Entry*> (pool.blockNumber (a));
                   const auto& y = *static_cast<Entry*> (pool.blockNumber (b));
                   return x.key < y.key || (x.key == y.key && x.sequence < y.sequence); });

    keysInOrder = true;
}

int TimedNoteOffQueue::firstNotBelow (float x, float cycleBars, float cycleSamples) const noexcept
{
    int low = 0, high = count;

    while (low < high)
    {
        const auto middle = low + (high - low) / 2;

        // The same expression as in moveDueTo, so both round alike. With 96000 samples for 2 bars,
        // key 0.5 lies at 24000: a window starting there includes it, one ending there does not.
        if (cycleSamples * entryAt (middle).key / cycleBars < x)
            low = middle + 1;
        else
            high = middle;
    }

    return low;
}

int TimedNoteOffQueue::rangesInWindows (Range* ranges,
                                        float cycleBars,
                                        float cycleSamples,
                                        const float* windowStarts,
                                        const float* windowEnds,
                                        int numWindows)
{
    keyFor (cycleBars);

    // Positions in samples follow the keys' order only for finite lengths; otherwise every
    // entry is asked, as a block rarely meets such a cycle.
    if (! std::isfinite (cycleBars) || ! std::isfinite (cycleSamples))
    {
        ranges[0] = { 0, count };
        return 1;
    }

    int numRanges = 0;

    // The limit keeps writes inside the caller's array, which must hold maxRanges entries.
    for (int w = 0; w < numWindows && numRanges < maxRanges; ++w)
    {
        // Skips empty and reversed windows, and those with a NaN bound.
        if (! (windowEnds[w] > windowStarts[w]))
            continue;

        const auto begin = firstNotBelow (windowStarts[w], cycleBars, cycleSamples);
        const auto end = firstNotBelow (windowEnds[w], cycleBars, cycleSamples);

        if (end > begin)
            ranges[numRanges++] = { begin, end };
    }

    std::sort (ranges, ranges + numRanges, [] (const Range& a, const Range& b)
               { return a.begin < b.begin; });

    // Windows may overlap: an entry is asked once.
    int merged = 0;

    for (int r = 0; r < numRanges; ++r)
    {
        // Ranges that only touch are joined too: [2, 5), [4, 7) and [7, 9) become [2, 9). The
        // results are disjoint and ascending, which moveDueTo needs to remove entries from the
        // back.
        if (merged > 0 && ranges[r].begin <= ranges[merged - 1].end)
            ranges[merged - 1].end = std::max (ranges[merged - 1].end, ranges[r].end);
        else
            ranges[merged++] = ranges[r];
    }

    return merged;
}

int TimedNoteOffQueue::countInWindows (float cycleBars, float cycleSamples, const float* windowStarts, const float* windowEnds, int numWindows)
{
    // The negated tests also turn away NaN, and keep a zero cycle length from becoming a divisor.
    if (count == 0 || ! (cycleBars > 0.0f) || ! (cycleSamples > 0.0f))
        return 0;

    Range ranges[maxRanges];
    const auto numRanges = rangesInWindows (ranges, cycleBars, cycleSamples, windowStarts, windowEnds, numWindows);
    int total = 0;

    for (int r = 0; r < numRanges; ++r)
        total += ranges[r].end - ranges[r].begin;

    return total;
}
