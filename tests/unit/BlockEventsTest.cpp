#include "engine/BlockEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
struct Written
{
    int sample;
    std::vector<juce::uint8> bytes;

    bool operator== (const Written& other) const { return sample == other.sample && bytes == other.bytes; }
};

std::vector<Written> contents (const juce::MidiBuffer& buffer)
{
    std::vector<Written> result;

    for (const auto metadata : buffer)
        result.push_back ({ metadata.samplePosition, { metadata.data, metadata.data + metadata.numBytes } });

    return result;
}

/** A short message of the kinds the engine and a host's input hold, now and then one that
    MidiBuffer cuts or leaves out. */
std::vector<juce::uint8> randomMessage (std::mt19937& random)
{
    const auto note = (juce::uint8) (random() % 128);
    const auto value = (juce::uint8) (random() % 128);
    const auto channel = (juce::uint8) (random() % 16);

    switch (random() % 10)
    {
        case 0:
            return { (juce::uint8) (0xb0 | channel), 64, value };
        case 1:
            return { (juce::uint8) (0xc0 | channel), note, value }; // a program change is 2 bytes long
        case 2:
            return { 0xf8 }; // clock
        case 3:
            return { note, value, 0 }; // no status byte: MidiBuffer leaves it out
        case 4:
            return { (juce::uint8) (0x90 | channel), note, 0 };
        case 5:
        case 6:
            return { (juce::uint8) (0x80 | channel), note, 0 };
        default:
            return { (juce::uint8) (0x90 | channel), note, (juce::uint8) (value | 1) };
    }
}
} // namespace

TEST (BlockEvents, GivesTheBufferWhatAddingEachEventInTurnGives)
{
    // Block lengths from none to a large host buffer; event counts up to the limit a VST3
    // host takes and past it; some buffers already hold the host's events.
    struct Case
    {
        int blockLength;
        int numEvents;
        int numHeld;
    };

    const Case cases[] = { { 0, 0, 0 }, { 0, 5, 0 }, { 1, 3, 2 }, { 32, 40, 0 }, { 64, 100, 3 }, { 256, 300, 0 }, { 257, 700, 10 }, { 512, 2048, 0 }, { 2048, 2048, 40 }, { 8192, 2048, 0 }, { 8192, 5000, 100 }, { 70000, 3000, 5 } };

    std::mt19937 random (42);
    BlockEvents events (8192);

    for (const auto& c : cases)
    {
        for (int repeat = 0; repeat < 5; ++repeat)
        {
            juce::MidiBuffer expected, actual;
            const auto span = std::max (c.blockLength, 1);

            for (int i = 0; i < c.numHeld; ++i)
            {
                const auto message = randomMessage (random);
                const auto sample = (int) (random() % (unsigned) span);
                expected.addEvent (message.data(), (int) message.size(), sample);
                actual.addEvent (message.data(), (int) message.size(), sample);
            }

            events.clear();

            for (int i = 0; i < c.numEvents; ++i)
            {
                // Runs in time order, as a voice writes them, with jumps back between runs.
                const auto message = randomMessage (random);
                const auto sample = (random() % 4 == 0) ? 0 : (int) (random() % (unsigned) span);
                expected.addEvent (message.data(), (int) message.size(), sample);
                ASSERT_TRUE (events.add (message.data(), (int) message.size(), sample));
            }

            events.addTo (actual);

            ASSERT_EQ (contents (actual), contents (expected)) << c.blockLength << " samples, " << c.numEvents << " events, " << c.numHeld << " held";
        }
    }
}

TEST (BlockEvents, KeepsTheOrderEventsWereMadeInAtOneSample)
{
    BlockEvents events (16);
    const juce::uint8 first[] = { 0x80, 60, 0 }, second[] = { 0x90, 60, 100 }, third[] = { 0x80, 60, 0 };
    const juce::uint8 later[] = { 0x90, 61, 100 }, earlier[] = { 0x90, 62, 100 };

    events.add (later, 3, 300);
    events.add (first, 3, 7);
    events.add (second, 3, 7);
    events.add (earlier, 3, 0);
    events.add (third, 3, 7);

    juce::MidiBuffer buffer;
    const juce::uint8 hostEvent[] = { 0xb0, 64, 127 };
    buffer.addEvent (hostEvent, 3, 7);
    events.addTo (buffer);

    const std::vector<Written> expected { { 0, { 0x90, 62, 100 } },
                                          { 7, { 0xb0, 64, 127 } },
                                          { 7, { 0x80, 60, 0 } },
                                          { 7, { 0x90, 60, 100 } },
                                          { 7, { 0x80, 60, 0 } },
                                          { 300, { 0x90, 61, 100 } } };
    EXPECT_EQ (contents (buffer), expected);
}

