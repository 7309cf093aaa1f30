#include "audition/ClipRenderer.h"
#include "patterneditor/PatternDocument.h"

#include "support/XdoTool.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace
{
/** Every channel event of a MIDI file, each as its tick and bytes, in file order. */
juce::StringArray channelEvents (const juce::MidiFile& file)
{
    juce::StringArray events;

    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* holder : *file.getTrack (t))
            if (! holder->message.isMetaEvent())
                events.add (juce::String (holder->message.getTimeStamp(), 0) + ": " + juce::String::toHexString (holder->message.getRawData(), holder->message.getRawDataSize()));

    return events;
}

juce::MidiFile readMidiFile (const juce::File& file)
{
    juce::MidiFile midi;
    juce::FileInputStream stream (file);
    EXPECT_TRUE (stream.openedOk() && midi.readFrom (stream)) << file.getFullPathName();
    return midi;
}

/** A clip holding one note from the start for the bars, at the tempo a MIDI file records. */
void writeHeldNote (const juce::File& file, const ClipRenderer::Request& request)
{
    const auto quarters = request.bars * ClipRenderer::beatsPerBar;
    juce::MidiMessageSequence meta, notes;
    meta.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / request.bpm)));
    meta.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4));
    notes.addEvent (juce::MidiMessage::noteOn (1, request.pitch, (juce::uint8) request.velocity));
    notes.addEvent (juce::MidiMessage::noteOff (1, request.pitch).withTimeStamp (quarters * 960.0));

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (meta);
    midi.addTrack (notes);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk() && midi.writeTo (stream));
}

struct ClipCase
{
    const char* module;
    int pitch, velocity;
    double bpm;
    int bars;
};

void PrintTo (const ClipCase& c, std::ostream* os) { *os << c.module << " " << c.pitch << "/" << c.velocity << " at " << c.bpm << " bpm, " << c.bars << " bars"; }

class Clips : public ::testing::TestWithParam<ClipCase>
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-clip-test-" + juce::Uuid().toString());
};

