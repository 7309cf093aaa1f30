/*
 * Takes rhythms back and forth between module files, pattern text and MIDI clips by running the
 * tool, and checks that what the engine would play comes through. A test usually chains runs, each
 * reading the file the one before it wrote, so exit codes are mostly asserted before a result is
 * opened. EngineView flattens a module file into named numbers, which lets two files be compared
 * whole or one field be looked up. The parameterised suites hold their cases in tables of
 * arguments and expected text, with tokens such as @OUT filled in when the test runs.
 */
#include "ToolRun.h"
#include "modulefiles/ModuleFile.h"
#include "notation/PatternNotation.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

// make, export, import and the pattern picture, run as a user runs them; the module files
// they write are read back with the plug-in's own reading code.
namespace
{
ToolRun kandrel (juce::StringArray args)
{
    return ToolRun::kandrel (std::move (args));
}

// An empty name gives the patterns folder itself, which is how the tests below fill in the
// @PATTERNS token.
juce::File fixture (const juce::String& name)
{
    return juce::File (KANDREL_TOOL_TEST_DIR).getChildFile ("patterns").getChildFile (name);
}

/** Every field the engine takes from a module file: its settings as the plug-in reads them. */
struct EngineView
{
    // Runs parallel to names: the value at index i belongs to the name at index i. Everything is
    // held as float, so one list can carry the kind, switches, counts and velocities alike.
    std::vector<float> values;
    juce::StringArray names;

    static EngineView of (const juce::File& file)
    {
        ModuleFile::Contents contents;
        const auto read = ModuleFile::read (file, contents);
        // This has to be EXPECT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. After a failed read the view is still filled, from whatever
        // contents then holds, so look at this failure before any later mismatch.
        EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();

        const auto& settings = contents.reading.settings;
        EngineView view;
        // Both lists grow only here, which keeps their indices in step.
        const auto add = [&view] (const juce::String& name, float value)
        {
            view.names.add (name);
            view.values.push_back (value);
        };

        add ("kind", (float) settings.kind);
        add ("barOffset", settings.barOffset);

        for (size_t r = 0; r < settings.rhythms.size(); ++r)
        {
            const auto& rhythm = settings.rhythms[r];
            // Rhythms are named from 0 but beats from 1, so "rhythm 0 beat 5 on" is
            // rhythms[0].beats[4].on. Tests look fields up by these exact strings, so a change of
            // wording here has to be made there too.
            const auto name = "rhythm " + juce::String ((int) r);
            add (name + " on", rhythm.on);
            add (name + " beats", rhythm.numberOfBeats);
            add (name + " bars", rhythm.numberOfBars);
            add (name + " selection", rhythm.selectionOfBeats);

            for (size_t b = 0; b < rhythm.beats.size(); ++b)
            {
                const auto& beat = rhythm.beats[b];
                const auto prefix = name + " beat " + juce::String ((int) b + 1);
                add (prefix + " on", beat.on);
                add (prefix + " velocity", beat.velocity);
                add (prefix + " length", beat.noteLength);
                add (prefix + " semitone", beat.semitone);
                add (prefix + " octave", beat.octave);
                add (prefix + " sustain", beat.sustain);
            }
        }

        return view;
    }
};

// Compares field by field with exact float equality, so a value that is merely rounded on its way
// through the text counts as a difference. The ASSERT on the sizes leaves only this helper; the
// calling test carries on after it.
void expectSameEngineView (const juce::File& original, const juce::File& remade)
{
    const auto a = EngineView::of (original), b = EngineView::of (remade);
    ASSERT_EQ (a.values.size(), b.values.size());
    // Stops reporting after five mismatches, as one shifted beat could otherwise list every field
    // behind it. The count goes up inside the failure message, so it moves only when a field
    // differs.
    int differences = 0;

    for (size_t i = 0; i < a.values.size() && differences < 5; ++i)
        if (a.values[i] != b.values[i])
            ADD_FAILURE() << a.names[(int) i] << ": " << a.values[i] << " became " << b.values[i] << " (" << ++differences << ")";
}

// Reduces an exported pattern to its bare steps: lines indented by two spaces are kept, their
// spaces removed, and the rest joined. "  X..x ..x." becomes "X..x..x.", and several step lines
// run together into one string.
juce::String stepsOf (const juce::String& exported)
{
    juce::StringArray lines;
    lines.addLines (exported);
    juce::String cells;

    for (const auto& line : lines)
        if (line.startsWith ("  "))
            cells << line.removeCharacters (" ");

    return cells;
}
} // namespace

//==============================================================================
class ExportThenMake : public ToolTestFolder, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (ExportThenMake, GivesAFileTheEnginePlaysIdentically)
{
    // The parameter names its folder by a token, and the build's real folder is put in here.
    // Replacing a token that does not occur changes nothing, so all three replacements can be
    // chained for each parameter.
    const auto original = juce::File (juce::String (GetParam()).replace ("@EXAMPLES", KANDREL_EXAMPLES_DIR).replace ("@TESTDATA", KANDREL_TEST_DATA_DIR).replace ("@PATTERNS", fixture ({}).getFullPathName()));
    ASSERT_TRUE (original.existsAsFile()) << original.getFullPathName();

