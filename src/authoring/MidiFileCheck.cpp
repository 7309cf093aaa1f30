#include "authoring/MidiFileCheck.h"

#include <cstring>

namespace
{
using Byte = juce::uint8;

juce::String hex (Byte byte)
{
    return "0x" + juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
}

juce::String countOf (juce::uint64 count, const char* singular, const char* plural)
{
    return juce::String ((juce::int64) count) + " " + (count == 1 ? singular : plural);
}

juce::Result unreadable (const juce::String& why)
{
    return juce::Result::fail ("not a readable standard MIDI file: " + why);
}

/** Meta events whose data JUCE reads at fixed places, whatever length the event gives:
    a shorter one would be read past its end. */
struct FixedLengthMeta
{
    Byte type;
    juce::uint32 length;
    const char* name;
};

constexpr FixedLengthMeta fixedLengthMetas[] = {
    { 0x20, 1, "channel prefix" },
    { 0x2f, 0, "end-of-track" },
    { 0x51, 3, "tempo" },
    { 0x54, 5, "SMPTE offset" },
    { 0x58, 4, "time signature" },
    { 0x59, 2, "key signature" },
};

//==============================================================================
/** Steps through the events of one track chunk as JUCE's reader does, refusing every
    event it would misread. */
class TrackWalk final
{
public:
    TrackWalk (const Byte* fileBytes, size_t chunkStart, size_t chunkEnd, int trackNumber)
        : bytes (fileBytes)
        , pos (chunkStart)
        , end (chunkEnd)
        , track (trackNumber)
    {
    }

    juce::Result run()
    {
        Byte runningStatus = 0;

        while (pos < end)
        {
            juce::uint32 delta = 0;

            if (const auto read = readNumber ("a delta time", delta); read.failed())
                return read;

            if (pos >= end)
                return fail ("ends at byte " + at (pos) + " after a delta time, with no event");

            const auto eventStart = pos;
            const auto first = bytes[pos];

            // A data byte first repeats the status before it, which only a channel message sets.
            if (first < 0x80)
            {
                if (runningStatus == 0)
                    return fail ("holds data byte " + hex (first) + " at byte " + at (eventStart)
                                 + " where an event's status byte belongs, with no earlier status to repeat");

                if (const auto read = readChannelData (runningStatus, eventStart); read.failed())
                    return read;

                continue;
            }

            ++pos;
            juce::Result read = juce::Result::ok();

            if (first < 0xf0)
            {
                runningStatus = first;
                read = readChannelData (first, eventStart);
            }
            else if (first == 0xff)
            {
                read = readMeta (eventStart);
            }
            else if (first == 0xf0)
            {
                read = readSystemExclusive (eventStart);
            }
            else if (first == 0xf7)
            {
                read = fail ("holds status byte 0xF7 at byte " + at (eventStart)
                             + ": escape events and system-exclusive messages sent in parts are not read");
            }
            else
            {
                read = fail ("holds status byte " + hex (first) + " at byte " + at (eventStart)
                             + ": standard MIDI files do not carry system real-time or system-common messages in tracks");
            }

            if (read.failed())
                return read;
        }

        return juce::Result::ok();
    }

private:
    static juce::String at (size_t offset) { return juce::String ((juce::int64) offset); }

    juce::Result fail (const juce::String& what) const
    {
        return juce::Result::fail ("track " + juce::String (track) + " " + what);
    }

    /** A variable-length number; the format allows four bytes, and so does JUCE's reader. */
    juce::Result readNumber (const juce::String& what, juce::uint32& value)
    {
        const auto start = pos;
        value = 0;

        for (int i = 0; i < 4; ++i)
        {
            if (pos >= end)
                return fail ("ends inside " + what + " at byte " + at (start));

            const auto byte = bytes[pos++];
            value = (value << 7) | (juce::uint32) (byte & 0x7f);

            if ((byte & 0x80) == 0)
                return juce::Result::ok();
        }

        return fail ("holds " + what + " at byte " + at (start) + " longer than the four bytes a standard MIDI file allows");
    }

    juce::Result readChannelData (Byte status, size_t eventStart)
    {
        const auto numDataBytes = (status & 0xe0) == 0xc0 ? 1 : 2; // program change, channel pressure

        for (int i = 0; i < numDataBytes; ++i, ++pos)
        {
            if (pos >= end)
                return fail ("ends inside the " + hex (status) + " message at byte " + at (eventStart));

            if (bytes[pos] >= 0x80)
                return fail ("holds byte " + hex (bytes[pos]) + " at byte " + at (pos) + " inside the " + hex (status)
                             + " message at byte " + at (eventStart) + ", where a data byte (below 0x80) belongs");
        }

        return juce::Result::ok();
    }

    juce::Result readMeta (size_t eventStart)
    {
        if (pos >= end)
            return fail ("ends inside the meta event at byte " + at (eventStart));

        const auto type = bytes[pos++];
        juce::uint32 length = 0;

        if (const auto read = readNumber ("the length of a meta event", length); read.failed())
            return read;

        if (length > end - pos)
            return fail ("ends inside the meta event at byte " + at (eventStart) + ": it gives "
                         + countOf (length, "byte", "bytes") + ", the track holds " + countOf (end - pos, "more", "more"));

        for (const auto& meta : fixedLengthMetas)
            if (meta.type == type && meta.length != length)
                return fail ("holds a " + juce::String (meta.name) + " meta event at byte " + at (eventStart) + " of "
                             + countOf (length, "data byte", "data bytes") + ", not " + juce::String (meta.length));

        pos += length;
        return juce::Result::ok();
    }