TEST_P (Clips, AreWhatThePluginRendersForTheSavedFileAndAHeldNote)
{
    const auto& c = GetParam();

    PatternDocument document;
    juce::StringArray warnings;
    ASSERT_TRUE (document.open (juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules").getChildFile (c.module), warnings).wasOk());
    const auto saved = folder.getChildFile (juce::String ("saved") + ModuleFile::extensionFor (document.getPattern().kind));
    ASSERT_TRUE (document.saveAs (saved).wasOk());

    ClipRenderer::Request request { document.getPluginReading().settings, c.pitch, c.velocity, c.bpm, c.bars };
    const auto clipFile = folder.getChildFile ("clip.mid");
    ASSERT_TRUE (ClipRenderer::write (request, clipFile).wasOk());

    const auto held = folder.getChildFile ("held.mid"), rendered = folder.getChildFile ("rendered.mid");
    writeHeldNote (held, request);
    const auto output = kandrel::test::runProgram ({ KANDREL_TOOL_PATH, "render", "--module", "0=" + saved.getFullPathName(), held.getFullPathName(), "-o", rendered.getFullPathName() });
    ASSERT_TRUE (rendered.existsAsFile()) << output;
    EXPECT_TRUE (output.contains ("through Kandrel")) << output;

    const auto clip = readMidiFile (clipFile), plugin = readMidiFile (rendered);
    const auto clipEvents = channelEvents (clip), pluginEvents = channelEvents (plugin);

    EXPECT_EQ (clip.getTimeFormat(), 960);
    EXPECT_GT (clipEvents.size(), 4) << "the pattern plays notes";
    EXPECT_EQ (clipEvents.joinIntoString ("\n"), pluginEvents.joinIntoString ("\n"));

    // The clip's own tempo is the one the engine played, and every note ends.
    juce::MidiMessageSequence tempi;
    clip.findAllTempoEvents (tempi);
    ASSERT_EQ (tempi.getNumEvents(), 1);
    EXPECT_DOUBLE_EQ (60.0 / tempi.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), ClipRenderer::recordableBpm (c.bpm));
    std::set<int> sounding;

    for (const auto* holder : *clip.getTrack (1))
    {
        if (holder->message.isNoteOn())
            sounding.insert (holder->message.getNoteNumber());
        else if (holder->message.isNoteOff())
            sounding.erase (holder->message.getNoteNumber());
    }

    EXPECT_TRUE (sounding.empty()) << "notes left sounding: " << sounding.size();
}

// Held notes, a grid module's polymeter, transposed steps, chained rhythms and an offset;
// tempi a MIDI file cannot hold exactly; a lift in mid-block and while notes sound.
INSTANTIATE_TEST_SUITE_P (ClipRenderer,
                          Clips,
                          ::testing::Values (ClipCase { "long-phrase.kandrelk", 60, 100, 120.0, 4 },
                                             ClipCase { "polymeter-stack.kandrelm", 48, 90, 97.0, 3 },
                                             ClipCase { "rising-arpeggio.kandrelk", 55, 127, 133.0, 2 },
                                             ClipCase { "chained-groove.kandrelk", 72, 40, 90.0, 5 },
                                             ClipCase { "seven-eight.kandrelk", 36, 64, 170.0, 1 },
                                             ClipCase { "trance-gate.kandrelk", 64, 110, 60.0, 2 },
                                             ClipCase { "long-phrase.kandrelk", 60, 100, 97.0, 3 },
                                             ClipCase { "stutter-roll.kandrelk", 62, 80, 101.0, 3 }));

TEST (ClipRenderer, LiftsTheKeyAfterTheBarsAndEndsTheNotesSoundingThen)
{
    PatternDocument document;
    juce::StringArray warnings;
    ASSERT_TRUE (document.open (juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules/long-phrase.kandrelk"), warnings).wasOk());
    const auto settings = document.getPluginReading().settings;

    // After 3 bars a held note is sounding when the key goes up; after 4 none is.
    for (const auto& [bars, bpm, cutsANote] : { std::tuple { 3, 97.0, true }, std::tuple { 4, 120.0, false }, std::tuple { 3, 133.0, true } })
    {
        SCOPED_TRACE (juce::String (bars) + " bars at " + juce::String (bpm) + " bpm");
        const auto clip = ClipRenderer::renderEvents ({ settings, 60, 100, bpm, bars });
        const auto longer = ClipRenderer::renderEvents ({ settings, 60, 100, bpm, bars + 1 });
        const auto lift = (juce::int64) std::llround (bars * 4 * 60.0 / ClipRenderer::recordableBpm (bpm) * ClipRenderer::sampleRate);
        const auto liftBlock = lift / ClipRenderer::blockSize * ClipRenderer::blockSize;

        // Up to the block the key goes up in, the clip is the longer clip's beginning.
        std::vector<juce::String> before, longerBefore;
        std::set<int> soundingAtLift;

        for (const auto& e : longer)
            if (e.sample < liftBlock)
            {
                longerBefore.push_back (juce::String (e.sample) + " " + e.message.getDescription());

                if (e.message.isNoteOn())
                    soundingAtLift.insert (e.message.getNoteNumber());
                else if (e.message.isNoteOff())
                    soundingAtLift.erase (e.message.getNoteNumber());
            }

        std::set<int> endedInLiftBlock;

        for (const auto& e : clip)
        {
            if (e.sample < liftBlock)
                before.push_back (juce::String (e.sample) + " " + e.message.getDescription());
            else if (e.message.isNoteOff() && e.sample <= lift)
                endedInLiftBlock.insert (e.message.getNoteNumber());

            EXPECT_FALSE (e.message.isNoteOn() && e.sample >= lift) << "a note starts after the key is up";
            EXPECT_LE (e.sample, lift + ClipRenderer::blockSize) << e.message.getDescription();
        }

        EXPECT_EQ (before, longerBefore);
        EXPECT_EQ (! soundingAtLift.empty(), cutsANote);
        EXPECT_EQ (endedInLiftBlock, soundingAtLift) << "the notes sounding end as the key goes up";
    }
}

TEST (ClipRenderer, PlaysAtATempoTheFileRecordsAndRefusesAnUnwritablePlace)
{
    EXPECT_DOUBLE_EQ (ClipRenderer::recordableBpm (120.0), 120.0);
    EXPECT_DOUBLE_EQ (ClipRenderer::recordableBpm (97.0), 60.0e6 / 618557.0);
    EXPECT_DOUBLE_EQ (ClipRenderer::recordableBpm (5.0), 20.0);

    const auto blocked = juce::File::createTempFile ("not-a-folder");
    ASSERT_TRUE (blocked.replaceWithText ("x"));
    const auto written = ClipRenderer::write ({}, blocked.getChildFile ("clip.mid"));
    EXPECT_TRUE (written.failed());
    EXPECT_TRUE (written.getErrorMessage().startsWith ("cannot write ")) << written.getErrorMessage();
    blocked.deleteFile();
}
} // namespace
