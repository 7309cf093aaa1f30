#include "engine/MidiController.h"

#include <algorithm>
#include <cmath>

MidiController::MidiController (int poolCapacity)
    : pool (poolCapacity)
    , messagesToSend (PoolAllocator<QueuedMessage> (pool))
    , timedNoteOffs (pool, poolCapacity, nullptr)
    , heldNoteOffs (PoolAllocator<QueuedMessage> (pool))
{
}

MidiController::MidiController (MessagePool& sharedStore, int poolCapacity, TimedNoteOffQueue::EntryNumber* dueScratch)
    : pool (sharedStore, poolCapacity)
    , messagesToSend (PoolAllocator<QueuedMessage> (pool))
    , timedNoteOffs (pool, poolCapacity, dueScratch)
    , heldNoteOffs (PoolAllocator<QueuedMessage> (pool))
{
}

int MidiController::truncateToOffset (double value) noexcept
{
    if (! (value > -2147483648.0))
        return value != value ? 0 : std::numeric_limits<int>::min();

    if (! (value < 2147483647.0))
        return std::numeric_limits<int>::max();

    return (int) value;
}

//==============================================================================
float MidiController::cyclePositionAt (double ppq, double samplesPerQuarter) const
{
    // The remainder is taken in double and only then made float: a float of the whole
    // time since the key press loses samples after a few minutes of a held note.
    const auto cycle = (double) cycleLengthSamples;
    auto p = std::fmod ((ppq - cycleAnchorPpq) * samplesPerQuarter, cycle);

    if (p < 0.0)
        p += cycle;

    return (float) p;
}

void MidiController::clearWindows() noexcept
{
    numWindows = 0;
}

void MidiController::prepareTiming (double rate) noexcept
{
    sampleRate = rate;
    cycleLengthBars = 0.0f;
    cycleLengthSamples = 0.0f;
    blockLength = 0;
}

void MidiController::requestResync (int offset) noexcept
{
    resyncPending = true;
    resyncOffset = offset;
}

void MidiController::forgetTiming() noexcept
{
    cycleAnchorSet = false;
    resyncPending = false;
    clearWindows();
    cycleAnchorPpq = 0.0;
}

void MidiController::sendEverythingOwed (BlockEvents& events, int n)
{
    blockLength = std::max (n, 0);
    flushOldMessages();
    applyMidiMessages (events);
}

bool MidiController::sendFirstOwedNoteOffsAndForget (BlockEvents& events, int n)
{
    if (! messagesToSend.empty() || ! timedNoteOffs.holdsOnlyEarlierNoteOffsOfOneChannel())
        return false;

    for (const auto& entry : heldNoteOffs)
        if (entry.noteOnOffset >= 0)
            return false;

    // What sendEverythingOwed sends, in its order, less the repeats of a note's note-off.
    blockLength = std::max (n, 0);

    if (blockLength > 0)
    {
        timedNoteOffs.forEachNotesOldest ([&events] (const QueuedMessage& entry)
                                          { events.add (entry.message.getRawData(), entry.message.getRawDataSize(), 0); });

        for (const auto& entry : heldNoteOffs)
            events.add (entry.message.getRawData(), entry.message.getRawDataSize(), 0);
    }

    heldNoteOffs.clear();
    hasHeldNoteOffs = false;
    timedNoteOffs.forgetEverything();
    timedNoteOffs.endBlock();
    pool.forgetEverything();
    return true;
}

void MidiController::storeWindow (float start, float end, float offset)
{
    if (numWindows >= maxWindows)
        return;

    windows[(size_t) numWindows++] = { start, end, offset };
}

void MidiController::addWindow (float start, float end, float offset)
{
    if (! (end > start))
        return;

    if (end > cycleLengthSamples)
    {
        // The cycle ends inside this window: the rest of it is heard from the cycle's start.
        if (cycleLengthSamples > start)
            storeWindow (start, cycleLengthSamples, offset);

        storeWindow (0.0f, end - cycleLengthSamples, offset + (cycleLengthSamples - start));
        return;
    }

    storeWindow (start, end, offset);
}

