#include "patterneditor/EditorQuestion.h"
#include "patterneditor/LossQuestion.h"
#include "window/EditorComponent.h"

#include "support/EditorComponentTestAccess.h"
#include "support/FileStamp.h"
#include "support/TemporaryHome.h"
#include "support/XCloseRequest.h"
#include "support/XWindowImage.h"
#include "support/XdoTool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <utility>

namespace
{
using kandrel::test::FileStamp;
using kandrel::test::findWindow;
using kandrel::test::runProgram;
using kandrel::test::waitFor;
using kandrel::test::windowGoes;
using kandrel::test::xdotool;

/** Writes a picture into the build's screenshot folder, to be looked at. */
void keepPicture (const juce::Image& picture, const juce::String& name)
{
    const juce::File folder { KANDREL_SCREENSHOT_DIR };
    folder.createDirectory();
    folder.getChildFile (name).deleteFile();
    juce::FileOutputStream stream (folder.getChildFile (name));
    juce::PNGImageFormat().writeImageToStream (picture, stream);
}

/** Whether a question's picture has its icon whole inside the window: nothing but the
    frame on its edge, and the icon's colour in the column left of the text. */
::testing::AssertionResult iconInside (const juce::Image& picture)
{
    if (! picture.isValid())
        return ::testing::AssertionFailure() << "no picture";

    const auto edge = picture.getPixelAt (0, 0);
    const auto background = picture.getPixelAt (4, 4);
    int iconPixels = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto pixel = picture.getPixelAt (x, y);
            const auto onEdge = x == 0 || y == 0 || x == picture.getWidth() - 1 || y == picture.getHeight() - 1;

            if (onEdge && pixel != edge)
                return ::testing::AssertionFailure() << "drawn over the edge at " << x << ", " << y;

            if (! onEdge && x < 80 && pixel.getBlue() > pixel.getRed() + 40 && pixel != background)
                ++iconPixels;
        }

    if (iconPixels < 400)
        return ::testing::AssertionFailure() << "an icon of " << iconPixels << " pixels";

    return ::testing::AssertionSuccess();
}

/** The real program in a home of its own (its settings and recovery copies go there),
    on a module file, driven from the keyboard and the mouse. */
class SafeWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! kandrel::test::canDriveWindows())
            GTEST_SKIP() << kandrel::test::cannotDriveWindows;

        ASSERT_TRUE (copies().isEmpty()) << "the temporary home holds copies already";

        // Questions are found by their names: those of the last test's programs must have gone.
        for (const auto* name : { "Unsaved changes", "Restore unsaved work", "Lower the steps" })
            ASSERT_TRUE (windowGoes (name)) << "a question of another test is still up: " << name;
        ASSERT_TRUE (folder.createDirectory() && PatternDocument().saveAs (file).wasOk());
    }

    void TearDown() override
    {
        // Whatever became of the test, no program of it outlives it.
        for (auto* editor : started)
        {
            editor->kill();
            editor->waitForProcessToFinish (kandrel::test::patientMs);
        }

        folder.deleteRecursively();
    }

    /** Starts the program on a file and gives the id of its window, named after the file. */
    juce::String start (const juce::File& target)
    {
        if (! started.add (new juce::ChildProcess())->start (juce::StringArray { KANDREL_EDITOR_PATH, target.getFullPathName() }, 0))
            return {};

        // Input is only sent once the program draws: its window, content and message loop are up.
        const auto window = findWindow (target.getFileName());
        return window.isNotEmpty() && kandrel::test::waitUntilDrawn (window) ? window : juce::String();
    }

    void step (const juce::StringArray& command)
    {
        xdotool (command);
        juce::Thread::sleep (200);
    }

    void click (const juce::String& window, juce::Point<int> p)
    {
        step ({ "mousemove", "--window", window, juce::String (p.x), juce::String (p.y) });
        step ({ "click", "1" });
    }

    void press (const juce::String& window, const juce::String& key)
    {
        step ({ "windowfocus", "--sync", window });
        step ({ "key", "--clearmodifiers", key });
    }

    /** The steps switched on in a module file, from 1. */
    static juce::Array<int> stepsOn (const juce::File& module)
    {
        ModuleFile::Contents contents;
        juce::Array<int> on;

        if (ModuleFile::read (module, contents).failed())
            return { -1 };

        const auto& beats = contents.reading.settings.rhythms[0].beats;

        for (size_t i = 0; i < beats.size(); ++i)
            if (beats[i].on != 0.0f)
                on.add ((int) i + 1);

        return on;
    }

    juce::Array<juce::File> copies() const
    {
        return home.getFolder().getChildFile (".local/share/kandrel/recovery").findChildFiles (juce::File::findFiles, true, "pattern.*");
    }

    kandrel::test::TemporaryHome home;
    juce::OwnedArray<juce::ChildProcess> started;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-editor-safe-" + juce::Uuid().toString());
    // Named apart from every other test's, so that a search for the window finds this one.
    juce::File file = folder.getChildFile ("drawn-" + juce::Uuid().toString().substring (0, 8) + ".kandrelk");
    // Where the cells are: the same component at the same size lays them out.
    juce::Point<int> first = EditorComponentTestAccess::cellCentre (EditorComponent (false), 0, 1), fourth = EditorComponentTestAccess::cellCentre (EditorComponent (false), 0, 4);
};

