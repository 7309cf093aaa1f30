#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <memory>

//==============================================================================
/** The short MIDI messages the engine makes in one block, in the order it makes them,
    handed to a MidiBuffer as if each had gone in through MidiBuffer::addEvent in that
    order, at a cost proportional to their number.

    MidiBuffer::addEvent searches from the buffer's start for every event, so adding a
    block's events one by one costs the square of their number. Here they are gathered in
    a list made before the first block, sorted by sample offset with a stable radix sort
    (events of one sample keep the order they were made in) and written into the buffer's
    storage directly, which is the one place this class leans on MidiBuffer's layout: each
    event is its sample offset (int32), its size (uint16) and its bytes, in time order.
*/
class BlockEvents final
{
public:
    struct Event
    {
        juce::int32 sample;
        juce::uint8 size;
        juce::uint8 bytes[3];
    };

    BlockEvents() = default;

    /** Room for this many events; allocates, so call it before processing starts. */
    explicit BlockEvents (int room) { setCapacity (room); }

    /** Room for this many events, and room for sorting them: owned (as many events), or
        lent by the caller, who may use it for other work between sorts; lent room must
        outlive this and hold sortRoomSize events, at least half the capacity rounded up
        (more events than the room holds are sorted in two halves and merged). Allocates,
        so call it before processing starts; nothing is initialised, as nothing is read
        before it is written. */
    void setCapacity (int capacity, Event* sortRoom = nullptr, int sortRoomSize = 0);
    int getCapacity() const noexcept { return capacity; }

    void clear() noexcept { numEvents = 0; }
    int size() const noexcept { return numEvents; }
    bool isEmpty() const noexcept { return numEvents == 0; }

    /** Adds a message of up to three bytes, kept as MidiBuffer::addEvent keeps it: cut to
        the length its status byte gives, and left out without a status byte. Returns false,
        adding nothing, when the list is full. */
    bool add (const juce::uint8* data, int numBytes, int sample) noexcept;
    bool add (const juce::MidiMessage& message, int sample) noexcept { return add (message.getRawData(), message.getRawDataSize(), sample); }

    /** Puts the events in time order, keeping the order they were made in at each sample. */
    void sortByTime() noexcept;

    /** After sortByTime, drops every event for which keep (event) is false, in order. */
    template <typename Predicate>
    void keepOnly (Predicate&& keep) noexcept
    {
        int kept = 0;

        for (int i = 0; i < numEvents; ++i)
            if (keep (events[(size_t) i]))
                events[(size_t) kept++] = events[(size_t) i];

        numEvents = kept;
    }

    const Event* begin() const noexcept { return events.get(); }
    const Event* end() const noexcept { return events.get() + numEvents; }

    /** Sorts the events, then adds them to the buffer as addEvent would, one after another:
        each goes after every event the buffer already holds at its sample or earlier. The
        buffer grows only if its storage has no room, as with addEvent. */
    void addTo (juce::MidiBuffer& buffer) { addTo (buffer, std::numeric_limits<int>::max()); }

    /** As addTo, but only the events that land among the buffer's first maxEvents are
        added: a host that takes maxEvents a block takes the same of the buffer as after
        addTo, and the buffer grows by at most maxEvents of these events. */
    void addTo (juce::MidiBuffer& buffer, int maxEvents);

    /** Writes into destination (emptied first) the first maxEvents events of what
        addTo (held, maxEvents) would leave in held, held itself left as it is, in no more
        than roomBytes (destination's storage, so that it never grows). When they do not
        fit, these events take their room first, and from the first of held's events that
        does not fit in what remains, held's events are left out. They always fit when
        roomBytes holds maxEvents events of maxBytesPerEvent and held's are short messages:
        then destination holds exactly what a host that takes maxEvents a block would take
        of held after addTo. */
    void addTo (const juce::MidiBuffer& held, juce::MidiBuffer& destination, int maxEvents, int roomBytes);

    /** The bytes the first maxEvents events take in a MidiBuffer. */
    int getNumBytes (int maxEvents = std::numeric_limits<int>::max()) const noexcept;

    /** The most bytes one event takes in a MidiBuffer: its offset, its size and three bytes. */
    static constexpr int maxBytesPerEvent = (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + 3;

private:
    std::unique_ptr<Event[]> events, ownSortRoom;
    Event* sortRoom = nullptr;
    int sortRoomSize = 0;
    int capacity = 0;
    int numEvents = 0;

    static constexpr int headerSize = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    static void writeEvent (juce::uint8* destination, const Event& event) noexcept;
};