    const auto pattern = file ("pattern.txt");
    // The extension is carried over because it decides which kind of module file is made; a
    // pattern of the other kind would be refused.
    const auto remade = file ("remade" + original.getFileExtension());

    const auto exported = kandrel ({ "export", original.getFullPathName(), "-o", pattern.getFullPathName() });
    ASSERT_EQ (exported.exitCode, 0) << exported.output;
    const auto made = kandrel ({ "make", pattern.getFullPathName(), "-o", remade.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output << "\n"
                                 << pattern.loadFileAsString();

    expectSameEngineView (original, remade);

    // The description survives as the file's comment.
    ModuleFile::Contents before, after;
    ASSERT_TRUE (ModuleFile::read (original, before).wasOk());
    ASSERT_TRUE (ModuleFile::read (remade, after).wasOk());
    EXPECT_EQ (after.description, before.description);
}

INSTANTIATE_TEST_SUITE_P (Files,
                          ExportThenMake,
                          ::testing::Values ("@EXAMPLES/modules/chained-groove.kandrelk",
                                             "@EXAMPLES/modules/straight-eighths.kandrelm",
                                             "@EXAMPLES/modules/syncopated.kandrelm",
                                             "@TESTDATA/groove.kandrelk",
                                             "@TESTDATA/eighths.kandrelm",
                                             "@TESTDATA/overhanging-note.kandrelk",
                                             "@PATTERNS/odd-values.kandrelk",
                                             "@PATTERNS/odd-values.kandrelm"));

// Makes the same round trip as ExportThenMake, but finds its files by listing the folder, so a new
// example is covered without being named here. The two working files are reused, each round
// overwriting the last. A failed run ends the whole loop, while differing fields are reported and
// the loop goes on.
TEST_F (ToolTestFolder, ExportThenMakeHoldsForEveryExampleModule)
{
    int count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (ToolTestFolder::examples ("modules"), false, "*.kandrelk;*.kandrelm"))
    {
        SCOPED_TRACE (entry.getFile().getFileName());
        const auto pattern = file ("pattern.txt"), remade = file ("remade" + entry.getFile().getFileExtension());
        ASSERT_EQ (kandrel ({ "export", entry.getFile().getFullPathName(), "-o", pattern.getFullPathName() }).exitCode, 0);
        ASSERT_EQ (kandrel ({ "make", pattern.getFullPathName(), "-o", remade.getFullPathName() }).exitCode, 0);
        expectSameEngineView (entry.getFile(), remade);
        ++count;
    }

    // Without a lower bound, an empty or misplaced folder would pass, as the loop would have
    // nothing to check.
    EXPECT_GE (count, 24);
}

//==============================================================================
TEST_F (ToolTestFolder, MakeThenExportGivesBackCanonicalText)
{
    juce::Array<juce::File> patterns { fixture ("everything.txt"), fixture ("layers.txt") };

    for (const auto& entry : juce::RangedDirectoryIterator (ToolTestFolder::examples ("patterns"), false, "*.txt"))
        patterns.add (entry.getFile());

    // The two fixtures plus at least 24 example patterns; fewer means the folder was not found or
    // has lost files.
    EXPECT_GE (patterns.size(), 26);

    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE (pattern.getFileName());
        const auto text = pattern.loadFileAsString();
        // A pattern's first word is its kind, and make refuses an output file whose extension
        // belongs to the other kind, so the extension is chosen from the text.
        const auto module = file ("module" + juce::String (text.startsWith ("grid") ? ".kandrelm" : ".kandrelk"));
        const auto made = kandrel ({ "make", pattern.getFullPathName(), "-o", module.getFullPathName() });
        ASSERT_EQ (made.exitCode, 0) << made.output;
        // With no -o, export prints the pattern, so the captured output is the text to compare.
        const auto exported = kandrel ({ "export", module.getFullPathName() });
        ASSERT_EQ (exported.exitCode, 0) << exported.output;
        EXPECT_EQ (exported.output, text);
    }
}

//==============================================================================
struct Generated
{
    const char* name;
    std::vector<const char*> args;
    const char* steps;
};

class Generators : public ToolTestFolder, public ::testing::WithParamInterface<Generated>
{
};

TEST_P (Generators, GiveThePublishedSteps)
{
    const auto module = file ("generated.kandrelm");
    // The output file comes first here and the generator's own options after it, so these cases
    // also rely on make taking its options in either order.
    juce::StringArray args { "make", "-o", module.getFullPathName() };

    for (const auto* arg : GetParam().args)
        args.add (arg);

    const auto made = kandrel (args);
    ASSERT_EQ (made.exitCode, 0) << made.output;

    const auto exported = kandrel ({ "export", module.getFullPathName() });
    ASSERT_EQ (exported.exitCode, 0) << exported.output;
    EXPECT_EQ (stepsOf (exported.output), GetParam().steps) << exported.output;
}

