#include "patterneditor/PatternLoss.h"
#include "notation/PatternNotation.h"
#include "patterneditor/PatternDocument.h"
#include "window/EditorComponent.h"

#include "support/XdoTool.h"

#include <gtest/gtest.h>

namespace
{
using Kind = ModulePattern::Kind;

ModulePattern parse (const char* text)
{
    ModulePattern pattern;
    const auto parsed = PatternNotation::parse (text, pattern);
    EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
    return pattern;
}

/** A rising arpeggio with lengths, a held note, a span, a selection and an offset. */
const char* const arpeggio = "detailed\noffset 1\nrhythm 0 bars 2 play 3\n  x x(st=4,l=1) x(st=7) X~(oct=1)\n";

/** A document holding a pattern as if opened from a file with one key the engine never reads. */
void openWithKeptKey (PatternDocument& document, const juce::File& file, const char* text)
{
    auto entries = parse (text).toEntries();
    entries.emplace_back ("colourOfTheDay", 7.5f);
    const auto pattern = parse (text);
    ASSERT_TRUE (file.replaceWithText (ModuleFile::createDocument (pattern.kind, entries, {})));
    juce::StringArray warnings;
    ASSERT_TRUE (document.open (file, warnings).wasOk());
}

struct LossCase
{
    const char* name;
    const char* pattern;
    std::function<juce::StringArray (const PatternDocument&)> loss;
    std::vector<juce::String> expected;
};

void PrintTo (const LossCase& c, std::ostream* os) { *os << c.name; }

class Losses : public ::testing::TestWithParam<LossCase>
{
};

TEST_P (Losses, NameWhatTheEditWouldDrop)
{
    const auto& c = GetParam();
    PatternDocument document;
    document.adopt (parse (c.pattern));

    const auto losses = c.loss (document);
    EXPECT_EQ (std::vector<juce::String> (losses.begin(), losses.end()), c.expected) << losses.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (
    Edits,
    Losses,
    ::testing::Values (
        LossCase { "DetailedToGrid", arpeggio, [] (const auto& d)
                   { return d.lossOfKindSwitch (Kind::grid); },
                   { "rhythm 0's span of 2 bars (now 1)", "rhythm 0 playing 3 of its 4 steps (now 4)", "3 intervals (+4, +7, +12 on rhythm 0 beat 2, 3, 4)", "the length of 4 notes (rhythm 0 beat 1, 2, 3, 4): a grid note lasts its whole step, held", "whether 3 notes are held (rhythm 0 beat 1, 2, 3)", "the bar offset of 1 bar" } },
        LossCase { "GridLayersToDetailed", "grid\nrhythm 0\n x.x.\nrhythm 1\n ..x.x.\n", [] (const auto& d)
                   { return d.lossOfKindSwitch (Kind::detailed); },
                   { "the layers playing together: a detailed module plays its rhythms one after another" } },
        LossCase { "OneGridLayerToDetailedLosesNothing", "grid\nrhythm 0\n x.X(v=0.3).\n", [] (const auto& d)
                   { return d.lossOfKindSwitch (Kind::detailed); },
                   {} },
        LossCase { "TheSameKind", arpeggio, [] (const auto& d)
                   { return d.lossOfKindSwitch (Kind::detailed); },
                   {} },
        LossCase { "StepsBelowUsedNotes", "detailed\nrhythm 0\n x... x... .x.x .... .(v=0.5)...\n", [] (const auto& d)
                   { return d.lossOfSteps (0, 8); },
                   { "2 notes (rhythm 0 beat 10, 12)", "the values kept on 1 rest (rhythm 0 beat 17)", "the timing of 1 note kept (rhythm 0 beat 5): 8 steps now share its 1 bar, where 20 did" } },
        LossCase { "StepsBelowNotesOverTwoBars", "detailed\nrhythm 2 bars 2\n xx.x x... ..x.\n", [] (const auto& d)
                   { return d.lossOfSteps (2, 4); },
                   { "2 notes (rhythm 2 beat 5, 11)", "the timing of 2 notes kept (rhythm 2 beat 2, 4): 4 steps now share its 2 bars, where 12 did" } },
        LossCase { "StepsBelowNotesWithOnlyTheFirstKept", "detailed\nrhythm 0\n x... x...\n", [] (const auto& d)
                   { return d.lossOfSteps (0, 4); },
                   { "1 note (rhythm 0 beat 5)" } },
        LossCase { "StepsAboveUsedNotes", "detailed\nrhythm 0\n x... x... .... ....\n", [] (const auto& d)
                   { return d.lossOfSteps (0, 8); },
                   {} },
        LossCase { "StepsRaised", "detailed\nrhythm 0\n x... x...\n", [] (const auto& d)
                   { return d.lossOfSteps (0, 16); },
                   {} }),
    [] (const auto& test)
    { return std::string (test.param.name); });

//==============================================================================
/** A document that answers its questions as told, counting them. */
struct Answering
{
    explicit Answering (PatternDocument& d)
        : document (d)
    {
        document.askBeforeLoss = [this] (const juce::String& edit, const juce::StringArray& losses, std::function<void (bool)> answer)
        {
            asked.push_back ({ edit, losses });
            answer (proceed);
        };
    }

    PatternDocument& document;
    bool proceed = false;
    std::vector<std::pair<juce::String, juce::StringArray>> asked;
};

TEST (PatternLoss, AKindSwitchAskedNoKeepsEverythingAndYesIsOneUndoStep)
{
    const juce::TemporaryFile file (".kandrelk");
    PatternDocument document;
    openWithKeptKey (document, file.getFile(), arpeggio);
    const auto original = document.toDocumentText();
    Answering answers (document);
    const auto expected = document.lossOfKindSwitch (Kind::grid);
    ASSERT_TRUE (expected.contains ("1 key of the file that the engine never reads")) << expected.joinIntoString ("\n");

    // No: nothing changes, not even the history.
    ASSERT_TRUE (document.setKind (Kind::grid).wasOk());
    ASSERT_EQ (answers.asked.size(), 1u);
    EXPECT_EQ (answers.asked[0].first, "Kind");
    EXPECT_EQ (answers.asked[0].second, expected);
    EXPECT_EQ (document.getPattern().kind, Kind::detailed);
    EXPECT_EQ (document.toDocumentText(), original);
    EXPECT_FALSE (document.getUndoManager().canUndo());
    EXPECT_FALSE (document.hasUnsavedChanges());

    // Yes: a grid, the kept key gone, and one undo gives the file back byte for byte.
    answers.proceed = true;
    bool afterwards = false;
    ASSERT_TRUE (document.setKind (Kind::grid, [&]
                                   { afterwards = true; })
                     .wasOk());
    EXPECT_TRUE (afterwards);
    EXPECT_EQ (document.getPattern().kind, Kind::grid);
    EXPECT_FALSE (document.toDocumentText().contains ("colourOfTheDay"));
    EXPECT_TRUE (document.getPluginReading().ignored.empty());

    ASSERT_TRUE (document.getUndoManager().undo());
    EXPECT_EQ (document.toDocumentText(), original);
    EXPECT_EQ (document.getPluginReading().ignored.size(), 1u);
    EXPECT_FALSE (document.getUndoManager().canUndo());
    EXPECT_FALSE (document.hasUnsavedChanges());

    ASSERT_TRUE (document.getUndoManager().redo());
    EXPECT_EQ (document.getPattern().kind, Kind::grid);
    EXPECT_FALSE (document.toDocumentText().contains ("colourOfTheDay"));
}

TEST (PatternLoss, AGridBecomesADetailedPatternThatPlaysItsNotesAsBefore)
{
    PatternDocument document;
    document.adopt (parse ("grid\nrhythm 0\n x.X(v=0.3).\n"));
    const auto before = document.readAsPlugin().settings.rhythms[0];
    Answering answers (document);

    ASSERT_TRUE (document.setKind (Kind::detailed).wasOk());
    EXPECT_TRUE (answers.asked.empty());

    const auto after = document.readAsPlugin().settings.rhythms[0];

    for (size_t b = 0; b < 4; ++b)
    {
        EXPECT_EQ (after.beats[b].on, before.beats[b].on) << b;
        EXPECT_EQ (after.beats[b].velocity, before.beats[b].velocity) << b;

        // A grid file fixes the length and hold of its rests too; they sound nothing.
        if (before.beats[b].on != 0.0f)
        {
            EXPECT_EQ (after.beats[b].noteLength, before.beats[b].noteLength) << b;
            EXPECT_EQ (after.beats[b].sustain, before.beats[b].sustain) << b;
        }
    }
}

TEST (PatternLoss, LoweringStepsBelowNotesAsksAndClearsThemAsOneStep)
{
    PatternDocument document;
    document.adopt (parse ("detailed\nrhythm 0\n x... x... .x.x\n"));
    const auto original = document.toDocumentText();
    Answering answers (document);

    ASSERT_TRUE (document.setSteps (0, 8).wasOk());
    ASSERT_EQ (answers.asked.size(), 1u);
    EXPECT_EQ (document.toDocumentText(), original);

    answers.proceed = true;
    ASSERT_TRUE (document.setSteps (0, 8).wasOk());
    const auto& rhythm = *document.findRhythm (0);
    EXPECT_EQ (rhythm.steps, 8);
    EXPECT_EQ (rhythm.getLastUsedBeat(), 5);

    ASSERT_TRUE (document.getUndoManager().undo());
    EXPECT_EQ (document.toDocumentText(), original);
    EXPECT_FALSE (document.getUndoManager().canUndo());

    // A drag of the count asks nothing and keeps the notes, to give them back on the way up.
    answers.asked.clear();
    document.beginGesture ("Steps");
    ASSERT_TRUE (document.setSteps (0, 8).wasOk());
    ASSERT_TRUE (document.setSteps (0, 12).wasOk());
    document.endGesture();
    EXPECT_TRUE (answers.asked.empty());
    EXPECT_EQ (document.toDocumentText(), original);

    // Where no one can be asked, the count goes down and the notes stay, unplayed.
    document.askBeforeLoss = nullptr;
    ASSERT_TRUE (document.setSteps (0, 8).wasOk());
    EXPECT_EQ (document.findRhythm (0)->steps, 8);
    EXPECT_EQ (document.findRhythm (0)->getLastUsedBeat(), 12);
}

TEST (PatternLoss, AKindSwitchTheNewKindRefusesIsRefusedBeforeAsking)
{
    PatternDocument document;
    document.adopt (parse ("detailed\nrhythm 0\n x\nrhythm 5\n x\n"));
    Answering answers (document);
    answers.proceed = true;

    EXPECT_EQ (document.setKind (Kind::grid).getErrorMessage(), "rhythm 5: a grid module has at most five layers, rhythms 0 to 4");
    EXPECT_TRUE (answers.asked.empty());
    EXPECT_EQ (document.getPattern().kind, Kind::detailed);
}

//==============================================================================
class EditorSaving : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    const juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-editor-loss-" + juce::Uuid().toString());
};

TEST_F (EditorSaving, SavingAsAGridFileAsksFirstAndSavesOnlyOnYes)
{
    EditorComponent editor (false, folder.getChildFile ("editor.settings"));
    editor.getDocument().adopt (parse (arpeggio));
    std::vector<juce::StringArray> asked;
    bool proceed = false;
    editor.askToDropData = [&] (const juce::String&, const juce::StringArray& losses, std::function<void (bool)> answer)
    {
        asked.push_back (losses);
        answer (proceed);
    };

    const auto target = folder.getChildFile ("arpeggio.kandrelm");
    editor.saveAsFile (target);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_TRUE (asked[0].contains ("3 intervals (+4, +7, +12 on rhythm 0 beat 2, 3, 4)")) << asked[0].joinIntoString ("\n");
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (editor.getDocument().getPattern().kind, Kind::detailed);

    proceed = true;
    editor.saveAsFile (target);
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_EQ (editor.getDocument().getFile(), target);
    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (target, contents).wasOk());
    EXPECT_EQ (contents.reading.settings.kind, ModuleSettings::Kind::grid);
    EXPECT_EQ (editor.getMessage(), "Saved arpeggio.kandrelm");
}

