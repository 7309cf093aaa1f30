#include "window/EditorComponent.h"
#include "authoring/PatternPicture.h"
#include "notation/PatternNotation.h"
#include "support/EditorComponentTestAccess.h"
#include "support/StepGridTestAccess.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/** A window with its own settings file in a folder of its own, and module files to open.
    The folder's name is unique: ctest runs the tests of this fixture in parallel processes. */
class EditorFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File module (const juce::String& name)
    {
        const auto file = folder.getChildFile (name + ".kandrelk");
        PatternDocument document;
        document.toggleStep (0, 1 + (name.hashCode() & 15)); // files that differ
        EXPECT_TRUE (document.saveAs (file).wasOk());
        return file;
    }

    juce::File examples() const { return juce::File (KANDREL_EXAMPLES_DIR); }

    const juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-editor-window-" + juce::Uuid().toString());
    juce::File settings = folder.getChildFile ("editor.settings");
};

//==============================================================================
TEST_F (EditorFiles, RecentFilesAreKeptNewestFirstAndFilesGoneAreLeftOut)
{
    const auto a = module ("a"), b = module ("b"), c = module ("c");
    const auto refused = folder.getChildFile ("refused.kandrelk");
    refused.replaceWithText ("not a module file");

    {
        EditorComponent editor (false, settings);
        EXPECT_TRUE (editor.getRecentFiles().isEmpty());

        for (const auto& file : { a, b, c, a })
            ASSERT_TRUE (editor.openFile (file));

        EXPECT_FALSE (editor.openFile (refused));
        EXPECT_EQ (editor.getRecentFiles(), (juce::Array<juce::File> { a, c, b }));
    }

    ASSERT_TRUE (c.deleteFile());
    EditorComponent again (false, settings);
    EXPECT_EQ (again.getRecentFiles(), (juce::Array<juce::File> { a, b }));
}

TEST_F (EditorFiles, TheRecentListKeepsTheLastTen)
{
    EditorComponent editor (false, settings);
    juce::Array<juce::File> opened;

    for (int i = 0; i < 12; ++i)
    {
        opened.insert (0, module ("m" + juce::String (i)));
        ASSERT_TRUE (editor.openFile (opened.getFirst()));
    }

    opened.removeRange (10, 2);
    EXPECT_EQ (EditorComponent (false, settings).getRecentFiles(), opened);
}

//==============================================================================
TEST_F (EditorFiles, AnImportedClipIsWhatTheToolImportsWithItsReportShown)
{
    const auto clip = examples().getChildFile ("phrases/groove-clip.mid");
    const auto byTool = folder.getChildFile ("by-tool.kandrelk");
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { KANDREL_TOOL_PATH, "import", "--all-notes", clip.getFullPathName(), "-o", byTool.getFullPathName() }));
    const auto toolOutput = tool.readAllProcessOutput();
    ASSERT_EQ (tool.getExitCode(), 0u) << toolOutput;

    EditorComponent editor (false, settings);
    ASSERT_TRUE (editor.importClip (clip)) << editor.getMessage();

    // The report as the tool prints it, on one line.
    EXPECT_TRUE (editor.getMessage().contains ("2 bars of 4/4 at 16 steps per bar")) << editor.getMessage();
    EXPECT_TRUE (editor.getMessage().contains ("notes: 11 taken of 11")) << editor.getMessage();
    EXPECT_TRUE (editor.getMessage().contains ("warning: notes were moved by up to 40.0 ticks")) << editor.getMessage();
    EXPECT_FALSE (editor.getMessage().contains ("\n"));

    ModuleFile::Contents expected;
    ASSERT_TRUE (ModuleFile::read (byTool, expected).wasOk());
    const auto& imported = editor.getDocument().getPluginReading().settings;
    EXPECT_EQ (std::memcmp (&imported, &expected.reading.settings, sizeof (ModuleSettings)), 0);
    EXPECT_EQ (editor.getDocument().getFile(), juce::File()) << "an import is a new file";
}

