#include "engine/BlockEvents.h"

#include <array>
#include <cstring>

void BlockEvents::setCapacity (int newCapacity, Event* lentSortRoom, int lentSortRoomSize)
{
    const auto size = (size_t) juce::jmax (newCapacity, 0);
    std::unique_ptr<Event[]> newEvents (new Event[size]);
    numEvents = juce::jmin (numEvents, (int) size);
    std::copy (events.get(), events.get() + numEvents, newEvents.get());
    events = std::move (newEvents);
    capacity = (int) size;

    // Half the events and one more is as little room as sortByTime needs.
    jassert (lentSortRoom == nullptr || (size_t) lentSortRoomSize >= size - size / 2);
    ownSortRoom.reset (lentSortRoom == nullptr ? new Event[size] : nullptr);
    sortRoom = lentSortRoom != nullptr ? lentSortRoom : ownSortRoom.get();
    sortRoomSize = lentSortRoom != nullptr ? lentSortRoomSize : (int) size;
}

bool BlockEvents::add (const juce::uint8* data, int numBytes, int sample) noexcept
{
    if (numBytes <= 0 || data[0] < 0x80)
        return true;

    if (numEvents >= capacity)
        return false;

    auto& event = events[(size_t) numEvents++];
    event.sample = sample;

    // As MidiBuffer measures a message: system-exclusive bytes run to their end marker,
    // anything else is as long as its status byte says.
    const auto status = data[0];
    int length = juce::jmin (numBytes, 3);

    if (status == 0xf0 || status == 0xf7)
    {
        int i = 1;

        while (i < length)
            if (data[i++] == 0xf7)
                break;

        length = i;
    }
    else if (status != 0xff)
    {
        length = juce::jmin (length, juce::MidiMessage::getMessageLengthFromFirstByte (status));
    }

    event.size = (juce::uint8) length;
    std::memcpy (event.bytes, data, (size_t) length);
    return true;
}

namespace
{
juce::uint32 keyOf (const BlockEvents::Event& e) noexcept
{
    return (juce::uint32) e.sample ^ 0x80000000u;
}

/** A stable sort of count events by sample, least significant byte first, skipping the
    bytes no two keys differ in: one or two passes for the offsets a block holds. The
    room holds count events; the result is left in first. */
void radixSort (BlockEvents::Event* first, int count, BlockEvents::Event* room) noexcept
{
    if (count < 2)
        return;

    juce::uint32 differing = 0;
    const auto firstKey = keyOf (first[0]);

    for (int i = 1; i < count; ++i)
        differing |= keyOf (first[i]) ^ firstKey;

    auto* from = first;
    auto* to = room;

    for (int shift = 0; shift < 32; shift += 8)
    {
        if (((differing >> shift) & 0xffu) == 0)
            continue;

        std::array<int, 257> starts {};

        for (int i = 0; i < count; ++i)
            ++starts[((keyOf (from[i]) >> shift) & 0xffu) + 1];

        for (size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];

        for (int i = 0; i < count; ++i)
            to[starts[(keyOf (from[i]) >> shift) & 0xffu]++] = from[i];

        std::swap (from, to);
    }

    if (from != first)
        std::copy (from, from + count, first);
}
} // namespace

void BlockEvents::sortByTime() noexcept
{
    if (numEvents < 2)
        return;

    // Most blocks have only a few runs out of order, and many none at all.
    bool sorted = true;

    for (int i = 1; i < numEvents && sorted; ++i)
        sorted = events[(size_t) i - 1].sample <= events[(size_t) i].sample;

    if (sorted)
        return;

    auto* first = events.get();

    if (numEvents <= sortRoomSize)
    {
        radixSort (first, numEvents, sortRoom);
        return;
    }

    // More events than the room holds (only when nearly every owed note-off falls due in
    // one block): each half is sorted on its own, then the later half, moved into the
    // room, is merged in from the back, going after the earlier half's events of its sample.
    const auto later = numEvents / 2;
    const auto earlier = numEvents - later;
    jassert (earlier <= sortRoomSize);
    radixSort (first, earlier, sortRoom);
    radixSort (first + earlier, later, sortRoom);
    std::copy (first + earlier, first + numEvents, sortRoom);

    int i = earlier - 1;
    int j = later - 1;

    for (int k = numEvents - 1; j >= 0; --k)
        first[k] = (i < 0 || sortRoom[j].sample >= first[i].sample) ? sortRoom[j--] : first[i--];
}