    /** JUCE's reader ignores the length and reads up to the closing 0xF7 or any byte from
        0x80, so the length is held to agree with that. */
    juce::Result readSystemExclusive (size_t eventStart)
    {
        const auto lengthStart = pos;
        juce::uint32 length = 0;

        if (const auto read = readNumber ("the length of a system-exclusive message", length); read.failed())
            return read;

        const auto what = "the system-exclusive message at byte " + at (eventStart);

        if (std::memchr (bytes + lengthStart, 0xf7, pos - lengthStart) != nullptr)
            return fail ("holds " + what + ", longer than is read");

        if (length > end - pos)
            return fail ("ends inside " + what + ": it gives " + countOf (length, "byte", "bytes") + ", the track holds "
                         + countOf (end - pos, "more", "more"));

        if (length == 0 || bytes[pos + length - 1] != 0xf7)
            return fail ("holds " + what + ", which does not end with 0xF7 (messages sent in parts are not read)");

        for (size_t i = pos; i + 1 < pos + length; ++i)
            if (bytes[i] >= 0x80)
                return fail ("holds byte " + hex (bytes[i]) + " at byte " + at (i) + " inside " + what
                             + ", where a data byte (below 0x80) belongs");

        pos += length;
        return juce::Result::ok();
    }

    const Byte* bytes;
    size_t pos, end;
    int track;
};
} // namespace

//==============================================================================
juce::Result MidiFileCheck::check (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const Byte*> (data);

    const auto tagAt = [&] (size_t offset, const char* tag)
    { return offset + 4 <= numBytes && std::memcmp (bytes + offset, tag, 4) == 0; };

    const auto numberAt = [&] (size_t offset, int size)
    {
        juce::uint32 value = 0;

        for (int i = 0; i < size; ++i)
            value = (value << 8) | bytes[offset + (size_t) i];

        return value;
    };

    if (numBytes == 0)
        return unreadable ("the file is empty");

    // JUCE's reader also takes a RIFF file with the header on one of the eight words after its tag.
    constexpr size_t lastRiffWord = 32;
    size_t header = 0;

    if (tagAt (0, "RIFF"))
    {
        header = 4;

        while (header < lastRiffWord && ! tagAt (header, "MThd"))
            header += 4;
    }

    if (! tagAt (header, "MThd"))
        return unreadable ("it does not start with an \"MThd\" header");

    if (numBytes < header + 14)
        return unreadable ("its header chunk is cut short");

    // The reader takes the six bytes after the length as the header, whatever the length says.
    if (const auto length = numberAt (header + 4, 4); length != 6)
        return unreadable ("its header chunk gives " + countOf (length, "byte", "bytes") + ", not 6");

    const auto format = numberAt (header + 8, 2), numChunks = numberAt (header + 10, 2), division = numberAt (header + 12, 2);

    if (format > 2)
        return unreadable ("it is of format " + juce::String (format) + "; formats 0, 1 and 2 exist");

    if (format == 0 && numChunks != 1)
        return unreadable ("a file of format 0 holds one track, not " + juce::String (numChunks));

    if (division == 0)
        return unreadable ("its header gives 0 ticks per quarter note");

    size_t pos = header + 14;
    int track = 0;

    // The header counts chunks; JUCE's reader skips a counted chunk that is not a track.
    for (juce::uint32 chunk = 0; chunk < numChunks; ++chunk)
    {
        if (numBytes - pos < 8)
            return unreadable ("its header announces " + countOf (numChunks, "track", "tracks") + ", but the file ends after "
                               + juce::String (chunk) + ", at byte " + juce::String ((juce::int64) numBytes));

        const auto length = numberAt (pos + 4, 4);

        if (length > numBytes - pos - 8)
            return unreadable ("the chunk at byte " + juce::String ((juce::int64) pos) + " gives " + countOf (length, "byte", "bytes")
                               + ", but only " + juce::String ((juce::int64) (numBytes - pos - 8)) + " follow");

        if (tagAt (pos, "MTrk"))
            if (const auto walked = TrackWalk (bytes, pos + 8, pos + 8 + length, ++track).run(); walked.failed())
                return walked;

        pos += 8 + length;
    }

    if (pos != numBytes)
        return unreadable (countOf (numBytes - pos, "byte follows", "bytes follow") + " the last of its "
                           + countOf (numChunks, "track", "tracks") + ", from byte " + juce::String ((juce::int64) pos));

    return juce::Result::ok();
}

juce::Result MidiFileCheck::read (const juce::File& file, juce::MidiFile& midi, bool createMatchingNoteOffs)
{
    midi.clear();

    if (file.getSize() > maxFileBytes)
        return unreadable ("larger than the " + juce::String (maxFileBytes / (1024 * 1024)) + " MiB a MIDI file is read up to");

    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return juce::Result::fail ("cannot be read");

    if (const auto checked = check (data.getData(), data.getSize()); checked.failed())
        return checked;

    juce::MemoryInputStream stream (data, false);

    if (! midi.readFrom (stream, createMatchingNoteOffs))
    {
        midi.clear();
        return juce::Result::fail ("not a readable standard MIDI file");
    }

    return juce::Result::ok();
}