TEST_F (EditorFiles, AClipThatCannotBeReadLeavesThePatternAsItWas)
{
    EditorComponent editor (false, settings);
    ASSERT_TRUE (editor.openFile (module ("kept")));
    const auto before = editor.getDocument().toDocumentText();
    const auto notMidi = folder.getChildFile ("notes.mid");
    notMidi.replaceWithText ("these are not MIDI bytes");

    EXPECT_FALSE (editor.importClip (notMidi));
    EXPECT_TRUE (editor.getMessage().startsWith ("notes.mid: ")) << editor.getMessage();
    EXPECT_EQ (editor.getDocument().toDocumentText(), before);
}

//==============================================================================
TEST_F (EditorFiles, ExportedTextReadsBackAsThePattern)
{
    EditorComponent editor (false, settings);
    ASSERT_TRUE (editor.openFile (examples().getChildFile ("modules/call-and-response.kandrelk")));
    const auto text = folder.getChildFile ("exported.txt");

    ASSERT_TRUE (editor.exportNotation (text));
    EXPECT_EQ (editor.getMessage(), "Exported exported.txt");

    ModulePattern parsed;
    ASSERT_TRUE (PatternNotation::parse (text.loadFileAsString(), parsed).wasOk()) << text.loadFileAsString();
    EXPECT_EQ (parsed.toEntries(), editor.getDocument().getPattern().toEntries());
    EXPECT_EQ (parsed.description, editor.getDocument().getPattern().description);

    // A place no file can be written: inside a file.
    const auto aFile = folder.getChildFile ("a-file");
    ASSERT_TRUE (aFile.replaceWithText ("x"));
    EXPECT_FALSE (editor.exportNotation (aFile.getChildFile ("exported.txt")));
    EXPECT_TRUE (editor.getMessage().startsWith ("cannot write")) << editor.getMessage();
}

//==============================================================================
/** Every way to replace the document that a test can reach, as a person would start it. */
struct ReplacingAction
{
    const char* name;
    std::function<void (EditorComponent&, const juce::File& examples)> perform;
};

void PrintTo (const ReplacingAction& c, std::ostream* os) { *os << c.name; }

/** Clicks the toolbar's button of that name. */
void click (EditorComponent& editor, const juce::String& name)
{
    for (auto* command : EditorComponentTestAccess::toolbarCommands (editor))
        if (auto* button = dynamic_cast<juce::Button*> (command); button != nullptr && button->getButtonText() == name)
            return button->onClick();

    FAIL() << "no button " << name;
}

/** Answers every unsaved-changes question with Cancel, counting them. */
void cancelEveryQuestion (EditorComponent& editor, int& questions)
{
    editor.askAboutUnsavedChanges = [&questions] (std::function<void (EditorComponent::UnsavedAnswer)> answer)
    {
        ++questions;
        answer (EditorComponent::UnsavedAnswer::cancel);
    };
}

class ImportedWork : public EditorFiles, public ::testing::WithParamInterface<ReplacingAction>
{
};

TEST_P (ImportedWork, IsAskedAboutBeforeAnythingReplacesIt)
{
    EditorComponent editor (false, settings);
    int questions = 0;
    cancelEveryQuestion (editor, questions);

    ASSERT_TRUE (editor.importClip (examples().getChildFile ("phrases/groove-clip.mid"))) << editor.getMessage();
    const auto imported = editor.getDocument().toDocumentText();
    EXPECT_TRUE (editor.getDocument().hasUnsavedChanges()) << "an import exists nowhere else until saved";

    GetParam().perform (editor, examples());

    EXPECT_EQ (questions, 1);
    EXPECT_EQ (editor.getDocument().toDocumentText(), imported) << "a cancel keeps the import";
    EXPECT_TRUE (editor.getDocument().hasUnsavedChanges());
}