// In the rotated case the plain hits at 0, 3, 6, 9 and 12 each move on by ten and wrap at 16,
// giving 10, 13, 0, 3 and 6, which reads "x..x..x...x..x..". The numbers after --accent count from
// 1: "1,9" raises the steps at index 0 and 8 to X.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    Generators,
    ::testing::Values (Generated { "Tresillo", { "--euclid", "3,8" }, "x..x..x." },
                       Generated { "Cinquillo", { "--euclid", "5,8" }, "x.xx.xx." },
                       Generated { "SevenOfSixteen", { "--euclid", "7,16" }, "x..x.x.x..x.x.x." },
                       // The bossa-nova bell: E(5,16) with every hit ten steps later, so it starts on the third.
                       Generated { "BossaNovaRotation", { "--euclid", "5,16,10" }, "x..x..x...x..x.." },
                       Generated { "FiveOfSixteen", { "--euclid", "5,16" }, "x..x..x..x..x..." },
                       Generated { "AllHits", { "--euclid", "4,4" }, "xxxx" },
                       Generated { "AccentedSteps", { "--steps", "x..x..x.x..x..x.", "--accent", "1,9" }, "X..x..x.X..x..x." }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

// Eight steps over two bars make each step a quarter of a bar. The selection is expected to cover
// all eight steps, and beats 4 and 5 are the second hit of "x..x..x." and the rest after it.
TEST_F (ToolTestFolder, GeneratorsLayTheirStepsOverTheBarsAsked)
{
    const auto module = file ("slow.kandrelk");
    ASSERT_EQ (kandrel ({ "make", "--euclid", "3,8", "--bars", "2", "-o", module.getFullPathName() }).exitCode, 0);
    const auto view = EngineView::of (module);
    // The name must be one that EngineView::of builds, letter for letter: indexOf gives -1 for any
    // other, and the result is used directly as an index.
    const auto at = [&view] (const char* name)
    { return view.values[(size_t) view.names.indexOf (name)]; };

    EXPECT_EQ (at ("rhythm 0 bars"), 2.0f);
    EXPECT_EQ (at ("rhythm 0 beats"), 8.0f);
    EXPECT_EQ (at ("rhythm 0 selection"), 8.0f);
    EXPECT_EQ (at ("rhythm 0 beat 4 on"), 1.0f);
    EXPECT_EQ (at ("rhythm 0 beat 5 on"), 0.0f);
}

//==============================================================================
struct Failure
{
    const char* name;
    std::vector<const char*> args; // @OUT is the file that must not be written
    // In the cases below, 2 goes with a wrong command line or pattern text, and 1 with an input
    // file that is missing, cannot be read or holds nothing the command can use.
    int exitCode;
    // Only a part of the output has to match, so the message may have a path in front of it or
    // more text behind it.
    const char* message;
};

class PatternErrors : public ToolTestFolder, public ::testing::WithParamInterface<Failure>
{
};

TEST_P (PatternErrors, SayWhyAndWriteNothing)
{
    const auto output = file ("out.kandrelk");
    const auto outputGrid = file ("out.kandrelm");
    const auto emptyClip = file ("empty.mid");

    {
        // A clip holding a tempo and nothing to play.
        juce::MidiMessageSequence meta;
        // 500000 microseconds per quarter note is 120 beats per minute. The event makes the track
        // a valid one that is not empty, so the import fails for want of notes and not because the
        // file cannot be read.
        meta.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (meta);
        // The stream writes through a buffer and is closed at the end of this block. The block
        // therefore has to end before the tool runs, or the tool could find the clip incomplete.
        juce::FileOutputStream stream (emptyClip);
        midi.writeTo (stream);
    }

    juce::StringArray args;

    // @OUTM must be replaced before @OUT, which is its beginning. The other way round, "@OUTM"
    // would turn into the detailed file's path with an M behind it, and the case would run with
    // the wrong extension.
    for (const auto* arg : GetParam().args)
        args.add (juce::String (arg)
                      .replace ("@OUTM", outputGrid.getFullPathName())
                      .replace ("@OUT", output.getFullPathName())
                      .replace ("@EMPTYCLIP", emptyClip.getFullPathName())
                      .replace ("@PATTERNS", fixture ({}).getFullPathName()));

    const auto run = kandrel (args);
    EXPECT_EQ (run.exitCode, GetParam().exitCode) << run.output;
    EXPECT_TRUE (run.output.contains (GetParam().message)) << run.output;
    // Both files are checked whichever one the case names, so a tool that wrote to the other
    // extension would be caught as well.
    EXPECT_FALSE (output.exists());
    EXPECT_FALSE (outputGrid.exists());
}

// The extension after -o sets the rules a case is held to: --bars 2 is refused for a grid file
// here, yet accepted for a detailed one in GeneratorsLayTheirStepsOverTheBarsAsked. The unreadable
// clip appears twice on purpose: given a grid output it fails with 2 for the extension, so that
// check comes before the clip's contents are judged.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    PatternErrors,
    ::testing::Values (
        Failure { "SixGridLayers", { "make", "@PATTERNS/six-layers.txt", "-o", "@OUTM" }, 2, "six-layers.txt, line 18: a grid module has at most five layers" },
        Failure { "LengthOnAGridStep", { "make", "@PATTERNS/grid-length.txt", "-o", "@OUTM" }, 2, "grid-length.txt, line 5: a grid module has only on/off and velocity per step, not \"l\"" },
        Failure { "TieInAGrid", { "make", "--steps", "x-x.", "-o", "@OUTM" }, 2, "a grid module has no note lengths" },
        Failure { "BarsOnAGridLayer", { "make", "--euclid", "3,8", "--bars", "2", "-o", "@OUTM" }, 2, "a grid layer always spans one bar" },
        Failure { "StepsPast32", { "make", "@PATTERNS/too-many-steps.txt", "-o", "@OUT" }, 2, "too-many-steps.txt, line 6: rhythm 0 has 33 steps: a rhythm has at most 32" },
        Failure { "EuclidPast32", { "make", "--euclid", "3,40", "-o", "@OUT" }, 2, "the steps of --euclid must be between 1 and 32" },
        Failure { "MalformedLine", { "make", "@PATTERNS/malformed.txt", "-o", "@OUT" }, 2, "malformed.txt, line 4: \"q\" is not a step" },
        Failure { "KindAgainstExtension", { "make", "@PATTERNS/layers.txt", "-o", "@OUT" }, 2, "layers.txt is a grid pattern, so it makes a .kandrelm file" },
        Failure { "MissingPattern", { "make", "@PATTERNS/none.txt", "-o", "@OUT" }, 1, "none.txt: no such file" },
        Failure { "ClipWithoutNotes", { "import", "@EMPTYCLIP", "-o", "@OUT" }, 1, "empty.mid: the clip has no notes" },
        Failure { "UnreadableClip", { "import", "@PATTERNS/not-midi.mid", "-o", "@OUT" }, 1, "not-midi.mid: not a readable standard MIDI file" },
        Failure { "ClipToAGridFile", { "import", "@PATTERNS/not-midi.mid", "-o", "@OUTM" }, 2, "a clip becomes a detailed module" },
        Failure { "ExportOfTextThatIsNotUtf8", { "export", "@PATTERNS/latin1.kandrelm", "-o", "@OUT" }, 1, "latin1.kandrelm: refused by the plug-in (not UTF-8 text)" },
        Failure { "ExportOfAnEndlessRhythm", { "export", KANDREL_TEST_DATA_DIR "/silent-rhythm.kandrelk", "-o", "@OUT" }, 1, "rhythm 1 has 0 steps" }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

//==============================================================================
namespace
{
// Used both for notes written into a clip and for notes read back from a rendered one. Tick and
// length are in MIDI ticks, and velocity runs from 1 to 127, since a note-on with velocity 0
// counts as a note-off.
struct ClipNote
{
    int tick, length, velocity;
};

/** Two bars at 480 ticks per quarter note: accented eighths, an eighth-note triplet
    figure that the sixteenth grid must move, and a long note over the bar line.
*/
const std::vector<ClipNote> groove {
    { 0, 120, 120 },
    { 240, 60, 50 },
    { 480, 120, 90 },
    { 720, 60, 50 },
    { 960, 100, 110 },
    { 1120, 100, 70 },
    { 1280, 100, 70 },
    { 1440, 1200, 127 },
    { 2880, 60, 40 },
    { 3120, 120, 100 },
    { 3600, 90, 64 },
};

// Puts all the notes on one channel and pitch. The sequence sorts events by time as they are
// added, so the notes may be given in any order.
juce::File writeClip (const juce::File& file, const std::vector<ClipNote>& notes, int pitch)
{
    juce::MidiMessageSequence track;

    for (const auto& note : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (10, pitch, (juce::uint8) note.velocity), note.tick);
        track.addEvent (juce::MidiMessage::noteOff (10, pitch), note.tick + note.length);
    }

    // Two bars of 4/4 are 2 * 4 * 480 = 3840 ticks. The position is fixed and does not follow the
    // notes, some of which start later in other tests.
    track.addEvent (juce::MidiMessage::endOfTrack(), 3840.0);
    track.updateMatchedPairs();
    return writeMidiFile (file, track);
}

// Gathers the notes of all tracks in order of their start. Times stay in ticks, because readFrom
// leaves them so until they are converted to seconds. A note-on without a matching note-off has no
// length and is passed over.
std::vector<ClipNote> notesOf (const juce::File& file)
{
    juce::MidiFile midi;
    juce::FileInputStream stream (file);
    EXPECT_TRUE (midi.readFrom (stream));
    std::vector<ClipNote> notes;

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        // The file hands out its tracks as const, so a copy is needed before the note pairs can be
        // linked.
        juce::MidiMessageSequence sequence (*midi.getTrack (t));
        sequence.updateMatchedPairs();

        for (const auto* event : sequence)
            if (event->message.isNoteOn() && event->noteOffObject != nullptr)
                notes.push_back ({ juce::roundToInt (event->message.getTimeStamp()),
                                   juce::roundToInt (event->noteOffObject->message.getTimeStamp() - event->message.getTimeStamp()),
                                   event->message.getVelocity() });
    }

    // Only the tick is compared, so notes that start together come out in no fixed order. Tests
    // that compare by index need starts that differ.
    std::sort (notes.begin(), notes.end(), [] (const auto& a, const auto& b)
               { return a.tick < b.tick; });
    return notes;
}
} // namespace