void MidiController::updateWindows (const juce::AudioPlayHead::CurrentPositionInfo& position, float cycleBars, int n)
{
    const auto numSamples = std::max (n, 0);
    cycleLengthBars = cycleBars;
    blockLength = numSamples;

    const auto tempo = position.bpm > 0.0 ? position.bpm : EngineConstants::defaultBpm;
    const auto quartersPerBar = position.timeSigDenominator <= 0
                                    ? 4.0
                                    : (double) position.timeSigNumerator * 4.0 / (double) position.timeSigDenominator;
    const auto samplesPerBar = (float) ((60.0 / tempo) * quartersPerBar * sampleRate);
    cycleLengthSamples = samplesPerBar * cycleLengthBars;

    clearWindows();

    // A pending resync stays pending until a block can place the cycle.
    if (numSamples <= 0 || sampleRate <= 0.0 || cycleLengthSamples <= 0.0f)
        return;

    const auto quartersPerSample = tempo / 60.0 / sampleRate;
    const auto samplesPerQuarter = 1.0 / quartersPerSample;
    const auto blockStart = position.ppqPosition;
    const auto blockEnd = blockStart + quartersPerSample * numSamples;

    if (resyncPending)
    {
        const auto o = resyncOffset < 0 ? 0 : std::min (resyncOffset, numSamples);
        cycleAnchorPpq = blockStart + quartersPerSample * o;
        cycleAnchorSet = true;
        addWindow (0.0f, (float) (numSamples - o), (float) o);
        resyncPending = false;
        flushOldMessages();
        return;
    }

    if (! cycleAnchorSet)
    {
        cycleAnchorPpq = blockStart;
        cycleAnchorSet = true;
    }

    const auto p = cyclePositionAt (blockStart, samplesPerQuarter);

    if (position.isLooping
        && position.ppqLoopEnd > position.ppqLoopStart
        && position.ppqLoopEnd > blockStart
        && blockEnd > position.ppqLoopEnd)
    {
        auto k = std::round ((position.ppqLoopEnd - blockStart) * samplesPerQuarter);
        k = k < 0.0 ? 0.0 : std::min (k, (double) numSamples);
        const auto loopOffset = (int) k;
        const auto p2 = cyclePositionAt (position.ppqLoopStart, samplesPerQuarter);

        addWindow (p, p + (float) loopOffset, 0.0f);
        addWindow (p2, p2 + (float) (numSamples - loopOffset), (float) loopOffset);
        return;
    }

    addWindow (p, p + (float) numSamples, 0.0f);
}

std::optional<int> MidiController::offsetInBlock (float cyclePosition, int minimumOffset) const
{
    for (int i = 0; i < numWindows; ++i)
    {
        const auto& w = windows[(size_t) i];

        if (w.end > w.start && cyclePosition >= w.start && cyclePosition < w.end)
        {
            const auto d = truncateToOffset ((double) std::round (cyclePosition - w.start + w.offset));

            if (d >= minimumOffset)
                return d;
        }
    }

    return std::nullopt;
}

//==============================================================================
void MidiController::flushOldMessages()
{
    timedNoteOffs.moveAllTo (messagesToSend, 0.0f);

    for (auto& entry : heldNoteOffs)
        entry.position = 0.0f;

    messagesToSend.splice (messagesToSend.end(), heldNoteOffs);
}

int MidiController::finalSampleOf (float offset) const noexcept
{
    return std::clamp (truncateToOffset ((double) std::round (offset)), 0, blockLength - 1);
}

int MidiController::orderInSample (const QueuedMessage& entry, int sample) const noexcept
{
    if (! entry.message.isNoteOff())
        return 1;

    // A note that starts and ends on one sample keeps its note-on first; any other note-off
    // at that sample ends an earlier note, so it goes ahead of the note-ons.
    const auto startedHere = entry.noteOnOffset >= 0 && finalSampleOf ((float) entry.noteOnOffset) == sample;
    return startedHere ? 2 : 0;
}