void BlockEvents::writeEvent (juce::uint8* destination, const Event& event) noexcept
{
    juce::writeUnaligned<juce::int32> (destination, event.sample);
    juce::writeUnaligned<juce::uint16> (destination + sizeof (juce::int32), (juce::uint16) event.size);
    std::memcpy (destination + headerSize, event.bytes, event.size);
}

int BlockEvents::getNumBytes (int maxEvents) const noexcept
{
    int bytes = 0;

    for (int i = 0; i < juce::jmin (numEvents, maxEvents); ++i)
        bytes += headerSize + events[(size_t) i].size;

    return bytes;
}

void BlockEvents::addTo (juce::MidiBuffer& buffer, int maxEvents)
{
    sortByTime();

    auto& data = buffer.data;
    int next = 0;
    int position = 0;
    int eventsBefore = 0; // the buffer's events ahead of position

    // Each run of events that goes in before the same held event is inserted in one move,
    // so adding to an empty buffer, or after everything in it, is one append.
    while (next < numEvents)
    {
        const auto sample = events[(size_t) next].sample;

        while (position < data.size() && juce::readUnaligned<juce::int32> (data.begin() + position) <= sample)
        {
            position += headerSize + juce::readUnaligned<juce::uint16> (data.begin() + position + sizeof (juce::int32));
            ++eventsBefore;
        }

        // Every later event lands further back still.
        if (eventsBefore >= maxEvents)
            break;

        const auto nextHeldSample = position < data.size() ? juce::readUnaligned<juce::int32> (data.begin() + position)
                                                           : std::numeric_limits<juce::int32>::max();
        int runEnd = next;
        int runBytes = 0;

        while (runEnd < numEvents && eventsBefore + (runEnd - next) < maxEvents
               && (position >= data.size() || events[(size_t) runEnd].sample < nextHeldSample))
            runBytes += headerSize + events[(size_t) runEnd++].size;

        data.insertMultiple (position, 0, runBytes);
        auto* destination = data.begin() + position;

        for (int i = next; i < runEnd; ++i)
        {
            writeEvent (destination, events[(size_t) i]);
            destination += headerSize + events[(size_t) i].size;
        }

        position += runBytes;
        eventsBefore += runEnd - next;
        next = runEnd;
    }
}

void BlockEvents::addTo (const juce::MidiBuffer& held, juce::MidiBuffer& destination, int maxEvents, int roomBytes)
{
    jassert (&held != &destination);
    sortByTime();
    destination.clear();

    const auto* heldBytes = held.data.begin();
    const auto heldSize = held.data.size();
    const auto numOwn = juce::jmin (numEvents, juce::jmax (maxEvents, 0));

    // The merge as addTo makes it, in order: a held event goes ahead of these at its
    // sample, and held events go in while they fit in heldRoom.
    const auto merge = [&] (int heldRoom, auto&& takeHeld, auto&& takeOwn)
    {
        int position = 0, next = 0;

        for (int written = 0; written < maxEvents;)
        {
            if (position < heldSize && (next >= numOwn || juce::readUnaligned<juce::int32> (heldBytes + position) <= events[(size_t) next].sample))
            {
                const auto size = headerSize + juce::readUnaligned<juce::uint16> (heldBytes + position + sizeof (juce::int32));

                if (size > heldRoom)
                {
                    position = heldSize; // this and every later held event are left out
                    continue;
                }

                takeHeld (heldBytes + position, size);
                heldRoom -= size;
                position += size;
            }
            else if (next < numOwn)
            {
                takeOwn (events[(size_t) next++]);
            }
            else
            {
                break;
            }

            ++written;
        }
    };

    const auto measure = [&] (int heldRoom)
    {
        int total = 0;
        merge (
            heldRoom,
            [&total] (const juce::uint8*, int size)
            { total += size; },
            [&total] (const Event& event)
            { total += headerSize + event.size; });
        return total;
    };

    // Everything, if it fits; else these take their room first.
    auto heldRoom = std::numeric_limits<int>::max();
    auto total = measure (heldRoom);

    if (total > roomBytes)
    {
        heldRoom = roomBytes - getNumBytes (numOwn);
        total = measure (heldRoom);
    }

    jassert (total <= roomBytes);
    destination.data.insertMultiple (0, 0, total);
    auto* out = destination.data.begin();

    merge (
        heldRoom,
        [&out] (const juce::uint8* bytes, int size)
        {
               std::memcpy (out, bytes, (size_t) size);
               out += size; },
        [&out] (const Event& event)
        {
               writeEvent (out, event);
               out += headerSize + event.size; });
}