TEST_F (ToolTestFolder, AnImportedClipPlaysBackThroughThePluginAsQuantised)
{
    const auto clip = writeClip (file ("groove.mid"), groove, 38);
    const auto module = file ("groove.kandrelk");
    const auto imported = kandrel ({ "import", clip.getFullPathName(), "-o", module.getFullPathName() });
    ASSERT_EQ (imported.exitCode, 0) << imported.output;

    // The triplet at 1120 lands on 1080 and the one at 1280 on 1320: 40 ticks each, a third of a step.
    EXPECT_TRUE (imported.output.contains ("groove.mid: 2 bars of 4/4 at 16 steps per bar (a step is 120 ticks)")) << imported.output;
    // Two bars of 16 steps are 32, just what one rhythm can hold, so nothing has to be chained.
    EXPECT_TRUE (imported.output.contains ("steps: 32 in 1 rhythm of up to 32")) << imported.output;
    EXPECT_TRUE (imported.output.contains ("notes: 11 taken of 11 (pitch 38), 0 merged on one step, 0 dropped")) << imported.output;
    EXPECT_TRUE (imported.output.contains ("largest quantisation error: 40.0 ticks")) << imported.output;
    // A quarter of a 120-tick step is 30 ticks, and the triplet notes moved by 40, which is past
    // that limit.
    EXPECT_TRUE (imported.output.contains ("warning: notes were moved by up to 40.0 ticks, more than a quarter of a step (30.0 ticks)")) << imported.output;

    // One held note at full velocity for the two bars plays the pattern once.
    const auto in = writeClip (file ("held.mid"), { { 0, 3840, 127 } }, 60);

    const auto out = file ("out.mid");
    const auto rendered = kandrel ({ "render", "--module", "0=" + module.getFullPathName(), "--release", "0=0", in.getFullPathName(), "-o", out.getFullPathName() });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.output;

    std::vector<ClipNote> expected;

    // Importing moves only the start of a note, so length and velocity are expected as they were
    // written. No start in the groove lies halfway between two steps, so the way ties are rounded
    // does not matter here.
    for (const auto& note : groove)
        expected.push_back ({ juce::roundToInt (note.tick / 120.0) * 120, note.length, note.velocity });

    std::vector<ClipNote> played;

    // The held note ends at tick 3840, so the comparison stops there and leaves out anything that
    // starts at or after it.
    for (const auto& note : notesOf (out))
        if (note.tick < 3840)
            played.push_back (note);

    // ASSERT and not EXPECT, because the loop below indexes both lists by the size of one.
    ASSERT_EQ (played.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (played[i].tick, expected[i].tick) << "note " << i;
        EXPECT_EQ (played[i].velocity, expected[i].velocity) << "note " << i;
        // The module file holds lengths as fractions of a step, so this also shows that they
        // return to whole ticks: 1200 ticks is stored as 10 steps and must be 1200 again.
        EXPECT_EQ (played[i].length, expected[i].length) << "note " << i;
    }
}

