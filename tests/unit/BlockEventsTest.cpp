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