//==============================================================================
struct Ending
{
    const char* name;
    int signal;
    bool afterTheCopy; // signalled once the copy the pause writes is there, or at once
};

void PrintTo (const Ending& c, std::ostream* os) { *os << c.name; }

class EndedWindow : public SafeWindow, public ::testing::WithParamInterface<Ending>
{
};

TEST_P (EndedWindow, LeavesItsWorkToRestoreAtTheNextStart)
{
    const auto& c = GetParam();
    juce::String window;

    {
        ASSERT_TRUE ((window = start (file)).isNotEmpty()) << "no editor window";
        const auto untouched = kandrel::test::captureXWindow (window);
        click (window, first);
        click (window, fourth);

        if (c.afterTheCopy)
        {
            ASSERT_TRUE (waitFor ([&]
                                  { return copies().size() == 1 && stepsOn (copies().getFirst()) == juce::Array<int> { 1, 4 }; }))
                << "no copy of both edits once they paused";
        }
        else
        {
            // At once, but after the program has both clicks: the window shows them.
            const auto changed = [&] (juce::Point<int> cell)
            {
                const auto now = kandrel::test::captureXWindow (window);
                return now.isValid() && now.getPixelAt (cell.x, cell.y - 3) != untouched.getPixelAt (cell.x, cell.y - 3);
            };
            ASSERT_TRUE (waitFor ([&]
                                  { return changed (first) && changed (fourth); }))
                << "the window never showed the edits";
        }

        const auto pid = runProgram ({ "xdotool", "getwindowpid", window }).trim().getIntValue();
        ASSERT_GT (pid, 1);
        ASSERT_EQ (::kill (pid, c.signal), 0);
        EXPECT_TRUE (started.getLast()->waitForProcessToFinish (kandrel::test::patientMs)) << "the program did not end";
    }

    EXPECT_EQ (stepsOn (file), juce::Array<int>()) << "the file itself is as it was";
    ASSERT_EQ (copies().size(), 1) << "no recovery copy";

    ASSERT_TRUE ((window = start (file)).isNotEmpty()) << "no editor window the second time";
    const auto question = findWindow ("Restore unsaved work");
    ASSERT_TRUE (question.isNotEmpty()) << "nothing was offered";
    const auto offer = kandrel::test::captureXWindow (question);
    EXPECT_TRUE (iconInside (offer));
    keepPicture (offer, juce::String ("editor-restore-offer-") + c.name + ".png");
    press (question, "Return");
    EXPECT_TRUE (findWindow (file.getFileName() + " \\*").isNotEmpty()) << "the restored work is not shown as unsaved";

    const FileStamp before (file);
    press (window, "ctrl+s");
    EXPECT_TRUE (before.waitForWrite()) << "the save wrote nothing";
    EXPECT_EQ (stepsOn (file), (juce::Array<int> { 1, 4 }));
    EXPECT_TRUE (copies().isEmpty()) << "a save removes the copy";
}