TEST_F (ToolTestFolder, ImportWarnsAboutMergedAndDroppedNotes)
{
    // Two notes a tick apart share a step; a note in bar 3 lies past --bars 2.
    const auto clip = writeClip (file ("crowded.mid"), { { 0, 5, 80 }, { 10, 200, 100 }, { 4000, 100, 90 } }, 36);
    const auto module = file ("crowded.kandrelk");
    const auto imported = kandrel ({ "import", clip.getFullPathName(), "--bars", "2", "--steps-per-bar", "12", "-o", module.getFullPathName() });
    ASSERT_EQ (imported.exitCode, 0) << imported.output;
    EXPECT_TRUE (imported.output.contains ("steps: 24 in 1 rhythm of up to 24")) << imported.output;
    EXPECT_TRUE (imported.output.contains ("notes: 1 taken of 3 (pitch 36), 1 merged on one step, 1 dropped")) << imported.output;
    EXPECT_TRUE (imported.output.contains ("warning: 1 note was merged")) << imported.output;
    EXPECT_TRUE (imported.output.contains ("warning: 1 note starts after bar 2 and was dropped")) << imported.output;

    const auto view = EngineView::of (module);
    const auto at = [&view] (const char* name)
    { return view.values[(size_t) view.names.indexOf (name)]; };
    EXPECT_EQ (at ("rhythm 0 beats"), 24.0f);
    EXPECT_EQ (at ("rhythm 0 bars"), 2.0f);
    EXPECT_EQ (at ("rhythm 0 beat 1 velocity"), 100.0f / 127.0f);
    // The merged step carries the second note's values: velocity 100 of 127, and 200 ticks over a
    // 160-tick step, so a length of 1.25 steps.
    EXPECT_EQ (at ("rhythm 0 beat 1 length"), 200.0f / 160.0f);
}