TEST_F (EditorSaving, ExportedTextGetsTheTextExtensionWhenTheNameHasNone)
{
    EditorComponent editor (false, folder.getChildFile ("editor.settings"));
    editor.getDocument().adopt (parse (arpeggio));

    struct Case
    {
        const char* typed;
        const char* written;
    };

    for (const auto& [typed, written] : { Case { "groove", "groove.txt" }, Case { "groove.txt", "groove.txt" }, Case { "groove.notes", "groove.notes" } })
    {
        folder.getChildFile (written).deleteFile();
        ASSERT_TRUE (editor.exportNotation (folder.getChildFile (typed))) << typed;
        EXPECT_TRUE (folder.getChildFile (written).existsAsFile()) << typed;
        EXPECT_EQ (editor.getMessage(), juce::String ("Exported ") + written);
    }

    EXPECT_FALSE (folder.getChildFile ("groove").exists());

    // The tool's export takes the same rule.
    const auto module = folder.getChildFile ("arpeggio.kandrelk");
    ASSERT_TRUE (editor.getDocument().saveAs (module).wasOk());
    kandrel::test::runProgram ({ KANDREL_TOOL_PATH, "export", module.getFullPathName(), "-o", folder.getChildFile ("from-tool").getFullPathName() });
    EXPECT_TRUE (folder.getChildFile ("from-tool.txt").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("from-tool").exists());
}
} // namespace