void MidiController::applyMidiMessages (BlockEvents& events)
{
    float windowStarts[maxWindows], windowEnds[maxWindows];

    for (int i = 0; i < numWindows; ++i)
    {
        windowStarts[i] = windows[(size_t) i].start;
        windowEnds[i] = windows[(size_t) i].end;
    }

    timedNoteOffs.moveDueTo (messagesToSend, cycleLengthBars, cycleLengthSamples, windowStarts, windowEnds, numWindows, [this] (float x, int earliest)
                             { return offsetInBlock (x, earliest); });

    if (blockLength > 0)
    {
        // Events of one sample stay in the order they were added, so three
        // passes give a stable order by (sample, note-offs / note-ons / zero-length ends).
        for (int pass = 0; pass < 3; ++pass)
        {
            for (const auto& entry : messagesToSend)
            {
                const auto sample = finalSampleOf (entry.position);

                if (orderInSample (entry, sample) == pass)
                    events.add (entry.message.getRawData(), entry.message.getRawDataSize(), sample);
            }
        }
    }

    messagesToSend.clear();
    timedNoteOffs.endBlock();

    for (auto& entry : heldNoteOffs)
        entry.noteOnOffset = -1;
}

//==============================================================================
bool MidiController::makeRoom (int numEntries, BlockEvents& events)
{
    while (pool.getNumFree() < numEntries)
    {
        // Send the oldest note-off that has waited since an earlier block rather than lose it.
        QueuedMessage::ShortMessage oldest;

        if (! timedNoteOffs.takeOldestWaiting (oldest))
            return false;

        if (blockLength > 0)
            events.add (oldest.getRawData(), oldest.getRawDataSize(), 0);
    }

    return true;
}

bool MidiController::queueNote (const juce::MidiMessage& noteOn,
                                const juce::MidiMessage& noteOff,
                                int d,
                                bool holdNoteOff,
                                float noteOffBars,
                                BlockEvents& events)
{
    if (! makeRoom (2, events))
        return false;

    messagesToSend.push_back ({ noteOn, (float) d, -1 });

    if (hasHeldNoteOffs)
    {
        const auto noteNumber = noteOn.getNoteNumber();

        for (auto it = heldNoteOffs.begin(); it != heldNoteOffs.end();)
        {
            const auto next = std::next (it);

            // A note-off held back in this block is released only by a note that starts
            // no earlier than the note it ends.
            if (it->noteOnOffset <= d)
            {
                if (it->message.getNoteNumber() != noteNumber)
                {
                    it->position = (float) d;
                    messagesToSend.splice (messagesToSend.end(), heldNoteOffs, it);
                }
                else
                {
                    heldNoteOffs.erase (it);
                }
            }

            it = next;
        }

        hasHeldNoteOffs = ! heldNoteOffs.empty();
    }

    if (holdNoteOff)
    {
        heldNoteOffs.push_back ({ noteOff, 0.0f, d });
        hasHeldNoteOffs = true;
    }
    else
    {
        timedNoteOffs.push_back ({ noteOff, noteOffBars, d });
    }

    return true;
}

bool MidiController::hasOwedNoteOffs() const noexcept
{
    return ! (timedNoteOffs.empty() && heldNoteOffs.empty() && messagesToSend.empty());
}

int MidiController::countOwedNoteOffs() const noexcept
{
    return (int) (timedNoteOffs.size() + heldNoteOffs.size() + messagesToSend.size());
}

int MidiController::countNoteOffsThisBlockMaySend()
{
    float windowStarts[maxWindows], windowEnds[maxWindows];

    for (int i = 0; i < numWindows; ++i)
    {
        windowStarts[i] = windows[(size_t) i].start;
        windowEnds[i] = windows[(size_t) i].end;
    }

    return (int) (heldNoteOffs.size() + messagesToSend.size())
           + timedNoteOffs.countInWindows (cycleLengthBars, cycleLengthSamples, windowStarts, windowEnds, numWindows);
}