TEST_F (ToolTestFolder, ALongClipIsChainedOverRhythmsOf32Steps)
{
    std::vector<ClipNote> notes;

    // One note on the first beat of each bar, a bar being 4 * 480 = 1920 ticks. Five bars of 16
    // steps are 80, which split into rhythms of 32, 32 and 16.
    for (int bar = 0; bar < 5; ++bar)
        notes.push_back ({ bar * 1920, 240, 100 });

    const auto clip = writeClip (file ("long.mid"), notes, 40);
    const auto module = file ("long.kandrelk");
    const auto imported = kandrel ({ "import", clip.getFullPathName(), "-o", module.getFullPathName() });
    ASSERT_EQ (imported.exitCode, 0) << imported.output;
    EXPECT_TRUE (imported.output.contains ("5 bars of 4/4")) << imported.output;
    EXPECT_TRUE (imported.output.contains ("steps: 80 in 3 chained rhythms of up to 32")) << imported.output;

    const auto view = EngineView::of (module);
    const auto at = [&view] (const juce::String& name)
    { return view.values[(size_t) view.names.indexOf (name)]; };

    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ (at ("rhythm " + juce::String (r) + " on"), 1.0f);
        EXPECT_EQ (at ("rhythm " + juce::String (r) + " beats"), r < 2 ? 32.0f : 16.0f);
        // Beat 17 is the first step of a rhythm's second bar. The first two rhythms span two bars
        // and have a note there; the third holds only bar 5, so its beat 17 must be off.
        EXPECT_EQ (at ("rhythm " + juce::String (r) + " beat 17 on"), r < 2 ? 1.0f : 0.0f);
    }

    // The slot after the last one used has to stay off, or the chain would run on beyond the clip.
    EXPECT_EQ (at ("rhythm 3 on"), 0.0f);
}

//==============================================================================
TEST_F (ToolTestFolder, APictureShowsEachRhythmOnTheCycle)
{
    const auto module = file ("four.kandrelk");
    ASSERT_EQ (kandrel ({ "make", "--steps", "X...o...", "--bars", "2", "-o", module.getFullPathName() }).exitCode, 0);

    const auto picture = file ("four.png");
    const auto run = kandrel ({ "inspect", module.getFullPathName(), "--picture", picture.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid());

    // One row; the loud first step is darker than the soft fifth, and a rest stays white.
    const auto rowY = 40 + 18;
    const auto left = 16 + 190, barWidth = (image.getWidth() - left - 16) / 2;
    // Gives the middle of a step's cell, with four steps to a bar. In an image 1022 pixels wide a
    // bar is (1022 - 206 - 16) / 2 = 400, so step 0 is sampled at 256, step 2 at 456 and step 4 at
    // 656.
    const auto cellX = [&] (int step)
    { return left + (int) ((step + 0.5f) * (float) barWidth / 4.0f); };

    const auto loud = image.getPixelAt (cellX (0), rowY).getBrightness();
    const auto soft = image.getPixelAt (cellX (4), rowY).getBrightness();
    const auto rest = image.getPixelAt (cellX (2), rowY).getBrightness();
    EXPECT_LT (loud, soft);
    EXPECT_LT (soft, rest);

    // Naming the same file twice still counts as two files, which a picture refuses.
    const auto twoFiles = kandrel ({ "inspect", module.getFullPathName(), module.getFullPathName(), "--picture", picture.getFullPathName() });
    EXPECT_EQ (twoFiles.exitCode, 2);
    EXPECT_TRUE (twoFiles.output.contains ("--picture draws one module file")) << twoFiles.output;
}

TEST_F (ToolTestFolder, APictureMarksAStepThatMovesThePlayedNoteWithItsInterval)
{
    const auto module = file ("fifth.kandrelk");
    const auto pattern = file ("fifth.txt");
    // Two steps and no bar count give cells of equal width. Only the first shifts the note, by
    // seven semitones, so the second shows what a cell looks like without a label.
    ASSERT_TRUE (pattern.replaceWithText ("detailed\nrhythm 0\n  x(st=7)x\n"));
    ASSERT_EQ (kandrel ({ "make", pattern.getFullPathName(), "-o", module.getFullPathName() }).exitCode, 0);

    const auto picture = file ("fifth.png");
    ASSERT_EQ (kandrel ({ "inspect", module.getFullPathName(), "--picture", picture.getFullPathName() }).exitCode, 0);
    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid());

    // Two cells of half a bar in the one row: the pixels inside each that differ from its
    // fill are the label's.
    const auto left = 16 + 190, cellWidth = (image.getWidth() - left - 16) / 2, top = 40 + 5;
    // Counts the pixels in a step's cell that differ from its fill. It stays three pixels inside
    // the cell at both sides, so borders are not counted, and takes the corner pixel at the start
    // of that area as the fill; a label drawn over that corner would spoil the count.
    const auto marked = [&] (int step)
    {
        const auto x0 = left + step * cellWidth + 3;
        const auto fill = image.getPixelAt (x0, top + 3);
        int count = 0;

        for (int x = x0; x < x0 + cellWidth - 6; ++x)
            for (int y = top + 3; y < top + 22; ++y)
                count += image.getPixelAt (x, y) != fill ? 1 : 0;

        return count;
    };

    // More than ten pixels is a loose bound that asks for a visible label but does not fix its
    // font or wording. The plain step must have none at all.
    EXPECT_GT (marked (0), 10);
    EXPECT_EQ (marked (1), 0);
}