TEST (BlockEvents, AFullListDropsWhatDoesNotFit)
{
    BlockEvents events (2);
    const juce::uint8 note[] = { 0x90, 60, 100 };

    EXPECT_TRUE (events.add (note, 3, 0));
    EXPECT_TRUE (events.add (note, 3, 1));
    EXPECT_FALSE (events.add (note, 3, 2));
    EXPECT_FALSE (events.add (note, 3, 0)) << "still full, whatever the sample";
    EXPECT_EQ (events.size(), 2);

    juce::MidiBuffer buffer;
    events.addTo (buffer);
    EXPECT_EQ (buffer.getNumEvents(), 2);
}

TEST (BlockEvents, ALentSortRoomOfHalfTheCapacitySortsAFullList)
{
    // The sequencer lends room for a little over half its list: a list longer than the room
    // is sorted in two halves and merged. Offsets from a narrow and a wide range (one or
    // more radix passes), ties at every sample, lists shorter and longer than the room.
    struct Case
    {
        int capacity;
        int roomSize;
        int numEvents;
        int span;
    };

    const Case cases[] = { { 2, 1, 2, 1 }, { 3, 2, 3, 2 }, { 101, 51, 101, 7 }, { 101, 51, 51, 7 }, { 101, 51, 52, 7 }, { 1000, 500, 1000, 70000 }, { 1000, 700, 999, 300 }, { 4096, 2048, 4096, 1 << 20 } };
    std::mt19937 random (7);

    for (const auto& c : cases)
    {
        std::vector<BlockEvents::Event> room ((size_t) c.roomSize);
        BlockEvents events;
        events.setCapacity (c.capacity, room.data(), c.roomSize);

        std::vector<BlockEvents::Event> expected;

        for (int i = 0; i < c.numEvents; ++i)
        {
            // The note number tells the events apart, so that a tie out of order shows.
            const juce::uint8 message[] = { 0x90, (juce::uint8) (i % 128), (juce::uint8) (1 + i / 128 % 127) };
            const auto sample = (int) (random() % (unsigned) c.span) - (i % 5 == 0 ? c.span / 2 : 0);
            ASSERT_TRUE (events.add (message, 3, sample));
            expected.push_back (*(events.end() - 1));
        }

        std::stable_sort (expected.begin(), expected.end(), [] (const BlockEvents::Event& a, const BlockEvents::Event& b)
                          { return a.sample < b.sample; });
        events.sortByTime();

        ASSERT_EQ (events.size(), c.numEvents);

        for (int i = 0; i < c.numEvents; ++i)
        {
            const auto& got = *(events.begin() + i);
            const auto& want = expected[(size_t) i];
            ASSERT_TRUE (got.sample == want.sample && std::equal (got.bytes, got.bytes + 3, want.bytes))
                << c.numEvents << " events, room " << c.roomSize << ", at " << i;
        }
    }
}

namespace
{
/** A host's events, told apart from the list's by their kind: channel pressure, which
    randomMessage never makes, or a system-exclusive message of sysexBytes. */
std::vector<juce::uint8> heldMessage (std::mt19937& random, int sysexBytes)
{
    if (sysexBytes > 0)
    {
        std::vector<juce::uint8> sysex ((size_t) sysexBytes, (juce::uint8) (random() % 128));
        sysex.front() = 0xf0;
        sysex.back() = 0xf7;
        return sysex;
    }

    return { (juce::uint8) (0xd0 | (random() % 16)), (juce::uint8) (random() % 128) };
}

bool isHeld (const Written& event)
{
    return (event.bytes[0] & 0xf0) == 0xd0 || event.bytes[0] == 0xf0;
}

/** The list filled at random, the host's events, and what an uncut addTo makes of both. */
struct Merge
{
    juce::MidiBuffer held, whole;
};

Merge fillRandomly (BlockEvents& events, std::mt19937& random, int numEvents, int numHeld, int span, int sysexBytes = 0)
{
    Merge merge;
    events.clear();

    for (int i = 0; i < numHeld; ++i)
    {
        const auto message = heldMessage (random, sysexBytes);
        merge.held.addEvent (message.data(), (int) message.size(), (int) (random() % (unsigned) span));
    }

    BlockEvents copy (numEvents);

    for (int i = 0; i < numEvents; ++i)
    {
        const auto message = randomMessage (random);
        const auto sample = (int) (random() % (unsigned) span);
        events.add (message.data(), (int) message.size(), sample);
        copy.add (message.data(), (int) message.size(), sample);
    }

    merge.whole = merge.held;
    copy.addTo (merge.whole);
    return merge;
}

std::vector<Written> firstOf (std::vector<Written> events, size_t count)
{
    events.resize (std::min (events.size(), count));
    return events;
}

int bytesOf (const std::vector<Written>& events)
{
    int bytes = 0;

    for (const auto& e : events)
        bytes += 6 + (int) e.bytes.size();

    return bytes;
}

struct CutCase
{
    int numEvents;
    int numHeld;
    int maxEvents;
};

/** Fewer events than the cut, as many, more; host's events ahead of, among and behind
    them; offsets from a narrow and a wide range. check gets each filled list. */
template <typename Check>
void forEachCutCase (std::uint32_t seed, Check&& check)
{
    const CutCase cases[] = { { 0, 10, 4 }, { 10, 0, 10 }, { 10, 0, 4 }, { 30, 30, 40 }, { 30, 30, 60 }, { 30, 30, 100 }, { 2048, 2048, 2048 }, { 3000, 10, 2048 }, { 10, 3000, 2048 } };
    std::mt19937 random (seed);
    BlockEvents events (4096);

    for (const auto& c : cases)
    {
        for (int repeat = 0; repeat < 4; ++repeat)
        {
            SCOPED_TRACE (testing::Message() << c.numEvents << " events, " << c.numHeld << " held, cut at " << c.maxEvents);
            check (events, fillRandomly (events, random, c.numEvents, c.numHeld, repeat % 2 == 0 ? 8 : 512), c.maxEvents);
        }
    }
}
} // namespace

