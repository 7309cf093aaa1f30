#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include "ToolRun.h"

// The kandrel program run as a user runs it, its files read back.
namespace
{
using Run = ToolRun;

Run kandrel (juce::StringArray args)
{
    return ToolRun::kandrel (std::move (args));
}

juce::File examples (const juce::String& path)
{
    return ToolTestFolder::examples (path);
}

using KandrelTool = ToolTestFolder;

juce::MidiFile readMidi (const juce::File& file)
{
    juce::MidiFile midi;
    juce::FileInputStream stream (file);
    EXPECT_TRUE (stream.openedOk() && midi.readFrom (stream)) << file.getFullPathName();
    return midi;
}

/** One held C4 for the whole first bar at 120 bpm, 480 ticks per quarter note. */
juce::File writeHeldNote (const juce::File& file)
{
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 1920.0);
    return writeMidiFile (file, notes);
}
} // namespace

TEST_F (KandrelTool, AGridExampleGivesANoteOnEveryEighthAtTheInputsResolution)
{
    const auto in = writeHeldNote (file ("held.mid"));
    const auto out = file ("out.mid");
    const auto run = kandrel ({ "render", "--module", "0=" + examples ("modules/straight-eighths.kandrelm").getFullPathName(), in.getFullPathName(), "-o", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto midi = readMidi (out);
    EXPECT_EQ (midi.getTimeFormat(), 480);
    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents (tempos);
    ASSERT_EQ (tempos.getNumEvents(), 1);
    EXPECT_DOUBLE_EQ (tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.5);

    std::vector<std::pair<int, int>> noteOns;
    int noteOffs = 0;
    double lastTick = 0.0;

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        for (const auto* holder : *midi.getTrack (t))
        {
            if (holder->message.isNoteOn())
                noteOns.emplace_back ((int) holder->message.getTimeStamp(), holder->message.getVelocity());

            if (holder->message.isNoteOff())
            {
                ++noteOffs;
                lastTick = juce::jmax (lastTick, holder->message.getTimeStamp());
            }
        }
    }

    // Eight steps in the held bar, the beats at full velocity and the off-beats at 0.6.
    std::vector<std::pair<int, int>> expected;

    for (int step = 0; step < 8; ++step)
        expected.emplace_back (step * 240, step % 2 == 0 ? 100 : 60);

    EXPECT_EQ (noteOns, expected);
    EXPECT_GE (noteOffs, 1);
    // Letting go stops the voice; its note-off goes out at the start of that block.
    EXPECT_NEAR (lastTick, 1920.0, 512.0 / 48000.0 * 960.0);
    EXPECT_TRUE (run.output.contains ("in:  1 notes")) << run.output;
    EXPECT_TRUE (run.output.contains ("out: 8 notes")) << run.output;
}

TEST_F (KandrelTool, AScriptPlaysExactlyTheHostsMovesLoopsTempoStopAndBypass)
{
    const auto events = file ("events.jsonl");
    const auto picture = file ("roll.png");
    const auto run = kandrel ({ "render", "--script", juce::File (KANDREL_TOOL_TEST_DIR).getChildFile ("host-moves.json").getFullPathName(), "--events", events.getFullPathName(), "--piano-roll", picture.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::StringArray lines;
    lines.addLines (events.loadFileAsString().trim());

    // Eighths at 120 bpm every 12000 samples, one per 24000 after the change to 60 bpm,
    // beat one again when the loop jumps back, note-offs at the stop with the stopped
    // block's input passed through, and again in the bypassed block after a re-strike.
    const juce::StringArray expected {
        R"({"block": 0, "offset": 0, "bytes": "90 3c 64"})",
        R"({"block": 1, "offset": 0, "bytes": "90 3c 3c"})",
        R"({"block": 2, "offset": 0, "bytes": "90 3c 64"})",
        R"({"block": 4, "offset": 0, "bytes": "90 3c 3c"})",
        R"({"block": 5, "offset": 0, "bytes": "90 3c 64"})",
        R"({"block": 6, "offset": 0, "bytes": "80 3c 00"})",
        R"({"block": 6, "offset": 0, "bytes": "80 3c 00"})",
        R"({"block": 6, "offset": 5, "bytes": "90 40 50"})",
        R"({"block": 7, "offset": 100, "bytes": "90 3e 7f"})",
        R"({"block": 8, "offset": 0, "bytes": "80 3e 00"})",
        R"({"block": 8, "offset": 0, "bytes": "80 3e 00"})",
        R"({"block": 8, "offset": 7, "bytes": "b0 07 64"})",
        R"({"block": 9, "offset": 10, "bytes": "90 3c 64"})",
    };

    EXPECT_EQ (lines, expected);

    const auto image = juce::ImageFileFormat::loadFrom (picture);
    EXPECT_TRUE (image.isValid());
    EXPECT_GT (image.getWidth(), 400);
}

//==============================================================================
struct BadUsage
{
    const char* name;
    std::vector<const char*> args;
    int exitCode;
    const char* message;
};

class KandrelErrors : public ::testing::TestWithParam<BadUsage>
{
};

TEST_P (KandrelErrors, FailWithTheRightStatusAndSayWhy)
{
    juce::StringArray args;

    for (const auto* arg : GetParam().args)
        args.add (juce::String (arg)
                      .replace ("@TESTDATA", KANDREL_TEST_DATA_DIR)
                      .replace ("@DATA", KANDREL_TOOL_TEST_DIR)
                      .replace ("@EXAMPLES", KANDREL_EXAMPLES_DIR));

    const auto run = kandrel (args);
    EXPECT_EQ (run.exitCode, GetParam().exitCode) << run.output;
    EXPECT_TRUE (run.output.contains (GetParam().message)) << run.output;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    KandrelErrors,
    ::testing::Values (
        BadUsage { "NoCommand", {}, 2, "Usage: kandrel COMMAND" },
        BadUsage { "UnknownCommand", { "frobnicate" }, 2, "unknown command" },
        BadUsage { "UnknownOption", { "render", "--frob", "x.mid" }, 2, "unknown option --frob" },
        BadUsage { "NoInput", { "render", "--module", "0=@EXAMPLES/modules/straight-eighths.kandrelm" }, 2, "needs an input MIDI file" },
        BadUsage { "BadModuleIndex", { "render", "--module", "7=a.kandrelm", "in.mid" }, 2, "module index 0 to 3" },
        BadUsage { "BadMode", { "render", "--module", "0=a.kandrelm", "--mode", "9", "in.mid" }, 2, "--mode must be between 1 and 4" },
        BadUsage { "MissingValue", { "render", "--rate" }, 2, "--rate needs a value" },
        BadUsage { "MalformedScenario", { "render", "--script", "@DATA/bad-scenario.json" }, 2, "blocks[1].n" },
        BadUsage { "MissingMidiFile", { "render", "--module", "0=@EXAMPLES/modules/straight-eighths.kandrelm", "@DATA/none.mid" }, 1, "none.mid" },
        BadUsage { "NotAModuleFile", { "render", "--module", "0=@EXAMPLES/phrases/demo.mid", "@EXAMPLES/phrases/demo.mid" }, 1, "not a module file" },
        BadUsage { "ScreenshotWithoutOutput", { "screenshot" }, 2, "takes one output file" },
        BadUsage { "ScreenshotNotPng", { "screenshot", "editor.jpg" }, 2, "written as PNG" },
        BadUsage { "ScreenshotBadModule", { "screenshot", "editor.png", "--module", "0=@TESTDATA/broken.kandrelk" }, 1, "not well-formed XML" },
        BadUsage { "InspectNothing", { "inspect" }, 2, "needs at least one module file" },
        BadUsage { "InspectUnknownOption", { "inspect", "--xml", "@TESTDATA/groove.kandrelk" }, 2, "unknown option --xml" },
        BadUsage { "InspectMissingFile", { "inspect", "@TESTDATA/none.kandrelk" }, 1, "none.kandrelk: no such file" },
        BadUsage { "InspectBrokenXml", { "inspect", "@TESTDATA/broken.kandrelk" }, 1, "broken.kandrelk: not well-formed XML" },
        BadUsage { "InspectEntityBomb", { "inspect", "@TESTDATA/entity-bomb.kandrelm" }, 1, "entity-bomb.kandrelm: refused by the plug-in" },
        BadUsage { "InspectUnknownExtension", { "inspect", "@EXAMPLES/phrases/demo.mid" }, 1, "not a module file" },
        // One unreadable file among readable ones still fails the run.
        BadUsage { "InspectOneBadOfTwo", { "inspect", "@TESTDATA/groove.kandrelk", "@TESTDATA/broken.kandrelk" }, 1, "1 of 2 files could not be read" }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

TEST (KandrelHelp, EveryCommandExplainsItsOptions)
{
    const auto overview = kandrel ({ "--help" });
    EXPECT_EQ (overview.exitCode, 0);

    for (const auto* command : { "render", "inspect", "screenshot", "info" })
    {
        EXPECT_TRUE (overview.output.contains (juce::String ("  ") + command)) << command;
        const auto help = kandrel ({ command, "--help" });
        EXPECT_EQ (help.exitCode, 0);
        EXPECT_TRUE (help.output.startsWith (juce::String ("Usage: kandrel ") + command)) << help.output;
    }

    EXPECT_TRUE (kandrel ({ "render", "--help" }).output.contains ("--piano-roll FILE"));
}

TEST (KandrelHelp, GivesItsVersionForTheManualPage)
{
    const auto run = kandrel ({ "--version" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.output.trim(), juce::String ("kandrel ") + KANDREL_VERSION);
}

TEST (KandrelInfo, NamesTheVersionOfEitherBundle)
{
    for (const auto* bundle : { KANDREL_BUNDLE_PATH, KANDREL_LV2_BUNDLE_PATH })
    {
        const auto run = kandrel ({ "info", "--plugin", bundle });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.startsWith (juce::String ("Kandrel by Fennoway, version ") + KANDREL_VERSION + " (")) << run.output;
    }
}

//==============================================================================
// Which bundle a command loads without --plugin depends on where the program runs from
// and on HOME, so these runs set both.
namespace
{
Run kandrelAt (const juce::File& program, const juce::File& home, const juce::StringArray& args)
{
    juce::StringArray command { "/usr/bin/env", "HOME=" + home.getFullPathName(), program.getFullPathName() };
    command.addArray (args);
    juce::ChildProcess process;

    if (! process.start (command))
        return { -1, "could not start " + command.joinIntoString (" ") };

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

juce::String loadedBundle (const Run& run)
{
    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.startsWith ("bundle: "))
            return line.fromFirstOccurrenceOf ("bundle: ", false, false);

    return {};
}

/** A copy of the program outside the build tree, with a HOME of its own. */
class KandrelElsewhere : public KandrelTool
{
protected:
    void SetUp() override
    {
        KandrelTool::SetUp();
        ASSERT_TRUE (home.createDirectory());
        ASSERT_TRUE (program.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (KANDREL_TOOL_PATH).copyFileTo (program));
        ASSERT_TRUE (program.setExecutePermission (true));
    }

    juce::File home = file ("home");
    juce::File program = file ("bin/kandrel");
};
} // namespace

TEST_F (KandrelTool, InfoRunFromTheBuildTreeLoadsThatBuildsBundle)
{
    const auto emptyHome = file ("home");
    ASSERT_TRUE (emptyHome.createDirectory());

    const auto run = kandrelAt (juce::File (KANDREL_TOOL_PATH), emptyHome, { "info" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (juce::File (loadedBundle (run)), juce::File (KANDREL_BUNDLE_PATH)) << run.output;
}

TEST_F (KandrelElsewhere, InfoLoadsTheBundleInTheUsersVst3Folder)
{
    const auto installed = home.getChildFile (".vst3/Kandrel.vst3");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (KANDREL_BUNDLE_PATH).createSymbolicLink (installed, true));

    const auto run = kandrelAt (program, home, { "info" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (loadedBundle (run), installed.getFullPathName()) << run.output;
    EXPECT_TRUE (run.output.startsWith ("Kandrel by Fennoway")) << run.output;
}

TEST_F (KandrelElsewhere, WithoutAnyBundleSaysWhereItLooked)
{
    for (const auto* system : { "/usr/lib/vst3/Kandrel.vst3", "/usr/local/lib/vst3/Kandrel.vst3" })
        if (juce::File (system).exists())
            GTEST_SKIP() << system << " is installed on this machine";

    const auto run = kandrelAt (program, home, { "info" });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("found no plug-in bundle")) << run.output;
    EXPECT_TRUE (run.output.contains (home.getChildFile (".vst3/Kandrel.vst3").getFullPathName())) << run.output;
    EXPECT_TRUE (run.output.contains ("/usr/lib/vst3/Kandrel.vst3")) << run.output;
    EXPECT_FALSE (run.output.contains (KANDREL_BUNDLE_PATH)) << run.output;
}

//==============================================================================
struct Inspection
{
    const char* name;
    const char* file;
    std::vector<const char*> lines; // each must appear as a whole line of the output
};

class KandrelInspect : public ::testing::TestWithParam<Inspection>
{
};

juce::String resolveTestPath (const juce::String& path)
{
    return path.replace ("@TESTDATA", KANDREL_TEST_DATA_DIR).replace ("@EXAMPLES", KANDREL_EXAMPLES_DIR);
}

TEST_P (KandrelInspect, ShowsWhatTheEnginePlays)
{
    const auto run = kandrel ({ "inspect", resolveTestPath (GetParam().file) });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::StringArray lines;
    lines.addLines (run.output);

    for (const auto* line : GetParam().lines)
        EXPECT_TRUE (lines.contains (line)) << "missing line \"" << line << "\" in\n"
                                            << run.output;
}

INSTANTIATE_TEST_SUITE_P (
    Files,
    KandrelInspect,
    ::testing::Values (
        // Three chained rhythms of 1, 1 and 2 bars; the held accent shows in the sustain row.
        Inspection { "ChainedGroove", "@EXAMPLES/modules/chained-groove.kandrelk", { "chained-groove.kandrelk: detailed module file", "  cycle: 4 bars (the rhythms follow one another after a bar offset of 0)", "  rhythm 0: 4 beats over 1 bar, selection 4, starts at bar 0", "  rhythm 1: 8 beats over 1 bar, selection 8, starts at bar 1", "          on     x     x     x     .     x     .     x     x", "    velocity   0.9   0.5   0.7     -     1     -   0.6   0.6", "     sustain     .     .     .     -     x     -     .     .", "  rhythm 2: 2 beats over 2 bars, selection 2, starts at bar 2", "  plays 12 notes per cycle, in cycle order:", "    bar 1.125: rhythm 1 beat 2, the played note, velocity 64, note-off at bar 1.225", "    bar 1.5: rhythm 1 beat 5, the played note, velocity 127, held until the next note", "    bar 2: rhythm 2 beat 1, the played note, velocity 108, note-off at bar 2.95", "  no warnings" } },
        // Beats that move the played note: a row of intervals, and each played note's own.
        Inspection { "RisingArpeggio", "@EXAMPLES/modules/rising-arpeggio.kandrelk", { "    interval          +4    +7   +12          +4    +7   +12", "    bar 0: rhythm 0 beat 1, the played note, velocity 127, note-off at bar 0.1", "    bar 0.125: rhythm 0 beat 2, the played note +4, velocity 89, note-off at bar 0.225", "    bar 0.875: rhythm 0 beat 8, the played note +12, velocity 89, note-off at bar 0.975" } },
        Inspection { "OctaveBounce", "@EXAMPLES/modules/octave-bounce.kandrelk", { "    interval   -12         -12         -12         -12", "    bar 0: rhythm 0 beat 1, the played note -12, velocity 127, note-off at bar 0.0625", "    bar 0.125: rhythm 0 beat 2, the played note, velocity 89, note-off at bar 0.1875" } },
        Inspection { "StraightEighths", "@EXAMPLES/modules/straight-eighths.kandrelm", { "straight-eighths.kandrelm: grid module file", "  cycle: 1 bar (the rhythms start together)", "  rhythm 0: 8 beats over 1 bar, selection 8, starts at bar 0", "      length 0.999 0.999 0.999 0.999 0.999 0.999 0.999 0.999", "     sustain     x     x     x     x     x     x     x     x", "  no warnings" } },
        Inspection { "Syncopated", "@EXAMPLES/modules/syncopated.kandrelm", { "syncopated.kandrelm: grid module file", "  cycle: 1 bar (the rhythms start together)", "  rhythm 0: 16 beats over 1 bar, selection 16, starts at bar 0", "  rhythm 1: 8 beats over 1 bar, selection 8, starts at bar 0", "          on     .     x     .     x     .     x     .     x", "  no warnings" } },
        // A bar offset of 1 and two rhythms of 2 bars: bar 0 is silent, the cycle lasts 5 bars.
        Inspection { "BarOffset", "@TESTDATA/groove.kandrelk", { "  cycle: 5 bars (the rhythms follow one another after a bar offset of 1)", "  rhythm 0: 4 beats over 2 bars, selection 4, starts at bar 1", "  rhythm 1: 4 beats over 2 bars, selection 4, starts at bar 3" } },
        Inspection { "ZeroBeatsAndAnUnknownKey", "@TESTDATA/silent-rhythm.kandrelk", { "  warning: 1 key is never read by the engine for a detailed module file: \"swingAmount\"", "  warning: rhythm 1 has 0 beats: the cycle gets no finite length, so the whole module sends no notes", "  warning: the cycle is inf bars long: the module sends no notes" } },
        Inspection { "NotePastTheCycleEnd", "@TESTDATA/overhanging-note.kandrelk", { "  cycle: 1 bar (the rhythms follow one another after a bar offset of 0)", "  warning: rhythm 0 beat 2 lasts 1.5 bars, as long as the cycle or longer: its note-off comes the first time the cycle reaches bar 0, so it sounds for only 0.5 bars" } },
        Inspection { "NoteIntoTheNextCycle", "@TESTDATA/note-into-next-cycle.kandrelk", { "  warning: rhythm 0 beat 4 sounds until bar 1.25, past the cycle end at bar 1: its note-off comes at bar 0.25 of a later cycle" } },
        // The softest velocity a drag leaves is wider than a column: it widens its own column
        // rather than running into the loud step beside it, and every row keeps to the columns.
        Inspection { "AValueWiderThanItsColumn", "@TESTDATA/softest-velocity.kandrelk", { "        beat     1       2     3", "          on     x       x     x", "    velocity     1 0.00787   0.5", "      length   0.5     0.5   0.5" } },
        Inspection { "GridRhythmPastFour", "@TESTDATA/six-rhythms.kandrelm", { "  warning: grid rhythm 5 ignored: a grid file plays only rhythms 0 to 4 (\"RhythmOnOff5\", \"beatOnOff5B1\", \"selectedNumberOfBeats5\", \"velocityR5B1\")" } }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

TEST (KandrelInspectJson, GivesMachinesTheLayoutTheBeatsAndTheFailures)
{
    const auto run = kandrel ({ "inspect", "--json", examples ("modules/chained-groove.kandrelk").getFullPathName(), resolveTestPath ("@TESTDATA/silent-rhythm.kandrelk"), resolveTestPath ("@TESTDATA/broken.kandrelk") });
    EXPECT_EQ (run.exitCode, 1) << run.output;

    // The reasons go to stderr, read here together with stdout: the JSON starts at its bracket.
    const auto json = juce::JSON::parse (run.output.fromFirstOccurrenceOf ("[", true, false).upToLastOccurrenceOf ("]", true, false));
    ASSERT_TRUE (json.isArray()) << run.output;
    ASSERT_EQ (json.size(), 3);

    const auto& groove = json[0];
    EXPECT_EQ (groove["kind"].toString(), "detailed");
    EXPECT_DOUBLE_EQ ((double) groove["cycleBars"], 4.0);
    ASSERT_EQ (groove["rhythms"].size(), 3);

    const std::vector<double> starts { 0.0, 1.0, 2.0 };
    const std::vector<int> beatsPlayed { 4, 8, 2 };

    for (int r = 0; r < 3; ++r)
    {
        EXPECT_DOUBLE_EQ ((double) groove["rhythms"][r]["startBar"], starts[(size_t) r]) << r;
        EXPECT_EQ (groove["rhythms"][r]["playedBeats"].size(), beatsPlayed[(size_t) r]) << r;
    }

    // Rhythm 1, beat 5: the held accent at bar 1.5.
    const auto& accent = groove["rhythms"][1]["playedBeats"][4];
    EXPECT_EQ ((int) accent["beat"], 5);
    EXPECT_TRUE ((bool) accent["on"]);
    EXPECT_TRUE ((bool) accent["sustain"]);
    EXPECT_DOUBLE_EQ ((double) accent["velocity"], 1.0);
    EXPECT_DOUBLE_EQ ((double) accent["length"], 0.9);
    EXPECT_DOUBLE_EQ ((double) accent["startBar"], 1.5);
    EXPECT_EQ (groove["warnings"].size(), 0);

    // The compiled pattern, in cycle order: the note-off of rhythm 0's first beat falls
    // half a step after its start; the held accent plays the played note at full velocity.
    const auto& played = groove["played"];
    ASSERT_EQ (played.size(), 12);
    EXPECT_DOUBLE_EQ ((double) played[0]["noteOffBar"], 0.125);
    EXPECT_EQ ((int) played[7]["rhythm"], 1);
    EXPECT_EQ ((int) played[7]["beat"], 5);
    EXPECT_DOUBLE_EQ ((double) played[7]["startBar"], 1.5);
    EXPECT_EQ ((int) played[7]["interval"], 0);
    EXPECT_EQ ((int) played[7]["velocity"], 127);
    EXPECT_TRUE ((bool) played[7]["sustain"]);

    // An endless cycle has no number, and the warnings say why.
    EXPECT_TRUE (json[1]["cycleBars"].isVoid());
    EXPECT_EQ (json[1]["warnings"].size(), 3);

    EXPECT_TRUE (json[2]["error"].toString().contains ("not well-formed XML"));
    EXPECT_TRUE (json[2]["rhythms"].isVoid());
}

TEST_F (KandrelTool, InspectGivesEachShiftAsTheEngineMovesThePlayedNote)
{
    // A fraction rounds the note down, octaves and semitones add up, and a rhythm that
    // moves no note prints no row of intervals.
    const auto pattern = file ("shifts.txt"), module = file ("shifts.kandrelk");
    ASSERT_TRUE (pattern.replaceWithText ("detailed\nrhythm 0\n  x(st=4.7)x(st=-4.7)x(oct=-1,st=7)x\nrhythm 1\n  xx\n"));
    const auto made = kandrel ({ "make", pattern.getFullPathName(), "-o", module.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;

    const auto text = kandrel ({ "inspect", module.getFullPathName() });
    ASSERT_EQ (text.exitCode, 0) << text.output;
    juce::StringArray lines;
    lines.addLines (text.output);
    EXPECT_TRUE (lines.contains ("    interval    +4    -5    -5")) << text.output;
    EXPECT_TRUE (lines.contains ("    bar 0.25: rhythm 0 beat 2, the played note -5, velocity 89, note-off at bar 0.375")) << text.output;
    EXPECT_TRUE (lines.contains ("    bar 1: rhythm 1 beat 1, the played note, velocity 89, note-off at bar 1.25")) << text.output;
    EXPECT_EQ (text.output.indexOf ("interval"), text.output.lastIndexOf ("interval")) << text.output;

    const auto json = juce::JSON::parse (kandrel ({ "inspect", "--json", module.getFullPathName() }).output);
    const auto& played = json[0]["played"];
    ASSERT_EQ (played.size(), 6);
    const std::vector<int> expected { 4, -5, -5, 0, 0, 0 };

    for (int i = 0; i < played.size(); ++i)
        EXPECT_EQ ((int) played[i]["interval"], expected[(size_t) i]) << i;

    EXPECT_EQ ((int) json[0]["rhythms"][0]["playedBeats"][2]["interval"], -5);
}