// Keys that a grid module does not play bring a warning, yet the export still succeeds and writes
// its file.
TEST_F (ToolTestFolder, ExportSaysWhatItLeavesOut)
{
    const auto run = kandrel ({ "export", KANDREL_TEST_DATA_DIR "/six-rhythms.kandrelm", "-o", file ("six.txt").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("warning: 4 keys are left out, as a grid module plays only layers 0 to 4: \"RhythmOnOff5\"")) << run.output;
    // The line break on both sides asks for a line that is exactly "rhythm 0". The check for
    // rhythm 5 leaves out the second one, so it would also catch a heading with more text after
    // it.
    EXPECT_TRUE (file ("six.txt").loadFileAsString().contains ("\nrhythm 0\n"));
    EXPECT_FALSE (file ("six.txt").loadFileAsString().contains ("\nrhythm 5"));
}

//==============================================================================
namespace
{
struct Name
{
    const char* label;
    const char* written; // on the pattern's name line
    const char* kept; // as the module file keeps it and export gives it back
};

class Names : public ToolTestFolder, public ::testing::WithParamInterface<Name>
{
protected:
    /** Makes the module file, which the plug-in's reader must take with the kept name,
        inspects it and exports it; returns the exported text. */
    juce::String makeInspectAndExport (const juce::StringArray& makeArgs, const juce::File& module)
    {
        const auto made = kandrel (makeArgs);
        EXPECT_EQ (made.exitCode, 0) << made.output;

        ModuleFile::Contents contents;
        const auto read = ModuleFile::read (module, contents);
        EXPECT_TRUE (read.wasOk()) << read.getErrorMessage() << "\n"
                                   << module.loadFileAsString();
        // The names are UTF-8 bytes, and juce::String's plain constructor is meant for ASCII, so
        // they have to go through fromUTF8.
        EXPECT_EQ (contents.description, juce::String::fromUTF8 (GetParam().kept));

        const auto inspected = kandrel ({ "inspect", module.getFullPathName() });
        EXPECT_EQ (inspected.exitCode, 0) << inspected.output;

        const auto text = file ("exported.txt");
        const auto exported = kandrel ({ "export", module.getFullPathName(), "-o", text.getFullPathName() });
        EXPECT_EQ (exported.exitCode, 0) << exported.output;
        return text.loadFileAsString();
    }

    // Builds the text just as export prints it: kind, name, an empty line, then the rhythm with
    // its steps indented and grouped in fours. Only the name varies, so any other difference in a
    // comparison comes from the layout.
    static juce::String patternNamed (const juce::String& name)
    {
        return "detailed\nname " + name + "\n\nrhythm 0\n  X..x ..x.\n";
    }
};
} // namespace

// Follows a name through three stages: printed straight from the parsed text, made and exported,
// then made again from the result. The last stage matters because a rule that adds spaces could
// otherwise add more on every trip.
TEST_P (Names, ComeBackFromMakeAsTheCanonicalTextSays)
{
    const auto pattern = file ("named.txt"), module = file ("named.kandrelk");
    ASSERT_TRUE (pattern.replaceWithText (patternNamed (juce::String::fromUTF8 (GetParam().written))));
    const auto canonical = patternNamed (juce::String::fromUTF8 (GetParam().kept));

    // The notation prints what the file will keep, before any file is written.
    ModulePattern parsed;
    ASSERT_TRUE (PatternNotation::parse (pattern.loadFileAsString(), parsed).wasOk());
    EXPECT_EQ (PatternNotation::print (parsed), canonical);

    EXPECT_EQ (makeInspectAndExport ({ "make", pattern.getFullPathName(), "-o", module.getFullPathName() }, module), canonical);

    // The canonical text is a fixed point: made and exported again, it comes back unchanged.
    ASSERT_TRUE (pattern.replaceWithText (canonical));
    EXPECT_EQ (makeInspectAndExport ({ "make", pattern.getFullPathName(), "-o", module.getFullPathName() }, module), canonical);
}

// The steps are given here without a gap, "X..x..x.", and export groups them as "X..x ..x.", so
// the same expected text serves for both ways of naming a module.
TEST_P (Names, GivenToAGeneratorAreKeptTheSameWay)
{
    const auto module = file ("generated.kandrelk");
    const auto exported = makeInspectAndExport ({ "make", "--steps", "X..x..x.", "--name", juce::String::fromUTF8 (GetParam().written), "-o", module.getFullPathName() }, module);
    EXPECT_EQ (exported, patternNamed (juce::String::fromUTF8 (GetParam().kept)));
}

// The description is kept in an XML comment, where two hyphens in a row are not allowed, so a
// space goes between them: "a---b" becomes "a- - -b". A "<?" is split as well, while a lone "<", a
// "?>" and a single hyphen at the end stay. Ampersands are left alone, since XML expands no
// entities inside a comment. Runs of spaces and tabs shrink to one space, and trailing ones go.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    Names,
    ::testing::Values (Name { "ProcessingInstruction", "Groove <?> take two", "Groove < ?> take two" },
                       Name { "DeclarationLookAlike", "<?xml version=\"1.0\"?>", "< ?xml version=\"1.0\"?>" },
                       Name { "InstructionEnd", "Fast ?> slow", "Fast ?> slow" },
                       Name { "DoubleHyphen", "Call -- response", "Call - - response" },
                       Name { "CommentEnd", "Loud --> soft", "Loud - -> soft" },
                       Name { "HyphenRun", "a---b", "a- - -b" },
                       Name { "TrailingHyphen", "Fade out -", "Fade out -" },
                       Name { "LeadingHyphens", "--start", "- -start" },
                       Name { "RunsOfWhiteSpace", "Two  spaces,   three", "Two spaces, three" },
                       Name { "Tabs", "Tab\there\t\tand there", "Tab here and there" },
                       Name { "TrailingSpace", "Trailing space   ", "Trailing space" },
                       Name { "LessThan", "a < b <c", "a < b <c" },
                       Name { "Ampersands", "Rock & roll &amp; &#60;?", "Rock & roll &amp; &#60;?" },
                       Name { "NonAscii", "Caf\xc3\xa9 \xe2\x88\x86", "Caf\xc3\xa9 \xe2\x88\x86" }),
    [] (const auto& testCase)
    { return std::string (testCase.param.label); });

