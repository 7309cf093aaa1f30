#include "support/EditorComponentTestAccess.h"
#include "window/EditorComponent.h"

#include <gtest/gtest.h>

namespace
{
/** A window with its own settings and recovery folders, and a saved module file. */
class EditorSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        PatternDocument saved;
        saved.toggleStep (0, 3);
        ASSERT_TRUE (saved.saveAs (mine).wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** A window that answers every question itself, counting them. */
    std::unique_ptr<EditorComponent> makeEditor()
    {
        auto editor = std::make_unique<EditorComponent> (false, settings);
        editor->askWhereToSave = [this] (std::function<void (const juce::File&)> answer)
        {
            ++choosers;
            answer ({});
        };
        editor->askToRestore = [this] (const juce::String& work, std::function<void (EditorComponent::RestoreAnswer)> answer)
        {
            offers.add (work);
            answer (restoreAnswer);
        };
        return editor;
    }

    /** What an editor that ended without closing leaves: mine, opened and edited. */
    juce::String leaveWork()
    {
        PatternDocument crashed;
        RecoveryStore store (crashed, recovery);
        juce::StringArray warnings;
        EXPECT_TRUE (crashed.open (mine, warnings).wasOk());
        EXPECT_TRUE (crashed.toggleStep (0, 12).wasOk());
        crashed.dispatchPendingMessages();
        EXPECT_TRUE (store.flush().wasOk());
        return crashed.toDocumentText();
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-editor-safety-" + juce::Uuid().toString());
    juce::File settings = folder.getChildFile ("editor.settings"), recovery = folder.getChildFile ("recovery");
    juce::File mine = folder.getChildFile ("mine.kandrelk");
    int choosers = 0;
    juce::StringArray offers;
    EditorComponent::RestoreAnswer restoreAnswer = EditorComponent::RestoreAnswer::restore;
};

//==============================================================================
struct NewFileCase
{
    const char* name;
    const char* file;
    bool started;
    ModulePattern::Kind kind;
};

void PrintTo (const NewFileCase& c, std::ostream* os) { *os << c.name; }

class NewFiles : public EditorSafety, public ::testing::WithParamInterface<NewFileCase>
{
};

TEST_P (NewFiles, AreSavedWhereTheyWereNamedWithoutAsking)
{
    const auto& c = GetParam();
    const auto editor = makeEditor();
    ASSERT_TRUE (editor->openFile (mine));
    const auto target = folder.getChildFile (c.file);

    ASSERT_EQ (editor->startNewFile (target), c.started) << editor->getMessage();

    if (! c.started)
    {
        EXPECT_EQ (editor->getDocument().getFile(), mine) << "a refused name keeps what was open";
        EXPECT_TRUE (editor->getMessage().contains (".kandrelk")) << editor->getMessage();
        return;
    }

    EXPECT_EQ (editor->getDocument().getPattern().kind, c.kind);
    EXPECT_EQ (editor->getDocument().getFile(), target);
    EXPECT_FALSE (editor->getDocument().hasUnsavedChanges());
    EXPECT_FALSE (target.exists()) << "nothing is written before Save";

    ASSERT_TRUE (editor->getDocument().toggleStep (0, 1).wasOk());
    EditorComponentTestAccess::saveButton (*editor).onClick();
    EXPECT_EQ (choosers, 0);
    EXPECT_FALSE (editor->getDocument().hasUnsavedChanges());
    EXPECT_EQ (target.loadFileAsString(), editor->getDocument().toDocumentText());
}

INSTANTIATE_TEST_SUITE_P (
    EditorComponent,
    NewFiles,
    ::testing::Values (NewFileCase { "Detailed", "new.kandrelk", true, ModulePattern::Kind::detailed },
                       NewFileCase { "Grid", "sub/new.kandrelm", true, ModulePattern::Kind::grid },
                       NewFileCase { "NoModuleExtension", "new.txt", false, {} }),
    [] (const auto& test)
    { return std::string (test.param.name); });

//==============================================================================
TEST_F (EditorSafety, WorkLeftBehindIsOfferedAndRestoredUnsavedOverItsFile)
{
    const auto work = leaveWork();
    const auto editor = makeEditor();
    editor->keepRecoveryCopies (recovery);

    ASSERT_EQ (offers.size(), 1);
    EXPECT_TRUE (offers[0].contains ("mine.kandrelk")) << offers[0];
    EXPECT_EQ (editor->getDocument().toDocumentText(), work);
    EXPECT_TRUE (editor->getDocument().hasUnsavedChanges());
    EXPECT_EQ (editor->getDocument().getFile(), mine);

    // The work now lives in this window's own copy alone.
    const auto copies = recovery.findChildFiles (juce::File::findFiles, true, "pattern.*");
    ASSERT_EQ (copies, juce::Array<juce::File> { editor->getRecovery()->getCopy() });

    EditorComponentTestAccess::saveButton (*editor).onClick();
    EXPECT_EQ (choosers, 0);
    EXPECT_EQ (mine.loadFileAsString(), work);
    editor->getDocument().dispatchPendingMessages();
    EXPECT_TRUE (recovery.findChildFiles (juce::File::findFiles, true, "pattern.*").isEmpty()) << "a save removes the copy";
}

TEST_F (EditorSafety, DiscardedWorkIsGoneAndTheDocumentStaysAsOpened)
{
    restoreAnswer = EditorComponent::RestoreAnswer::discard;
    leaveWork();
    leaveWork();
    const auto editor = makeEditor();
    ASSERT_TRUE (editor->openFile (mine));
    const auto opened = editor->getDocument().toDocumentText();
    editor->keepRecoveryCopies (recovery);

    EXPECT_EQ (offers.size(), 2) << "each copy is offered in turn";
    EXPECT_EQ (editor->getDocument().toDocumentText(), opened);
    EXPECT_FALSE (editor->getDocument().hasUnsavedChanges());
    EXPECT_TRUE (recovery.findChildFiles (juce::File::findFiles, true, "*").isEmpty());

    offers.clear();
    makeEditor()->keepRecoveryCopies (recovery);
    EXPECT_TRUE (offers.isEmpty());
}

TEST_F (EditorSafety, WorkPutOffIsKeptAndOfferedAgainAtTheNextStart)
{
    restoreAnswer = EditorComponent::RestoreAnswer::later;
    const auto work = leaveWork();

    {
        const auto editor = makeEditor();
        editor->keepRecoveryCopies (recovery);
        ASSERT_EQ (offers.size(), 1);
        EXPECT_FALSE (editor->getDocument().hasUnsavedChanges()) << "put off, it is not restored";
        EXPECT_TRUE (editor->getMessage().contains ("next start")) << editor->getMessage();
    }

    restoreAnswer = EditorComponent::RestoreAnswer::restore;
    const auto next = makeEditor();
    next->keepRecoveryCopies (recovery);
    ASSERT_EQ (offers.size(), 2);
    EXPECT_EQ (next->getDocument().toDocumentText(), work);
}
TEST_F (EditorSafety, RestoringOverUnsavedWorkAsksFirst)
{
    const auto work = leaveWork();
    const auto left = recovery.findChildFiles (juce::File::findFiles, true, "pattern.*");
    ASSERT_EQ (left.size(), 1);

    for (const auto answer : { EditorComponent::UnsavedAnswer::cancel, EditorComponent::UnsavedAnswer::discard })
    {
        SCOPED_TRACE (answer == EditorComponent::UnsavedAnswer::cancel ? "cancel" : "discard");
        const auto editor = makeEditor();
        int questions = 0;
        editor->askAboutUnsavedChanges = [&] (std::function<void (EditorComponent::UnsavedAnswer)> answerWith)
        {
            ++questions;
            answerWith (answer);
        };
        ASSERT_TRUE (editor->importClip (juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("phrases/groove-clip.mid")));
        const auto imported = editor->getDocument().toDocumentText();

        editor->keepRecoveryCopies (recovery);

        EXPECT_EQ (questions, 1);

        if (answer == EditorComponent::UnsavedAnswer::cancel)
        {
            EXPECT_EQ (editor->getDocument().toDocumentText(), imported);
            EXPECT_TRUE (left[0].existsAsFile()) << "the work left behind stays for the next start";
        }
        else
        {
            EXPECT_EQ (editor->getDocument().toDocumentText(), work);
        }
    }
}

TEST_F (EditorSafety, TheMessageFollowsTheRestoreThroughUndoAndRedo)
{
    leaveWork();
    const auto editor = makeEditor();
    editor->keepRecoveryCopies (recovery);
    editor->getDocument().dispatchPendingMessages();
    ASSERT_TRUE (editor->getMessage().startsWith ("Restored the unsaved work on mine.kandrelk")) << editor->getMessage();

    const auto after = [&] (juce::Button& button)
    {
        button.onClick();
        editor->getDocument().dispatchPendingMessages();
        return editor->getMessage();
    };

    auto& undo = EditorComponentTestAccess::undoButton (*editor);
    auto& redo = EditorComponentTestAccess::redoButton (*editor);
    const auto undone = after (undo);
    EXPECT_FALSE (undone.contains ("Restored")) << undone;
    EXPECT_TRUE (undone.contains ("Undid the restore")) << undone;
    EXPECT_FALSE (editor->getDocument().hasUnsavedChanges()) << "undone, the file is as it was saved";

    EXPECT_TRUE (after (redo).startsWith ("Restored the unsaved work on mine.kandrelk: Save writes mine.kandrelk")) << editor->getMessage();
    EXPECT_TRUE (after (undo).contains ("Undid the restore")) << editor->getMessage();

    // Another edit has a message of its own; the restore's no longer follows the history.
    ASSERT_TRUE (editor->getDocument().toggleStep (0, 7).wasOk());
    editor->getDocument().dispatchPendingMessages();
    const auto beforeUndo = editor->getMessage();
    EXPECT_EQ (after (undo), beforeUndo) << "the restore's message came back for another edit's undo";
}
} // namespace
