#include "notation/PatternNotation.h"
#include "notation/Plural.h"
#include "patterneditor/RowTools.h"
#include "support/EditorComponentTestAccess.h"
#include "support/StatusLineTestAccess.h"
#include "window/EditorComponent.h"

#include <gtest/gtest.h>

namespace
{
class EditorMessages : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File example (const char* name) const { return juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules").getChildFile (name); }

    const juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-editor-messages-" + juce::Uuid().toString());
    juce::File settings = folder.getChildFile ("editor.settings");
};

//==============================================================================
/** One thing done after another in the same window: each names what is open in the title
    and says so on the message line, and nothing of the one before is left standing. */
TEST_F (EditorMessages, EachActionNamesWhatIsOpenAndLeavesNothingStale)
{
    EditorComponent editor (false, settings);
    const auto saved = folder.getChildFile ("mine.kandrelk");
    juce::String title;
    editor.onTitleChange = [&title] (const juce::String& t)
    { title = t; };

    struct Step
    {
        const char* what;
        std::function<void()> act;
        const char* title;
        const char* says;
        const char* mustNotSay;
    };

    const std::vector<Step> steps {
        { "an example's copy", [&]
          { ASSERT_TRUE (editor.openExampleCopy (example ("long-phrase.kandrelk"))); },
          "copy of long-phrase.kandrelk",
          "copy of the example long-phrase.kandrelk",
          "Audition is off" },
        { "a new pattern after it", [&]
          { editor.startNewPattern (ModulePattern::Kind::detailed); },
          "untitled.kandrelk",
          "new detailed module",
          "long-phrase" },
        { "a grid one", [&]
          { editor.startNewPattern (ModulePattern::Kind::grid); },
          "untitled.kandrelm",
          "new grid module",
          "detailed" },
        { "an imported clip", [&]
          { ASSERT_TRUE (editor.importClip (juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("phrases/groove-clip.mid"))); },
          "import of groove-clip.mid *", // unsaved work until saved
          "groove-clip.mid: 2 bars",
          "new grid module" },
        { "another example's copy", [&]
          { ASSERT_TRUE (editor.openExampleCopy (example ("backbeat.kandrelk"))); },
          "copy of backbeat.kandrelk",
          "copy of the example backbeat.kandrelk",
          "groove-clip" },
        { "the copy saved", [&]
          { ASSERT_TRUE (editor.getDocument().saveAs (saved).wasOk()); editor.refresh(); },
          "mine.kandrelk",
          "copy of the example backbeat",
          nullptr },
        { "a new one after the saved file", [&]
          { editor.startNewPattern (ModulePattern::Kind::detailed); },
          "untitled.kandrelk",
          "new detailed module",
          "backbeat" },
        { "a file opened", [&]
          { ASSERT_TRUE (editor.openFile (saved)); },
          "mine.kandrelk",
          "Opened mine.kandrelk",
          "new detailed" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        editor.getDocument().dispatchPendingMessages();
        EXPECT_EQ (title, juce::String (step.title));
        EXPECT_EQ (editor.getTitle() + (editor.getDocument().hasUnsavedChanges() ? " *" : ""), title);
        EXPECT_TRUE (editor.getMessage().containsIgnoreCase (step.says)) << editor.getMessage();

        if (step.mustNotSay != nullptr)
        {
            EXPECT_FALSE (editor.getMessage().contains (step.mustNotSay)) << editor.getMessage();
        }
    }
}

TEST_F (EditorMessages, AnImportsReportIsShownWholeInAPanel)
{
    EditorComponent editor (false, settings);
    auto& panel = EditorComponentTestAccess::reportPanel (editor);
    EXPECT_FALSE (panel.isVisible());

    ASSERT_TRUE (editor.importClip (juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("phrases/groove-clip.mid")));
    ASSERT_TRUE (panel.isVisible());
    EXPECT_TRUE (panel.getTitle().contains ("groove-clip.mid"));

    // Every line of the report, the warning at its end included, none cut.
    const auto lines = juce::StringArray::fromLines (panel.getText());
    EXPECT_GE (lines.size(), 4);
    EXPECT_TRUE (lines[0].startsWith ("groove-clip.mid: 2 bars of 4/4")) << lines[0];
    EXPECT_TRUE (panel.getText().contains ("warning: notes were moved by up to 40.0 ticks")) << panel.getText();
    EXPECT_FALSE (panel.getText().contains (juce::String::fromUTF8 ("\xe2\x80\xa6")));
    EXPECT_TRUE (panel.getBounds().intersects (EditorComponentTestAccess::library (editor).getBounds()));

    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (EditorMessages, TheMessageLineShowsAMessageWholeOrOffersAllOfIt)
{
    EditorComponent editor (false, settings);
    auto& line = EditorComponentTestAccess::statusLine (editor);
    const auto words = [] (int n)
    {
        juce::StringArray all;

        for (int i = 0; i < n; ++i)
            all.add ("word" + juce::String (i));

        return all.joinIntoString (" ");
    };

    struct Case
    {
        int width, words;
        bool offersAll;
    };

    // About 50 words fill two lines at 800 pixels; at 1920 they fit.
    for (const auto& c : { Case { 800, 5, false }, Case { 800, 14, false }, Case { 800, 60, true }, Case { 1920, 50, false }, Case { 1920, 200, true } })
    {
        SCOPED_TRACE (std::to_string (c.width) + " pixels, " + std::to_string (c.words) + " words");
        editor.setSize (c.width, 600);
        line.setMessage (words (c.words));
        EXPECT_EQ (line.needsMoreRoom(), c.offersAll);
        EXPECT_EQ (StatusLineTestAccess::showAllButton (line).isVisible(), c.offersAll);

        if (c.offersAll)
        {
            StatusLineTestAccess::showAllButton (line).onClick();
            ASSERT_TRUE (EditorComponentTestAccess::reportPanel (editor).isVisible());
            EXPECT_EQ (EditorComponentTestAccess::reportPanel (editor).getText(), words (c.words));
            EditorComponentTestAccess::reportPanel (editor).close();
        }
    }
}

TEST_F (EditorMessages, ARefusalIsForgottenOnceAnEditGoesThrough)
{
    EditorComponent editor (false, settings);
    auto& document = editor.getDocument();
    ASSERT_TRUE (document.setSteps (0, 1).wasOk());
    document.dispatchPendingMessages();
    editor.getGrid().setCursor (0, 1);

    // Fewer than one step is refused and says why; the next edit that goes through clears it.
    ASSERT_TRUE (editor.getGrid().keyPressed (juce::KeyPress ('[', {}, '[')));
    const auto refusal = editor.getMessage();
    EXPECT_TRUE (refusal.isNotEmpty());
    EXPECT_EQ (document.findRhythm (0)->steps, 1);

    ASSERT_TRUE (editor.getGrid().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (document.findRhythm (0)->beats[0].on);
    EXPECT_TRUE (editor.getMessage().isEmpty()) << editor.getMessage();

    // A message that is not a refusal stays through edits.
    ASSERT_TRUE (editor.exportNotation (folder.getChildFile ("out.txt")));
    ASSERT_TRUE (editor.getGrid().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (editor.getMessage(), "Exported out.txt");
}

TEST_F (EditorMessages, AClickOnTheGreyedPlaySaysWhyItIsGreyed)
{
    EditorComponent editor (false, settings);
    auto& play = EditorComponentTestAccess::playButton (editor);
    ASSERT_FALSE (play.isEnabled());
    const auto why = juce::String ("Audition is off: no audio device was opened");
    EXPECT_EQ (play.getTooltip(), why);

    ASSERT_TRUE (editor.exportNotation (folder.getChildFile ("out.txt")));
    ASSERT_NE (editor.getMessage(), why);

    const auto at = play.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &play, &play, now, at, now, 1, false);
    editor.mouseUp (click);
    EXPECT_EQ (editor.getMessage(), why);

    // Elsewhere, a click says nothing new.
    ASSERT_TRUE (editor.exportNotation (folder.getChildFile ("out.txt")));
    const juce::MouseEvent elsewhere (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor, now, {}, now, 1, false);
    editor.mouseUp (elsewhere);
    EXPECT_EQ (editor.getMessage(), "Exported out.txt");
}

//==============================================================================
TEST (Plural, OneIsSingularEveryOtherCountPlural)
{
    struct Case
    {
        float n;
        const char* expected;
    };

    for (const auto& c : { Case { 1.0f, "1 hit" }, Case { 0.0f, "0 hits" }, Case { 2.0f, "2 hits" }, Case { 1.5f, "1.5 hits" }, Case { 0.25f, "0.25 hits" }, Case { 32.0f, "32 hits" } })
        EXPECT_EQ (Plural::count (c.n, "hit", "hits"), c.expected);

    EXPECT_EQ (Plural::count (1, "step", "steps"), "1 step");
    EXPECT_EQ (Plural::count (-1, "step", "steps"), "-1 steps");
    EXPECT_EQ (Plural::count (16, "step", "steps"), "16 steps");
}

TEST (Plural, TheEditorsMessagesCountInTheRightNumber)
{
    // A one-step rhythm refuses a Euclidean fill of two hits, counting its one step.
    ModulePattern::Rhythm rhythm;
    rhythm.steps = 1;
    const auto refused = RowTools::fillEuclidean (rhythm, ModulePattern::Kind::detailed, 2, 0);
    ASSERT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().endsWith ("over 1 step")) << refused.getErrorMessage();

    // The header menu's Euclidean fills: "1 hit over 16", then "2 hits over 16", each with
    // its rotations, the second "moved 1 step later".
    const juce::ScopedJuceInitialiser_GUI gui;
    PatternDocument document;
    StepGrid grid (document);
    const auto menu = grid.createHeaderMenu (0);
    juce::StringArray fills, rotations;

    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
    {
        if (items.getItem().text.contains (" over "))
            fills.add (items.getItem().text);
        else if (items.getItem().text.startsWith ("moved ") && rotations.size() < 2)
            rotations.add (items.getItem().text);
    }

    ASSERT_EQ (fills.size(), 16);
    EXPECT_EQ (fills[0], "1 hit over 16");
    EXPECT_EQ (fills[1], "2 hits over 16");
    EXPECT_EQ (rotations, (juce::StringArray { "moved 1 step later", "moved 2 steps later" }));
}
} // namespace