INSTANTIATE_TEST_SUITE_P (
    EditorComponent,
    ImportedWork,
    ::testing::Values (ReplacingAction { "LibraryExample", [] (EditorComponent& e, const juce::File& ex)
                                         { EditorComponentTestAccess::library (e).onChoose (ex.getChildFile ("modules/backbeat.kandrelk")); } },
                       ReplacingAction { "OpenButton", [] (EditorComponent& e, const juce::File&)
                                         { click (e, "Open"); } },
                       ReplacingAction { "ImportButton", [] (EditorComponent& e, const juce::File&)
                                         { click (e, "Import clip"); } },
                       ReplacingAction { "CloseOrQuit", [] (EditorComponent& e, const juce::File&)
                                         { e.whenChangesAreSafe ([&e]
                                                                 { e.startNewPattern (ModulePattern::Kind::grid); }); } }),
    [] (const auto& test)
    { return std::string (test.param.name); });

TEST_F (EditorFiles, ImportedWorkSavedOnceIsReplacedWithoutAQuestion)
{
    EditorComponent editor (false, settings);
    int questions = 0;
    cancelEveryQuestion (editor, questions);
    editor.askWhereToSave = [&] (std::function<void (const juce::File&)> answer)
    { answer (folder.getChildFile ("groove.kandrelk")); };

    ASSERT_TRUE (editor.importClip (examples().getChildFile ("phrases/groove-clip.mid"))) << editor.getMessage();
    EditorComponentTestAccess::saveButton (editor).onClick();
    EXPECT_FALSE (editor.getDocument().hasUnsavedChanges());

    EditorComponentTestAccess::library (editor).onChoose (examples().getChildFile ("modules/backbeat.kandrelk"));
    EXPECT_EQ (questions, 0);
    EXPECT_EQ (editor.getTitle(), "copy of backbeat.kandrelk");
}

//==============================================================================
struct DiscardCase
{
    const char* name;
    bool untitled, edited;
    EditorComponent::UnsavedAnswer answer;
    const char* savedAs; // the file named in the chooser; none when it is cancelled
    int expectedQuestions, expectedChoosers;
    bool expectOpened, expectSaved;
};

void PrintTo (const DiscardCase& c, std::ostream* os) { *os << c.name; }

class UnsavedChanges : public EditorFiles, public ::testing::WithParamInterface<DiscardCase>
{
};

TEST_P (UnsavedChanges, AreLostOnlyWhenThePersonSaysSo)
{
    const auto& c = GetParam();
    EditorComponent editor (false, settings);
    int questions = 0, choosers = 0;
    editor.askAboutUnsavedChanges = [&] (std::function<void (EditorComponent::UnsavedAnswer)> answer)
    {
        ++questions;
        answer (c.answer);
    };
    editor.askWhereToSave = [&] (std::function<void (const juce::File&)> answer)
    {
        ++choosers;
        answer (c.savedAs == nullptr ? juce::File() : folder.getChildFile (c.savedAs));
    };

    const auto mine = module ("mine");
    const auto mineBefore = mine.loadFileAsString();

    if (c.untitled)
        editor.getDocument().newPattern (ModulePattern::Kind::detailed);
    else
        ASSERT_TRUE (editor.openFile (mine));

    if (c.edited)
    {
        ASSERT_TRUE (editor.getDocument().toggleStep (0, 9).wasOk());
    }

    const auto before = editor.getDocument().toDocumentText();

    // A click on an example in the library, as a person would make it.
    const auto example = examples().getChildFile ("modules/backbeat.kandrelk");
    ASSERT_TRUE (EditorComponentTestAccess::library (editor).getFiles().contains (example));
    EditorComponentTestAccess::library (editor).onChoose (example);

    PatternDocument expected;
    juce::StringArray warnings;
    ASSERT_TRUE (expected.open (example, warnings).wasOk());

    EXPECT_EQ (questions, c.expectedQuestions);
    EXPECT_EQ (choosers, c.expectedChoosers);
    EXPECT_EQ (editor.getDocument().toDocumentText(), c.expectOpened ? expected.toDocumentText() : before);
    EXPECT_EQ (editor.getDocument().getFile(), c.expectOpened || c.untitled ? juce::File() : mine);

    // Saved where the person said, or nothing written at all.
    const auto target = c.untitled ? folder.getChildFile (c.savedAs == nullptr ? "none.kandrelk" : c.savedAs) : mine;
    EXPECT_EQ (target.loadFileAsString(), c.expectSaved ? before : (c.untitled ? juce::String() : mineBefore));
}