INSTANTIATE_TEST_SUITE_P (
    SafeWindow,
    EndedWindow,
    ::testing::Values (Ending { "TerminatedAtOnce", SIGTERM, false },
                       Ending { "HungUp", SIGHUP, false },
                       Ending { "KilledOnceTheEditsPaused", SIGKILL, true }),
    [] (const auto& test)
    { return std::string (test.param.name); });

//==============================================================================
TEST_F (SafeWindow, TheUnsavedQuestionCancelsOrSaves)
{
    const auto window = start (file);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";
    click (window, first);

    // Open asks first; Escape keeps the document as it is, unsaved.
    press (window, "ctrl+o");
    auto question = findWindow ("Unsaved changes");
    ASSERT_TRUE (question.isNotEmpty()) << "no question";
    const auto asked = kandrel::test::captureXWindow (question);
    EXPECT_TRUE (iconInside (asked));
    keepPicture (asked, "editor-unsaved-question.png");
    press (question, "Escape");
    EXPECT_TRUE (windowGoes ("Unsaved changes")) << "the question stayed";
    EXPECT_TRUE (findWindow (file.getFileName() + " \\*").isNotEmpty()) << "the document was not kept";
    EXPECT_EQ (stepsOn (file), juce::Array<int>());

    // Asked again, Return saves the file before the open goes on.
    press (window, "ctrl+o");
    question = findWindow ("Unsaved changes");
    ASSERT_TRUE (question.isNotEmpty()) << "no question the second time";
    const FileStamp before (file);
    press (question, "Return");
    EXPECT_TRUE (before.waitForWrite()) << "Save wrote nothing";
    EXPECT_EQ (stepsOn (file), juce::Array<int> { 1 });
}

TEST_F (SafeWindow, AWindowManagersCloseAsksAndACleanQuitLeavesNothingToRecover)
{
    kandrel::test::XCloseRequest close;
    const auto window = start (file);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";
    click (window, first);

    // A moment after the edit, the copy is there without any quit.
    waitFor ([&]
             { return copies().size() == 1; });
    ASSERT_EQ (copies().size(), 1) << "no recovery copy after the edits paused";

    // The close button asks; Cancel keeps the program and the copy.
    ASSERT_TRUE (close.ask (window));
    auto question = findWindow ("Unsaved changes");
    ASSERT_TRUE (question.isNotEmpty()) << "the close asked nothing";
    press (question, "Escape");
    ASSERT_TRUE (windowGoes ("Unsaved changes")) << "the question stayed";
    EXPECT_TRUE (started.getLast()->isRunning());
    EXPECT_EQ (copies().size(), 1);

    // Discard quits, and nothing is left to offer at the next start.
    ASSERT_TRUE (close.ask (window));
    question = findWindow ("Unsaved changes");
    ASSERT_TRUE (question.isNotEmpty()) << "the second close asked nothing";
    press (question, "d");
    EXPECT_TRUE (started.getLast()->waitForProcessToFinish (kandrel::test::patientMs)) << "Discard did not quit";
    EXPECT_TRUE (copies().isEmpty()) << "a clean quit left its copy";
    EXPECT_EQ (stepsOn (file), juce::Array<int>());
}

