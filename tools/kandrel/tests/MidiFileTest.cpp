/*
 * Builds small MIDI files byte by byte and feeds them to the import and render commands. The
 * helpers put together headers and track chunks with matching lengths, so a case departs from a
 * well-formed file just where it means to, and the byte positions in the expected messages can be
 * counted from their layout. The refusal cases demand status 1, an exact reason and no output file
 * from both commands. The remaining tests check that valid but unusual files are still accepted
 * and played.
 */
#include "ToolRun.h"

#include <gtest/gtest.h>

// The commands that read MIDI files, given files that JUCE's reader would misread: each
// is refused before that reader sees it, naming the byte, and nothing is written.
// scripts/valgrind-midi.sh runs these tests with the tool under valgrind.
namespace
{
using Byte = juce::uint8;
using Bytes = std::vector<Byte>;

// Takes the left side by value and appends to that copy, so the shared tempo track is never
// changed by building a file from it.
Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// A header chunk for a format 1 file at 480 ticks per quarter note (0x01e0). A length above 6 adds
// that many zero bytes after the usual fields. The length must be from 6 to 255: a smaller one
// would wrap round in the unsigned subtraction, and a larger one, like a track count above 255,
// does not fit its single byte.
Bytes header (int numTracks, int length = 6)
{
    return Bytes { 'M', 'T', 'h', 'd', 0, 0, 0, (Byte) length, 0, 1, 0, (Byte) numTracks, 0x01, 0xe0 } + Bytes ((size_t) length - 6, 0);
}

// Puts the chunk name and the length in front of the events, high byte first as MIDI files need
// it. 11 bytes of events give the length 0, 0, 0, 11.
Bytes track (const Bytes& events)
{
    const auto size = (juce::uint32) events.size();
    return Bytes { 'M', 'T', 'r', 'k', (Byte) (size >> 24), (Byte) (size >> 16), (Byte) (size >> 8), (Byte) size } + events;
}

// Bytes 14 to 32: 120 bpm, then the end of the track.
const Bytes tempoTrack = track ({ 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0xff, 0x2f, 0x00 });

/** Two tracks: the tempo, then these events from byte 41. A message JUCE misreads as the
    first of a track is read from bytes that nothing wrote before, which valgrind sees. */
Bytes secondTrack (const Bytes& events)
{
    // The header takes bytes 0 to 13 and the tempo track 14 to 32. The second chunk starts at 33,
    // and its name and length fill 8 bytes, hence the events from byte 41.
    return header (2) + tempoTrack + track (events);
}

/** The same after a note-on at byte 41, from byte 45. */
Bytes afterANote (const Bytes& events)
{
    // The note-on takes four bytes, so an event given here has its delta time at byte 45 and, if
    // that is a single byte, its status at byte 46.
    return secondTrack (Bytes { 0x00, 0x90, 0x3c, 0x64 } + events);
}

// Cuts the file's end while the chunk's length still promises the full size. The count must not be
// larger than the file, as the unsigned subtraction would wrap round.
Bytes withoutLast (Bytes bytes, size_t count)
{
    bytes.resize (bytes.size() - count);
    return bytes;
}

struct BadFile
{
    const char* name;
    Bytes bytes;
    // The reason alone; the test puts the file's path and a colon in front of it.
    juce::String message;
};

// GoogleTest finds this function by its name and uses it to show a parameter. Without it a failure
// would print the raw bytes of the case.
void PrintTo (const BadFile& badFile, std::ostream* out)
{
    *out << badFile.name;
}

const juce::String notCarried (": standard MIDI files do not carry system real-time or system-common messages in tracks");

class MidiFileRefusal : public ToolTestFolder, public ::testing::WithParamInterface<BadFile>
{
};
} // namespace

TEST_P (MidiFileRefusal, ByImportAndRenderWritingNothing)
{
    const auto clip = file ("bad.mid");
    ASSERT_TRUE (clip.replaceWithData (GetParam().bytes.data(), GetParam().bytes.size()));
    // The path is part of the expected text, so the message must say which file was refused as
    // well as why.
    const auto expected = clip.getFullPathName() + ": " + GetParam().message;

    const auto module = file ("out.kandrelk");
    const auto imported = ToolRun::kandrel ({ "import", clip.getFullPathName(), "--all-notes", "-o", module.getFullPathName() });
    EXPECT_EQ (imported.exitCode, 1) << imported.output;
    EXPECT_TRUE (imported.output.contains (expected)) << imported.output;
    EXPECT_FALSE (module.exists());

    const auto out = file ("out.mid"), roll = file ("roll.png");
    // The module is a working example, which leaves the clip as the one thing that can make this
    // command fail.
    const auto rendered = ToolRun::kandrel ({ "render", "--module", "0=" + examples ("modules/straight-eighths.kandrelm").getFullPathName(), clip.getFullPathName(), "-o", out.getFullPathName(), "--piano-roll", roll.getFullPathName() });
    EXPECT_EQ (rendered.exitCode, 1) << rendered.output;
    EXPECT_TRUE (rendered.output.contains (expected)) << rendered.output;
    EXPECT_FALSE (out.exists());
    // The picture is checked as well as the MIDI file, since a refusal must come before either
    // output is started.
    EXPECT_FALSE (roll.exists());
}