using Answer = EditorComponent::UnsavedAnswer;

INSTANTIATE_TEST_SUITE_P (
    EditorComponent,
    UnsavedChanges,
    ::testing::Values (DiscardCase { "NothingToLoseNoQuestion", false, false, Answer::cancel, nullptr, 0, 0, true, false },
                       DiscardCase { "KeptOnCancel", false, true, Answer::cancel, nullptr, 1, 0, false, false },
                       DiscardCase { "DiscardedOnDiscard", false, true, Answer::discard, nullptr, 1, 0, true, false },
                       DiscardCase { "SavedToItsFileThenOpenedOnSave", false, true, Answer::save, nullptr, 1, 0, true, true },
                       DiscardCase { "UntitledSavedWhereChosenThenOpened", true, true, Answer::save, "chosen.kandrelk", 1, 1, true, true },
                       DiscardCase { "UntitledKeptWhenTheChooserIsCancelled", true, true, Answer::save, nullptr, 1, 1, false, false }),
    [] (const auto& test)
    { return std::string (test.param.name); });

//==============================================================================
TEST_F (EditorFiles, UndoAndRedoButtonsFollowTheHistory)
{
    EditorComponent editor (false, settings);
    auto& document = editor.getDocument();
    auto& undo = EditorComponentTestAccess::undoButton (editor);
    auto& redo = EditorComponentTestAccess::redoButton (editor);

    struct Step
    {
        const char* what;
        std::function<void()> action;
        bool undoEnabled, redoEnabled;
    };

    const std::vector<Step> steps {
        { "opened", [&]
          { ASSERT_TRUE (editor.openFile (module ("history"))); },
          false,
          false },
        { "two edits", [&]
          { document.toggleStep (0, 2); document.setSteps (0, 12); },
          true,
          false },
        { "one undone by the button", [&]
          { undo.onClick(); },
          true,
          true },
        { "both undone", [&]
          { undo.onClick(); },
          false,
          true },
        { "one redone", [&]
          { redo.onClick(); },
          true,
          true },
        { "a new edit drops what could be redone", [&]
          { document.setRhythmOn (0, false); },
          true,
          false },
    };

    for (const auto& step : steps)
    {
        step.action();
        document.dispatchPendingMessages();
        EXPECT_EQ (undo.isEnabled(), step.undoEnabled) << step.what;
        EXPECT_EQ (redo.isEnabled(), step.redoEnabled) << step.what;
    }

    // The first edit redone, the second undone, the new one made.
    EXPECT_TRUE (document.findRhythm (0)->beats[1].on);
    EXPECT_EQ (document.findRhythm (0)->steps, 16);
    EXPECT_FALSE (document.findRhythm (0)->on);
}
//==============================================================================
TEST_F (EditorFiles, TheLibraryShowsEveryExampleWithItsPatternPicture)
{
    EditorComponent editor (false, settings);
    auto& library = EditorComponentTestAccess::library (editor);
    auto expected = examples().getChildFile ("modules").findChildFiles (juce::File::findFiles, false, "*.kandrelk;*.kandrelm");
    expected.sort();
    ASSERT_GE (expected.size(), 5);
    EXPECT_EQ (library.getFiles(), expected);

    for (const auto* name : { "call-and-response.kandrelk", "polymeter-stack.kandrelm" })
    {
        const auto index = library.getFiles().indexOf (examples().getChildFile ("modules").getChildFile (name));
        ASSERT_GE (index, 0) << name;

        juce::String error;
        const auto inspection = ModuleInspection::inspect (library.getFiles()[index], error);
        ASSERT_TRUE (inspection.has_value()) << error;
        const auto picture = PatternPicture::draw (*inspection);
        const auto shown = library.getPicture (index);

        ASSERT_EQ (shown.getBounds(), picture.getBounds()) << name;
        int differing = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                differing += shown.getPixelAt (x, y) != picture.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << name;
    }

    // Tiles side by side where the window is wide enough, then on the next row, none overlapping.
    ASSERT_TRUE (library.isVisible()) << "a two-row pattern leaves room for the library";
    editor.setSize (1920, 1080);
    EXPECT_EQ (library.getTileBounds (0).getY(), library.getTileBounds (1).getY());
    EXPECT_FALSE (library.getTileBounds (0).intersects (library.getTileBounds (1)));
    EXPECT_GT (library.getTileBounds (2).getY(), library.getTileBounds (0).getBottom() - 1);
}