// Here the name comes from the clip's file name, not from a user's text, and must follow the same
// rules: "<?2" becomes "< ?2" and "--" becomes "- -". The 16 steps per bar are what import uses
// when none are asked for.
TEST_F (ToolTestFolder, AClipsFileNameBecomesADescriptionThePluginReads)
{
    const auto clip = writeClip (file ("take <?2 -- final.mid"), groove, 38);
    const auto module = file ("take.kandrelk");
    const auto imported = kandrel ({ "import", clip.getFullPathName(), "-o", module.getFullPathName() });
    ASSERT_EQ (imported.exitCode, 0) << imported.output;

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (module, contents).wasOk());
    EXPECT_EQ (contents.description, "Imported from take < ?2 - - final.mid at 16 steps per bar");
}

// Calls ModuleFile::write directly, so that it can be handed contents that would not read back. A
// refusal must leave the existing file as it was, and a later valid write to the same place must
// still go through.
TEST_F (ToolTestFolder, AModuleFileThatWouldNotReadBackIsNeverLeftBehind)
{
    const auto target = file ("kept.kandrelk");
    ASSERT_TRUE (target.replaceWithText ("the file that was there"));

    // A key the XML cannot hold, and a kind the extension contradicts.
    const auto broken = ModuleFile::write (target, ModuleFile::Kind::detailed, { { "barOffset\"", 1.0f } }, "Broken");
    EXPECT_TRUE (broken.getErrorMessage().startsWith (target.getFullPathName() + ": not written, as the plug-in would not read it back as written: not well-formed XML")) << broken.getErrorMessage();

    const auto otherKind = ModuleFile::write (target, ModuleFile::Kind::grid, { { "RhythmOnOff0", 1.0f } }, "Grid");
    EXPECT_TRUE (otherKind.getErrorMessage().endsWith ("its extension makes it another kind of module file")) << otherKind.getErrorMessage();

    EXPECT_EQ (target.loadFileAsString(), "the file that was there");
    // The target is the only file this test makes, so a count of one shows that the refused writes
    // left no temporary file beside it.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);

    ASSERT_TRUE (ModuleFile::write (target, ModuleFile::Kind::detailed, { { "barOffset", 1.0f } }, "Fine").wasOk());
    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (target, contents).wasOk());
    EXPECT_EQ (contents.reading.settings.barOffset, 1.0f);
    EXPECT_EQ (contents.description, "Fine");
}