TEST_F (SafeWindow, AQuestionBeforeALossDrawsItsIconWholeAndGivesTheKeysBack)
{
    const auto window = start (file);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";
    click (window, fourth);

    // Twelve steps fewer leave the note on the last of four; one more would drop it.
    step ({ "key", "--clearmodifiers", "--repeat", "13", "--delay", "60", "bracketleft" });
    const auto question = findWindow ("Lower the steps");
    ASSERT_TRUE (question.isNotEmpty()) << "no question before the note was dropped";
    const auto asked = kandrel::test::captureXWindow (question);
    EXPECT_TRUE (iconInside (asked));
    keepPicture (asked, "editor-loss-question.png");
    press (question, "Escape");
    EXPECT_TRUE (windowGoes ("Lower the steps")) << "the question stayed";

    // Without a click, the grid has the keyboard again: a step more, then a save.
    const FileStamp before (file);
    step ({ "key", "--clearmodifiers", "bracketright" });
    step ({ "key", "--clearmodifiers", "ctrl+s" });
    EXPECT_TRUE (before.waitForWrite()) << "the save wrote nothing";

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (file, contents).wasOk());
    EXPECT_EQ (contents.reading.settings.rhythms[0].numberOfBeats, 5.0f);
    EXPECT_EQ (stepsOn (file), juce::Array<int> { 4 });
}

TEST_F (SafeWindow, AFileNotThereYetIsMadeBySave)
{
    const auto made = folder.getChildFile ("new-" + file.getFileName());
    const auto window = start (made);
    ASSERT_TRUE (window.isNotEmpty()) << "no window named after the new file";
    EXPECT_FALSE (made.exists());

    click (window, fourth);
    press (window, "ctrl+s");
    EXPECT_TRUE (waitFor ([&]
                          { return made.existsAsFile(); }))
        << "Save made no file";
    EXPECT_TRUE (kandrel::test::visibleWindow ("Save the module file").isEmpty()) << "Save asked for a name";
    EXPECT_EQ (stepsOn (made), juce::Array<int> { 4 });
}

//==============================================================================
/** JUCE's GUI as in the program: a question of a plug-in (not a program) asks to float
    above every window, which a display without a window manager refuses. */
struct AsTheProgram
{
    AsTheProgram()
        : previous (std::exchange (juce::JUCEApplicationBase::createInstance, []
                                   { return (juce::JUCEApplicationBase*) nullptr; }))
    {
    }
    ~AsTheProgram() { juce::JUCEApplicationBase::createInstance = previous; }

    const juce::ScopedJuceInitialiser_GUI gui;
    juce::JUCEApplicationBase::CreateInstanceFunction previous;
};

juce::StringArray buttonsOf (const juce::Component& question)
{
    juce::StringArray buttons;

    for (auto* child : question.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            buttons.add (button->getButtonText());

    return buttons;
}

TEST (EditorQuestion, OffersEachAnswerAndDrawsItsIconInside)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "a question is a window of its own: it needs an X display (ctest runs this under xvfb-run)";

    const AsTheProgram program;
    EditorQuestion question ("Unsaved changes", "mine.kandrelk has changes that are not saved.", { { "Save", {} }, { "Discard", {} }, { "Cancel", {} } }, nullptr);
    EXPECT_EQ (buttonsOf (question), (juce::StringArray { "Save", "Discard", "Cancel" }));

    const auto picture = question.createComponentSnapshot (question.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (iconInside (picture));
    keepPicture (picture, "editor-question-drawn.png");
}

TEST (EditorQuestion, TheQuestionBeforeAnEditDropsNotesIsOneOfTheseInBothPatternWindows)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "a question is a window of its own: it needs an X display (ctest runs this under xvfb-run)";

    const AsTheProgram program;

    // As the plug-in's pattern window asks it (over its panel; here over nothing).
    LossQuestion::show (nullptr, "Steps", false, { "rhythm 0: the steps past 8 (3 on)" }, [] (bool) {});
    auto* question = dynamic_cast<EditorQuestion*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (question, nullptr) << "asked in another kind of window";
    EXPECT_EQ (buttonsOf (*question), (juce::StringArray { "Lower the steps", "Cancel" }));
    EXPECT_EQ (question->getName(), "Lower the steps?");

    const auto picture = question->createComponentSnapshot (question->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (iconInside (picture));
    keepPicture (picture, "pattern-window-loss-question.png");
    delete question; // put away unanswered, as a closed host would
}
} // namespace