TEST_F (EditorFiles, ALargePatternScrollsInTheGridAndTheLibraryStays)
{
    EditorComponent editor (false, settings);
    auto& document = editor.getDocument();

    for (int i = 1; i < ModulePattern::maxRhythms; ++i)
        ASSERT_TRUE (document.addRhythm().wasOk());

    document.dispatchPendingMessages();
    auto& library = EditorComponentTestAccess::library (editor);
    ASSERT_TRUE (library.isVisible());
    EXPECT_GE (library.getHeight(), LibraryPanel::titleHeight + LibraryPanel::tileHeight) << "a whole row of tiles";
    EXPECT_LE (EditorComponentTestAccess::gridView (editor).getBottom(), EditorComponentTestAccess::stripBounds (editor).getY());
    EXPECT_LE (EditorComponentTestAccess::stripBounds (editor).getBottom(), library.getY());

    // Every row is in the grid, at least at its least height; those below the view scroll
    // into it as the cursor moves down to them.
    const auto last = ModulePattern::maxRhythms - 1;
    EXPECT_GE (editor.getGrid().getCellBounds (last, 1).getHeight(), StepGrid::rowHeight);
    EXPECT_FALSE (EditorComponentTestAccess::gridView (editor).getBounds().contains (EditorComponentTestAccess::cellBounds (editor, last, 1))) << "the view is smaller than the rows";

    for (int i = 0; i < last; ++i)
        editor.getGrid().keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    EXPECT_EQ (StepGridTestAccess::cursorRhythm (editor.getGrid()), last);
    EXPECT_TRUE (EditorComponentTestAccess::gridView (editor).getBounds().contains (EditorComponentTestAccess::cellBounds (editor, last, 1)));

    // The ruler, with its time-scale switch and zoom, stays at the top of the view, and the
    // row in sight below it; the first rows are scrolled away under it.
    auto& grid = editor.getGrid();
    const auto view = EditorComponentTestAccess::gridView (editor).getViewArea();
    ASSERT_GT (view.getY(), 0);
    EXPECT_EQ (grid.getRulerBounds().getY(), view.getY());

    for (auto* child : grid.getChildren())
    {
        if (child->isVisible())
        {
            EXPECT_TRUE (grid.getRulerBounds().contains (child->getBounds())) << child->getName() << " " << child->getBounds().toString();
        }
    }

    EXPECT_GE (grid.getCellBounds (last, 1).getY(), grid.getRulerBounds().getBottom());

    // Back at the first row, the view is at its top and the ruler with it.
    for (int i = 0; i < last; ++i)
        grid.keyPressed (juce::KeyPress (juce::KeyPress::upKey));

    EXPECT_EQ (EditorComponentTestAccess::gridView (editor).getViewPositionY(), 0);
    EXPECT_EQ (grid.getRulerBounds().getY(), 0);
}
} // namespace