// Positions count from byte 0 of the file. In StatusByteInsideANote the delta time is at 45, the
// 0x80 at 46 and the note number at 47, so the stray 0xF8 is at 48. With a single track the events
// start at 14 + 8 = 22, which puts the status byte at 23. TrackCutShort has 4 + 4 = 8 bytes of
// events and loses 2, so 6 follow.
INSTANTIATE_TEST_SUITE_P (
    Files,
    MidiFileRefusal,
    ::testing::Values (
        BadFile { "SongPosition", secondTrack ({ 0x00, 0xf2, 0x10, 0x00 }), "track 2 holds status byte 0xF2 at byte 42" + notCarried },
        BadFile { "TuneRequest", afterANote ({ 0x00, 0xf6, 0x00, 0x80, 0x3c, 0x00 }), "track 2 holds status byte 0xF6 at byte 46" + notCarried },
        BadFile { "TimingClock", secondTrack ({ 0x00, 0xf8, 0x00, 0x90, 0x3c, 0x64 }), "track 2 holds status byte 0xF8 at byte 42" + notCarried },
        BadFile { "ActiveSensingInTheFirstTrack", header (1) + track ({ 0x00, 0xfe, 0x00, 0xff, 0x2f, 0x00 }), "track 1 holds status byte 0xFE at byte 23" + notCarried },
        BadFile { "Escape", secondTrack ({ 0x00, 0xf7, 0x01, 0xf8 }), "track 2 holds status byte 0xF7 at byte 42: escape events and system-exclusive messages sent in parts are not read" },
        BadFile { "SystemExclusiveWithoutItsEnd", afterANote ({ 0x00, 0xf0, 0x03, 0x7e, 0x7f, 0x09 }), "track 2 holds the system-exclusive message at byte 46, which does not end with 0xF7" },
        BadFile { "DataByteWithNoStatus", secondTrack ({ 0x00, 0x3c, 0x64 }), "track 2 holds data byte 0x3C at byte 42 where an event's status byte belongs" },
        BadFile { "StatusByteInsideANote", afterANote ({ 0x00, 0x80, 0x3c, 0xf8 }), "track 2 holds byte 0xF8 at byte 48 inside the 0x80 message at byte 46" },
        BadFile { "TempoOfOneByte", secondTrack ({ 0x00, 0xff, 0x51, 0x01, 0x07 }), "track 2 holds a tempo meta event at byte 42 of 1 data byte, not 3" },
        BadFile { "MetaEventPastTheTrack", afterANote ({ 0x00, 0xff, 0x01, 0x10, 'a' }), "track 2 ends inside the meta event at byte 46: it gives 16 bytes, the track holds 1 more" },
        BadFile { "NoteCutShort", afterANote ({ 0x00, 0x80, 0x3c }), "track 2 ends inside the 0x80 message at byte 46" },
        BadFile { "DeltaTimeCutShort", afterANote ({ 0x83 }), "track 2 ends inside a delta time at byte 45" },
        BadFile { "TrackCutShort", withoutLast (afterANote ({ 0x00, 0x80, 0x3c, 0x00 }), 2), "not a readable standard MIDI file: the chunk at byte 33 gives 8 bytes, but only 6 follow" },
        BadFile { "TrackMissing", header (3) + tempoTrack, "not a readable standard MIDI file: its header announces 3 tracks, but the file ends after 1, at byte 33" },
        BadFile { "BytesAfterTheTracks", header (1) + tempoTrack + Bytes { 0x00, 0x00 }, "not a readable standard MIDI file: 2 bytes follow the last of its 1 track, from byte 33" },
        BadFile { "LongerHeader", header (1, 8) + tempoTrack, "not a readable standard MIDI file: its header chunk gives 8 bytes, not 6" }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

//==============================================================================
TEST_F (ToolTestFolder, AWellFormedFileWithSystemExclusiveMetaEventsAndRunningStatusIsRead)
{
    // A name, a system-exclusive message, then two notes, the second's note-on by running
    // status across a text event.
    const auto bytes = header (2)
                       + track ({ 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xff, 0x2f, 0x00 })
                       + track ({ 0x00, 0xff, 0x03, 0x04, 'D', 'r', 'u', 'm', 0x00, 0xf0, 0x05, 0x7e, 0x7f, 0x09, 0x01, 0xf7, 0x00, 0x90, 0x26, 0x64, 0x83, 0x60, 0x26, 0x00, 0x00, 0xff, 0x01, 0x01, 'x', 0x00, 0x26, 0x50, 0x83, 0x60, 0x80, 0x26, 0x00, 0x00, 0xff, 0x2f, 0x00 });
    // In the second track 0x83 0x60 is a delta time of 3 * 128 + 96 = 480 ticks. The 0x26 0x00
    // after it has no status byte of its own: it repeats the note-on at velocity 0, which ends the
    // first note.
    const auto clip = file ("good.mid");
    ASSERT_TRUE (clip.replaceWithData (bytes.data(), bytes.size()));

    const auto module = file ("good.kandrelk");
    const auto imported = ToolRun::kandrel ({ "import", clip.getFullPathName(), "-o", module.getFullPathName() });
    ASSERT_EQ (imported.exitCode, 0) << imported.output;
    // Pitch 38 is the 0x26 of the track. Both notes must arrive, which fails if the running status
    // is lost at the text event between them.
    EXPECT_TRUE (imported.output.contains ("notes: 2 taken of 2 (pitch 38), 0 merged on one step, 0 dropped")) << imported.output;
    EXPECT_TRUE (module.existsAsFile());

    const auto out = file ("out.mid");
    const auto rendered = ToolRun::kandrel ({ "render", "--module", "0=" + module.getFullPathName(), clip.getFullPathName(), "-o", out.getFullPathName() });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.output;
    // Five fits the system-exclusive message, two note-ons and two note-offs, with the meta events
    // left out.
    EXPECT_TRUE (rendered.output.contains ("in:  2 notes, 5 events")) << rendered.output;
    EXPECT_TRUE (out.existsAsFile());
}

TEST_F (ToolTestFolder, TheExampleClipAndPhraseAreRead)
{
    const auto module = file ("clip.kandrelk");
    const auto imported = ToolRun::kandrel ({ "import", examples ("phrases/groove-clip.mid").getFullPathName(), "-o", module.getFullPathName() });
    ASSERT_EQ (imported.exitCode, 0) << imported.output;
    EXPECT_TRUE (imported.output.contains ("notes: 11 taken of 11")) << imported.output;

    const auto out = file ("demo.mid");
    // The module that import has just written is loaded here, so this also shows that the plug-in
    // accepts it.
    const auto rendered = ToolRun::kandrel ({ "render", "--module", "0=" + module.getFullPathName(), examples ("phrases/demo.mid").getFullPathName(), "-o", out.getFullPathName() });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.output;
    EXPECT_TRUE (out.existsAsFile());
}

TEST_F (ToolTestFolder, ATimeSignatureThatMakesNoBarPlaysAsFourFour)
{
    // The same notes under 4/4 and under a signature whose note value is 1/2^40, which JUCE
    // would turn into a shift out of range: the plug-in must hear 4/4 in both.
    const auto withSignature = [] (Byte numerator, Byte power)
    {
        // The file gives the note value as a power of two, so a power of 2 means quarters. The
        // note lasts 0x8f 0x00 = 15 * 128 = 1920 ticks, one full bar of 4/4.
        return header (2)
               + track ({ 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0xff, 0x58, 0x04, numerator, power, 0x18, 0x08, 0x00, 0xff, 0x2f, 0x00 })
               + track ({ 0x00, 0x90, 0x3c, 0x64, 0x8f, 0x00, 0x80, 0x3c, 0x00, 0x00, 0xff, 0x2f, 0x00 });
    };

    juce::StringArray outputs;

    for (const auto& [name, bytes] : { std::pair { "four-four", withSignature (4, 2) }, std::pair { "no-bar", withSignature (4, 40) } })
    {
        const auto clip = file (juce::String (name) + ".mid");
        ASSERT_TRUE (clip.replaceWithData (bytes.data(), bytes.size()));

        const auto out = file (juce::String (name) + "-out.mid");
        const auto rendered = ToolRun::kandrel ({ "render", "--module", "0=" + examples ("modules/straight-eighths.kandrelm").getFullPathName(), clip.getFullPathName(), "-o", out.getFullPathName() });
        ASSERT_EQ (rendered.exitCode, 0) << rendered.output;

        // Base64 turns the bytes into text that a StringArray can hold and a failure can print.
        juce::MemoryBlock data;
        ASSERT_TRUE (out.loadFileAsData (data));
        outputs.add (data.toBase64Encoding());
    }

    // Compares the two output files byte for byte. The checks in the loop end the test on any
    // failure, so both entries are present here.
    EXPECT_EQ (outputs[0], outputs[1]);
}