TEST (BlockEvents, ACutAddLeavesOutOnlyItsOwnEventsPastTheCut)
{
    forEachCutCase (7, [] (BlockEvents& events, const Merge& merge, int maxEvents)
                    {
                        auto buffer = merge.held;
                        events.addTo (buffer, maxEvents);

                        // The whole add, less the list's events past the first maxEvents.
                        const auto whole = contents (merge.whole);
                        std::vector<Written> expected;

                        for (size_t i = 0; i < whole.size(); ++i)
                            if (i < (size_t) maxEvents || isHeld (whole[i]))
                                expected.push_back (whole[i]);

                        EXPECT_EQ (contents (buffer), expected);
                        EXPECT_EQ (firstOf (contents (buffer), (size_t) maxEvents), firstOf (whole, (size_t) maxEvents)) << "a host takes the same"; });
}

TEST (BlockEvents, AMergeIntoRoomOfOursGivesWhatAHostTookOfTheWholeAdd)
{
    forEachCutCase (11, [] (BlockEvents& events, const Merge& merge, int maxEvents)
                    {
                        const auto heldBefore = contents (merge.held);
                        juce::MidiBuffer destination;
                        destination.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1), 0); // emptied first
                        events.addTo (merge.held, destination, maxEvents, maxEvents * BlockEvents::maxBytesPerEvent);

                        EXPECT_EQ (contents (destination), firstOf (contents (merge.whole), (size_t) maxEvents));
                        EXPECT_EQ (contents (merge.held), heldBefore) << "the host's events stay as they were"; });
}

TEST (BlockEvents, AMergeIntoTooLittleRoomKeepsTheListsEventsAndLeavesOutTheHostsLatest)
{
    // The host's events are system-exclusive messages of 40 bytes: when not all fit, the
    // room takes the list's events first, then the host's in time order until one does
    // not fit.
    struct Case
    {
        int numEvents;
        int numHeld;
        int spareRoom; // beyond the list's events
    };

    const Case cases[] = { { 20, 10, 0 }, { 20, 10, 45 }, { 20, 10, 100 }, { 0, 10, 100 }, { 20, 3, 200 }, { 200, 300, 2000 }, { 2048, 100, 1000 } };
    std::mt19937 random (3);
    BlockEvents events (4096);
    constexpr int maxEvents = 2048;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numEvents << " events, " << c.numHeld << " held, " << c.spareRoom << " bytes spare");
        const auto merge = fillRandomly (events, random, c.numEvents, c.numHeld, 64, 40);
        const auto whole = contents (merge.whole);

        std::vector<Written> own;
        std::copy_if (whole.begin(), whole.end(), std::back_inserter (own), [] (const Written& e)
                      { return ! isHeld (e); });
        const auto room = bytesOf (own) + c.spareRoom;

        juce::MidiBuffer destination;
        events.addTo (merge.held, destination, maxEvents, room);
        const auto written = contents (destination);

        // The whole add, less every host's event from the first that does not fit.
        std::vector<Written> expected;
        auto heldRoom = c.spareRoom;
        auto leavingOut = false;

        for (const auto& e : whole)
        {
            if (isHeld (e))
            {
                leavingOut = leavingOut || 6 + (int) e.bytes.size() > heldRoom;

                if (leavingOut)
                    continue;

                heldRoom -= 6 + (int) e.bytes.size();
            }

            expected.push_back (e);
        }

        EXPECT_EQ (written, firstOf (expected, maxEvents));
        EXPECT_LE (bytesOf (written), room);
        EXPECT_EQ ((int) std::count_if (written.begin(), written.end(), isHeld), std::min (c.numHeld, c.spareRoom / 46));
    }
}
