#include "window/RecoveryStore.h"
#include "support/RecoveryStoreTestAccess.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using Kind = ModulePattern::Kind;

/** A recovery folder and a saved module file in a folder of their own. */
class Recovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        PatternDocument fresh;
        fresh.toggleStep (0, 2);
        ASSERT_TRUE (fresh.saveAs (original).wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** Opens the saved file into a document and makes two edits, as a person would. */
    void openAndEdit (PatternDocument& document)
    {
        juce::StringArray warnings;
        const auto opened = document.open (original, warnings);
        ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
        ASSERT_TRUE (document.toggleStep (0, 5).wasOk());
        ASSERT_TRUE (document.setVelocity (0, 5, 0.3f).wasOk());
        document.dispatchPendingMessages();
    }

    juce::Array<juce::File> copiesOnDisk() const { return root.findChildFiles (juce::File::findFiles, true, "pattern.*"); }

    static juce::String textOf (const juce::File& module)
    {
        PatternDocument document;
        juce::StringArray warnings;
        return document.open (module, warnings).wasOk() ? document.toDocumentText() : "cannot open " + module.getFullPathName();
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-recovery-" + juce::Uuid().toString());
    juce::File root = folder.getChildFile ("recovery");
    juce::File original = folder.getChildFile ("mine.kandrelk");
};

//==============================================================================
TEST_F (Recovery, EditsAreWrittenOnceTheyPauseAsAModuleFileTheEditorOpens)
{
    PatternDocument document;
    RecoveryStore store (document, root);
    openAndEdit (document);

    // A drag: many edits, each one only starting the wait again.
    for (int i = 1; i <= 20; ++i)
    {
        ASSERT_TRUE (document.setVelocity (0, 5, 0.3f + 0.02f * (float) i).wasOk());
        document.dispatchPendingMessages();
        EXPECT_TRUE (RecoveryStoreTestAccess::isWaiting (store));
        EXPECT_TRUE (copiesOnDisk().isEmpty()) << "written during the drag, at step " << i;
    }

    ASSERT_TRUE (store.flush().wasOk());
    EXPECT_FALSE (RecoveryStoreTestAccess::isWaiting (store));
    ASSERT_EQ (copiesOnDisk(), juce::Array<juce::File> { store.getCopy() });
    EXPECT_EQ (store.getCopy().getFileExtension(), ".kandrelk");
    EXPECT_EQ (textOf (store.getCopy()), document.toDocumentText());
    EXPECT_NE (textOf (store.getCopy()), textOf (original));

    // Nothing waits now, so a second flush writes nothing.
    const auto written = store.getCopy().getLastModificationTime();
    store.getCopy().setLastModificationTime (written - juce::RelativeTime::hours (1));
    ASSERT_TRUE (store.flush().wasOk());
    EXPECT_EQ (store.getCopy().getLastModificationTime(), written - juce::RelativeTime::hours (1));
}

TEST_F (Recovery, ACopyIsReplacedWholeNeverRewrittenInPlace)
{
    PatternDocument document;
    RecoveryStore store (document, root);
    openAndEdit (document);
    ASSERT_TRUE (store.flush().wasOk());
    const auto first = textOf (store.getCopy());

    // A second name for the first copy's bytes: writing in place would change them too.
    const auto seen = folder.getChildFile ("seen.kandrelk");
    ASSERT_EQ (::link (store.getCopy().getFullPathName().toRawUTF8(), seen.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (document.toggleStep (0, 9).wasOk());
    document.dispatchPendingMessages();
    ASSERT_TRUE (store.flush().wasOk());

    EXPECT_EQ (textOf (seen), first);
    EXPECT_EQ (textOf (store.getCopy()), document.toDocumentText());
    EXPECT_NE (textOf (store.getCopy()), first);
    EXPECT_TRUE (root.findChildFiles (juce::File::findFiles, true, "*.tmp").isEmpty()) << "a temporary file was left";
}

TEST_F (Recovery, TheCopyFollowsAChangeOfKind)
{
    PatternDocument document;
    RecoveryStore store (document, root);
    openAndEdit (document);
    ASSERT_TRUE (store.flush().wasOk());
    ASSERT_TRUE (document.setKind (Kind::grid).wasOk());
    document.dispatchPendingMessages();
    ASSERT_TRUE (store.flush().wasOk());

    ASSERT_EQ (copiesOnDisk(), juce::Array<juce::File> { store.getCopy() });
    EXPECT_EQ (store.getCopy().getFileExtension(), ".kandrelm");
    EXPECT_EQ (textOf (store.getCopy()), document.toDocumentText());
}

//==============================================================================
struct Removal
{
    const char* name;
    std::function<void (PatternDocument&, RecoveryStore&)> action;
};

void PrintTo (const Removal& c, std::ostream* os) { *os << c.name; }

class RecoveryRemoval : public Recovery, public ::testing::WithParamInterface<Removal>
{
};

TEST_P (RecoveryRemoval, LeavesNothingToOffer)
{
    {
        PatternDocument document;
        RecoveryStore store (document, root);
        openAndEdit (document);
        ASSERT_TRUE (store.flush().wasOk());
        ASSERT_TRUE (store.getCopy().existsAsFile());

        GetParam().action (document, store);
        document.dispatchPendingMessages();
        EXPECT_EQ (store.getCopy(), juce::File());
        EXPECT_FALSE (RecoveryStoreTestAccess::isWaiting (store));
        EXPECT_TRUE (root.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    }

    PatternDocument next;
    EXPECT_TRUE (RecoveryStore (next, root).claimOrphans().empty());
}

INSTANTIATE_TEST_SUITE_P (
    RecoveryStore,
    RecoveryRemoval,
    ::testing::Values (Removal { "Save", [] (auto& d, auto&)
                                 { ASSERT_TRUE (d.save().wasOk()); } },
                       Removal { "SaveAs", [] (auto& d, auto&)
                                 { ASSERT_TRUE (d.saveAs (d.getFile().getSiblingFile ("other.kandrelk")).wasOk()); } },
                       Removal { "UndoBackToTheSavedFile", [] (auto& d, auto&)
                                 { while (d.getUndoManager().canUndo()) d.getUndoManager().undo(); } },
                       Removal { "CleanQuit", [] (auto&, auto& s)
                                 { s.removeCopy(); } },
                       Removal { "AnotherFileOpened", [] (auto& d, auto&)
                                 { d.newPattern (Kind::grid); } }),
    [] (const auto& test)
    { return std::string (test.param.name); });

//==============================================================================
TEST_F (Recovery, OnlyCopiesOfEditorsThatAreGoneAreOffered)
{
    PatternDocument first, second, third;
    auto gone = std::make_unique<RecoveryStore> (first, root);
    RecoveryStore running (second, root), starting (third, root);
    openAndEdit (first);
    openAndEdit (second);
    ASSERT_TRUE (second.toggleStep (0, 11).wasOk());
    second.dispatchPendingMessages();
    ASSERT_TRUE (gone->flush().wasOk());
    ASSERT_TRUE (running.flush().wasOk());
    const auto goneCopy = gone->getCopy();

    EXPECT_TRUE (starting.claimOrphans().empty()) << "both editors still run";

    // An editor that ends without a clean quit (destroyed here, killed in life) leaves its copy.
    gone.reset();
    ASSERT_TRUE (goneCopy.existsAsFile());

    auto offered = starting.claimOrphans();
    ASSERT_EQ (offered.size(), 1u);
    EXPECT_EQ (offered[0].module, goneCopy);
    EXPECT_EQ (offered[0].original, original);
    EXPECT_EQ (textOf (offered[0].module), first.toDocumentText());

    // While one editor holds it, no other offers it; once it lets go, the next may.
    PatternDocument fourth;
    RecoveryStore another (fourth, root);
    EXPECT_TRUE (another.claimOrphans().empty());
    offered.clear();
    ASSERT_EQ (another.claimOrphans().size(), 1u);
}

TEST_F (Recovery, OrphansComeNewestFirstAndUnfinishedFoldersAreCleared)
{
    std::vector<juce::File> written;

    for (int i = 0; i < 3; ++i)
    {
        PatternDocument document;
        RecoveryStore store (document, root);
        openAndEdit (document);
        ASSERT_TRUE (document.toggleStep (0, 10 + i).wasOk());
        document.dispatchPendingMessages();
        ASSERT_TRUE (store.flush().wasOk());
        written.push_back (store.getCopy());
    }

    // Written in the order 1, 0, 2 as far as the clock says.
    const auto now = juce::Time::getCurrentTime();
    written[1].setLastModificationTime (now - juce::RelativeTime::minutes (30));
    written[0].setLastModificationTime (now - juce::RelativeTime::minutes (20));
    written[2].setLastModificationTime (now - juce::RelativeTime::minutes (10));

    // A folder an editor died while making, and one that lost its module.
    const auto unfinished = root.getChildFile (".half.new"), empty = root.getChildFile ("empty");
    ASSERT_TRUE (unfinished.getChildFile ("about.xml").create().wasOk());
    ASSERT_TRUE (empty.getChildFile ("about.xml").create().wasOk());

    PatternDocument document;
    const auto offered = RecoveryStore (document, root).claimOrphans();
    ASSERT_EQ (offered.size(), 3u);
    EXPECT_EQ (offered[0].module, written[2]);
    EXPECT_EQ (offered[1].module, written[0]);
    EXPECT_EQ (offered[2].module, written[1]);
    EXPECT_FALSE (unfinished.exists());
    EXPECT_FALSE (empty.exists());
}

//==============================================================================
struct RestoreCase
{
    const char* name;
    std::function<void (PatternDocument&, const juce::File& original)> before; // what happened before the crash
    std::function<void (const juce::File& original)> since; // and after it
    bool savesToOriginal;
    bool undoesToOriginal;
};

void PrintTo (const RestoreCase& c, std::ostream* os) { *os << c.name; }

class RecoveryRestore : public Recovery, public ::testing::WithParamInterface<RestoreCase>
{
};

TEST_P (RecoveryRestore, GivesUnsavedWorkThatSavesWhereItCameFrom)
{
    const auto& c = GetParam();
    juce::String work;
    const auto originalText = textOf (original);

    {
        PatternDocument crashed;
        RecoveryStore store (crashed, root);
        c.before (crashed, original);
        ASSERT_TRUE (crashed.toggleStep (0, 7).wasOk());
        crashed.dispatchPendingMessages();
        ASSERT_TRUE (store.flush().wasOk());
        work = crashed.toDocumentText();
    }

    c.since (original);

    PatternDocument document;
    RecoveryStore store (document, root);
    const auto offered = store.claimOrphans();
    ASSERT_EQ (offered.size(), 1u);
    ASSERT_TRUE (RecoveryStore::restore (offered[0], document).wasOk());
    RecoveryStore::discard (offered[0]);

    EXPECT_EQ (document.toDocumentText(), work);
    EXPECT_TRUE (document.hasUnsavedChanges());
    EXPECT_FALSE (offered[0].folder.exists());
    EXPECT_EQ (document.getFile(), c.savesToOriginal ? original : juce::File());

    if (c.undoesToOriginal)
    {
        ASSERT_TRUE (document.getUndoManager().undo());
        EXPECT_EQ (document.toDocumentText(), originalText);
        ASSERT_TRUE (document.getUndoManager().redo());
    }

    if (c.savesToOriginal)
    {
        ASSERT_TRUE (document.save().wasOk());
        EXPECT_EQ (textOf (original), work);
    }
    else
    {
        EXPECT_TRUE (document.save().failed()) << "an untitled document asks for a file";
    }
}

const auto openOriginal = [] (PatternDocument& d, const juce::File& original)
{
    juce::StringArray warnings;
    ASSERT_TRUE (d.open (original, warnings).wasOk());
};

INSTANTIATE_TEST_SUITE_P (
    RecoveryStore,
    RecoveryRestore,
    ::testing::Values (RestoreCase { "OverTheFileItCameFrom", openOriginal, [] (auto&) {}, true, true },
                       RestoreCase { "ToAFileDeletedSince", openOriginal, [] (const juce::File& f)
                                     { f.deleteFile(); },
                                     true,
                                     false },
                       RestoreCase { "ToAFileSpoiltSince", openOriginal, [] (const juce::File& f)
                                     { f.replaceWithText ("not a module"); },
                                     true,
                                     false },
                       RestoreCase { "Untitled", [] (auto& d, auto&)
                                     { d.newPattern (Kind::detailed); },
                                     [] (auto&) {},
                                     false,
                                     false }),
    [] (const auto& test)
    { return std::string (test.param.name); });
} // namespace
