#include "authoring/PictureColours.h"
#include "notation/PatternNotation.h"
#include "patterneditor/PatternDocument.h"
#include "window/EditorComponent.h"

#include "support/ClipPanelTestAccess.h"
#include "support/EditorComponentTestAccess.h"
#include "support/FileStamp.h"
#include "support/XWindowImage.h"
#include "support/XdoTool.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using kandrel::test::FileStamp;
using kandrel::test::runProgram;
using kandrel::test::waitFor;
using kandrel::test::xdotool;

class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! kandrel::test::canDriveWindows())
            GTEST_SKIP() << kandrel::test::cannotDriveWindows;

        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (PatternDocument().saveAs (file).wasOk());
    }

    // GoogleTest also calls this after a skipped or failed set-up, when the folder may not exist.
    void TearDown() override { folder.deleteRecursively(); }

    /** Where a cell is in the window: the same component at the same size lays it out. */
    juce::Point<int> cell (int rhythm, int beat)
    {
        EditorComponent layout (false);
        layout.openFile (file);
        return EditorComponentTestAccess::cellCentre (layout, rhythm, beat);
    }

    /** Where a row's control is in the window, laid out the same way. */
    juce::Point<int> control (int rhythm, StepGrid::RowField field)
    {
        EditorComponent layout (false);
        layout.openFile (file);
        return layout.getLocalArea (&layout.getGrid(), layout.getGrid().getFieldBounds (rhythm, field)).getCentre();
    }

    /** Where the name box is in the window, laid out the same way. */
    juce::Point<int> nameBox()
    {
        EditorComponent layout (false);
        layout.openFile (file);

        return EditorComponentTestAccess::nameField (layout).getBounds().getCentre();
    }

    /** Where the kind box is in the window, laid out the same way. */
    juce::Point<int> kindBox()
    {
        EditorComponent layout (false);
        layout.openFile (file);

        for (auto* child : layout.getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->getItemText (1) == "grid")
                return box->getBounds().getCentre();

        return {};
    }

    /** Picks grid from the kind box's menu (it lists detailed, then grid: a click on its lower
        half picks grid) and gives the id of the question that follows, if one does. */
    static juce::String chooseGrid (const juce::String& window, juce::Point<int> box)
    {
        clickAt (window, box);
        const auto menu = kandrel::test::screenArea (kandrel::test::findWindow ("menu"));
        const auto x = menu.getCentreX();
        const auto y = menu.getY() + menu.getHeight() * 3 / 4;
        xdotool ({ "mousemove", juce::String (x), juce::String (y), "click", "1" });
        return kandrel::test::findWindow ("Switch to grid");
    }

    /** Starts the program on a file (the test's own unless given) and gives its window's id. */
    juce::String startEditor (juce::ChildProcess& editor, const juce::File& toOpen = {})
    {
        const auto opened = toOpen == juce::File() ? file : toOpen;

        if (! editor.start (juce::StringArray { KANDREL_EDITOR_PATH, opened.getFullPathName() }, 0))
            return {};

        // Input is only sent once the program draws: its window, content and message loop are up.
        const auto window = kandrel::test::findWindow (opened.getFileName());
        return window.isNotEmpty() && kandrel::test::waitUntilDrawn (window) ? window : juce::String();
    }

    /** A file of the test's folder holding a pattern written in the notation. */
    juce::File patternFile (const juce::String& name, const char* notation)
    {
        ModulePattern pattern;
        EXPECT_TRUE (PatternNotation::parse (notation, pattern).wasOk());
        const auto written = folder.getChildFile (name);
        PatternDocument document;
        document.adopt (pattern);
        EXPECT_TRUE (document.saveAs (written).wasOk());
        return written;
    }

    /** Runs xdotool and waits a little for the program to take it in. */
    static void step (juce::StringArray command)
    {
        xdotool (command);
        juce::Thread::sleep (150);
    }

    static juce::StringArray at (const juce::String& window, juce::Point<int> p, juce::StringArray then = {})
    {
        juce::StringArray command { "mousemove", "--window", window, juce::String (p.x), juce::String (p.y) };
        command.addArray (then);
        return command;
    }

    /** A click of the first button at a point of the window. */
    static void clickAt (const juce::String& window, juce::Point<int> p)
    {
        xdotool ({ "mousemove", "--window", window, juce::String (p.x), juce::String (p.y), "click", "1" });
        juce::Thread::sleep (250);
    }

    /** Saves with Ctrl+S, waits for the file to be written, ends the program and reads
        back the pattern it saved. */
    ModulePattern saveAndRead (juce::ChildProcess& editor, const juce::String& window)
    {
        const FileStamp before (file);
        xdotool ({ "windowfocus", "--sync", window });
        xdotool ({ "key", "--clearmodifiers", "ctrl+s" });
        EXPECT_TRUE (before.waitForWrite()) << "the save wrote nothing";
        editor.kill();

        PatternDocument saved;
        juce::StringArray warnings;
        EXPECT_TRUE (saved.open (file, warnings).wasOk());
        return saved.getPattern();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-editor-test-" + juce::Uuid().toString());
    // Named apart from every other test's, so that a search for the window never finds one
    // of a program another test ended a moment ago.
    juce::File file = folder.getChildFile ("drawn-" + juce::Uuid().toString().substring (0, 8) + ".kandrelk");
};

TEST_F (EditorWindow, ClicksDragsAndKeysAreSavedAsDrawn)
{
    const auto first = cell (0, 1), third = cell (0, 3), fifth = cell (0, 5);

    juce::ChildProcess editor;
    const auto window = startEditor (editor);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";

    const auto at = [&] (juce::Point<int> p, juce::StringArray then = {})
    {
        juce::StringArray command { "mousemove", "--window", window, juce::String (p.x), juce::String (p.y) };
        command.addArray (then);
        return command;
    };
    const auto step = [&] (juce::StringArray command)
    { xdotool (command); juce::Thread::sleep (150); };

    // Two clicks switch cells on; a drag of 30 pixels up on a third sets its velocity.
    step (at (first, { "click", "1" }));
    step (at (third, { "click", "1" }));
    step (at (fifth, { "mousedown", "1" }));
    step (at (fifth.translated (0, -10)));
    step (at (fifth.translated (0, -30)));
    step ({ "mouseup", "1" });

    // Then the keyboard: the cursor is on the fifth cell; one to the right, switch it on,
    // the loudest level, sustain, and save.
    const FileStamp before (file);
    step ({ "windowfocus", "--sync", window });
    for (const auto* key : { "Right", "space", "9", "s", "ctrl+s" })
        step ({ "key", "--clearmodifiers", key });

    ASSERT_TRUE (before.waitForWrite()) << "the save wrote nothing";
    editor.kill();

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (file, contents).wasOk());
    const auto& beats = contents.reading.settings.rhythms[0].beats;

    EXPECT_EQ (beats[0].on, 1.0f);
    EXPECT_FLOAT_EQ (beats[0].velocity, 0.7f);
    EXPECT_FLOAT_EQ (beats[0].noteLength, 0.5f);
    EXPECT_EQ (beats[1].on, 0.0f);
    EXPECT_EQ (beats[2].on, 1.0f);
    EXPECT_EQ (beats[3].on, 0.0f);
    EXPECT_EQ (beats[4].on, 1.0f);
    EXPECT_NEAR (beats[4].velocity, 0.95f, 0.01f);
    EXPECT_EQ (beats[5].on, 1.0f);
    EXPECT_FLOAT_EQ (beats[5].velocity, 1.0f);
    EXPECT_EQ (beats[5].sustain, 1.0f);
    EXPECT_EQ (beats[6].on, 0.0f);
}

TEST_F (EditorWindow, RowControlsOnTheRowAreSavedAsSet)
{
    using Field = StepGrid::RowField;
    const auto onOff = control (0, Field::onOff), steps = control (0, Field::steps), bars = control (0, Field::bars);

    juce::ChildProcess editor;
    const auto window = startEditor (editor);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";

    const auto step = [&] (juce::StringArray command)
    { xdotool (command); juce::Thread::sleep (150); };
    const auto at = [&] (juce::Point<int> p)
    { return juce::StringArray { "mousemove", "--window", window, juce::String (p.x), juce::String (p.y) }; };

    // The switch off; the steps dragged up by three values; the bars a wheel notch up.
    step (at (onOff));
    step ({ "click", "1" });
    step (at (steps));
    step ({ "mousedown", "1" });
    step (at (steps.translated (0, -12)));
    step (at (steps.translated (0, -34)));
    step ({ "mouseup", "1" });
    step (at (bars));
    step ({ "click", "4" });

    const FileStamp before (file);
    step ({ "windowfocus", "--sync", window });
    step ({ "key", "--clearmodifiers", "ctrl+s" });
    ASSERT_TRUE (before.waitForWrite()) << "the save wrote nothing";
    editor.kill();

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (file, contents).wasOk());
    const auto& rhythm = contents.reading.settings.rhythms[0];
    EXPECT_EQ (rhythm.on, 0.0f);
    EXPECT_EQ (rhythm.numberOfBeats, 19.0f);
    EXPECT_EQ (rhythm.selectionOfBeats, 19.0f) << "a row that played all its steps still does";
    EXPECT_EQ (rhythm.numberOfBars, 1.5f);
}

/** The window's size as the X server has it. */
juce::Point<int> sizeOf (const juce::String& window)
{
    const auto geometry = xdotool ({ "getwindowgeometry", window }).fromFirstOccurrenceOf ("Geometry:", false, false).trim();
    return { geometry.upToFirstOccurrenceOf ("x", false, false).getIntValue(), geometry.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
}

TEST_F (EditorWindow, AWindowMadeSmallerKeepsItsLeastSize)
{
    juce::ChildProcess editor;
    const auto window = startEditor (editor);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";
    EXPECT_EQ (sizeOf (window), juce::Point<int> (EditorComponent::defaultWidth, EditorComponent::defaultHeight));

    for (const auto& [w, h] : { std::pair { 400, 300 }, std::pair { 1000, 200 }, std::pair { 300, 900 } })
    {
        // The size asked for comes first, then the program takes back its least size.
        const juce::Point<int> least { juce::jmax (w, EditorComponent::minWidth), juce::jmax (h, EditorComponent::minHeight) };
        xdotool ({ "windowsize", window, juce::String (w), juce::String (h) });
        waitFor ([&]
                 { return sizeOf (window) == least; });
        const auto size = sizeOf (window);
        EXPECT_EQ (size.x, juce::jmax (w, EditorComponent::minWidth)) << w << " x " << h;
        EXPECT_EQ (size.y, juce::jmax (h, EditorComponent::minHeight)) << w << " x " << h;
    }

    editor.kill();
}

TEST_F (EditorWindow, AtEightHundredPixelsTheCommandsThatWrappedStillWork)
{
    // Add rhythm sits on the toolbar's first row in a window of the default width and on
    // its second at 800 pixels.
    EditorComponent wide (false), narrow (false);
    narrow.setSize (800, 600);
    auto* addButton = EditorComponentTestAccess::toolbarCommands (narrow)[10];
    ASSERT_EQ (dynamic_cast<juce::Button*> (addButton)->getButtonText(), "Add rhythm");
    const auto add = narrow.getLocalArea (addButton->getParentComponent(), addButton->getBounds());
    ASSERT_GT (add.getY(), EditorComponentTestAccess::toolbarCommands (wide)[10]->getBottom()) << "not wrapped at 800 pixels";

    juce::ChildProcess editor;
    const auto window = startEditor (editor);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";
    xdotool ({ "windowsize", window, "800", "600" });
    waitFor ([&]
             { return sizeOf (window) == juce::Point<int> (800, 600); });
    ASSERT_EQ (sizeOf (window), juce::Point<int> (800, 600));

    // Add rhythm twice, where the narrow window shows it, and save.
    clickAt (window, add.getCentre());
    clickAt (window, add.getCentre());
    EXPECT_EQ (saveAndRead (editor, window).rhythms.size(), 3u);
}

TEST_F (EditorWindow, TheScreenshotIsTakenAtTheSizeAsked)
{
    const auto picture = folder.getChildFile ("small.png");
    const auto output = runProgram ({ KANDREL_EDITOR_PATH, "--screenshot", picture.getFullPathName(), "--size", "800x600", file.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid()) << output;
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (800, 600));

    // Smaller than the window can be, or not a size: refused, with the least size named.
    for (const auto* size : { "700x600", "800x500", "800", "wide" })
    {
        juce::ChildProcess refused;
        ASSERT_TRUE (refused.start (juce::StringArray { KANDREL_EDITOR_PATH, "--screenshot", picture.getFullPathName(), "--size", size, file.getFullPathName() }));
        const auto said = refused.readAllProcessOutput();
        refused.waitForProcessToFinish (10000);
        EXPECT_EQ (refused.getExitCode(), 2u) << size;
        EXPECT_TRUE (said.contains ("at least 720x560")) << said;
    }
}

TEST_F (EditorWindow, TheScreenshotShadesCellsByVelocity)
{
    PatternDocument document;
    juce::StringArray warnings;
    ASSERT_TRUE (document.open (file, warnings).wasOk());
    document.setVelocity (0, 2, 0.2f);
    document.setVelocity (0, 3, 1.0f);
    ASSERT_TRUE (document.save().wasOk());

    const auto picture = folder.getChildFile ("window.png");
    const auto output = runProgram ({ KANDREL_EDITOR_PATH, "--screenshot", picture.getFullPathName(), file.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid()) << output;
    ASSERT_EQ (image.getWidth(), EditorComponent::defaultWidth);

    const auto colourAt = [&] (juce::Point<int> p)
    { return image.getPixelAt (p.x, p.y - 3); };
    const auto off = colourAt (cell (0, 1)), soft = colourAt (cell (0, 2)), loud = colourAt (cell (0, 3));

    // Louder is darker, and every note is darker than a rest.
    EXPECT_GT (off.getPerceivedBrightness(), soft.getPerceivedBrightness() + 0.05f);
    EXPECT_GT (soft.getPerceivedBrightness(), loud.getPerceivedBrightness() + 0.2f);
    EXPECT_GT (loud.getRed(), loud.getBlue()); // the notes' colour, not the lengths'
}

TEST_F (EditorWindow, DraggingTheClipHandleWritesTheClipAndStartsADragOutOfTheWindow)
{
    PatternDocument document;
    juce::StringArray warnings;
    ASSERT_TRUE (document.open (file, warnings).wasOk());
    document.toggleStep (0, 1);
    document.toggleStep (0, 6);
    ASSERT_TRUE (document.save().wasOk());

    juce::Point<int> handle;
    {
        EditorComponent layout (false);
        layout.openFile (file);
        auto& dragHandle = ClipPanelTestAccess::dragHandle (EditorComponentTestAccess::clipPanel (layout));
        handle = layout.getLocalPoint (&dragHandle, dragHandle.getLocalBounds().getCentre());
    }

    // The program's temporary folder is the test's, so the dragged file is found there.
    const auto temporary = folder.getChildFile ("tmp");
    ASSERT_TRUE (temporary.createDirectory());
    const auto previous = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess editor;
    const auto window = startEditor (editor);
    setenv ("TMPDIR", previous.toRawUTF8(), 1);

    if (previous.isEmpty())
        unsetenv ("TMPDIR");

    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";

    const auto step = [&] (juce::StringArray command)
    { xdotool (command); juce::Thread::sleep (150); };
    const auto at = [&] (juce::Point<int> p)
    { return juce::StringArray { "mousemove", "--window", window, juce::String (p.x), juce::String (p.y) }; };

    // Out of the window and down onto a display with nothing to drop on; then once more,
    // since a drag that found no target must not stop the next.
    for (int drag = 0; drag < 2; ++drag)
    {
        step (at (handle));
        step ({ "mousedown", "1" });
        step (at (handle.translated (0, 10)));
        step (at (handle.translated (-60, 200)));
        step (at (handle.translated (-300, 500)));
        step ({ "mouseup", "1" });
        juce::Thread::sleep (300);
    }

    // Each drag writes its clip as it starts.
    const auto clips = [&]
    { return temporary.findChildFiles (juce::File::findFiles, true, "*.mid"); };
    waitFor ([&]
             { return clips().size() == 2; });
    EXPECT_TRUE (editor.isRunning()) << "the drag ended the program";
    EXPECT_TRUE (kandrel::test::findWindow (file.getFileName()).isNotEmpty());
    editor.kill();

    const auto dragged = clips();
    ASSERT_EQ (dragged.size(), 2);

    const auto reference = folder.getChildFile ("reference.mid");
    ASSERT_TRUE (ClipRenderer::write ({ document.getPluginReading().settings, 60, 100, 120.0, 4 }, reference).wasOk());
    juce::MemoryBlock referenceBytes;
    reference.loadFileAsData (referenceBytes);

    for (const auto& clip : dragged)
    {
        juce::MemoryBlock draggedBytes;
        clip.loadFileAsData (draggedBytes);
        EXPECT_EQ (clip.getFileName(), file.getFileNameWithoutExtension() + ".mid");
        EXPECT_EQ (draggedBytes, referenceBytes);
    }
}

TEST_F (EditorWindow, SwitchingToGridAsksFirstAndCancelKeepsEverythingWhileYesUndoesInOneStep)
{
    // A rising arpeggio with lengths and a key the engine never reads, which a grid drops.
    ModulePattern arpeggio;
    ASSERT_TRUE (PatternNotation::parse ("detailed\nrhythm 0\n  x x(st=4,l=1) x(st=7) X~(oct=1)\n", arpeggio).wasOk());
    auto entries = arpeggio.toEntries();
    entries.emplace_back ("colourOfTheDay", 7.5f);
    ASSERT_TRUE (file.replaceWithText (ModuleFile::createDocument (ModulePattern::Kind::detailed, entries, {}), false, false, "\n"));
    const auto original = file.loadFileAsString();
    const auto grid = file.withFileExtension (".kandrelm");

    const auto box = kindBox();
    ASSERT_NE (box, juce::Point<int>());

    juce::ChildProcess editor;
    const auto window = startEditor (editor);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";

    const auto step = [&] (juce::StringArray command)
    { xdotool (command); juce::Thread::sleep (250); };
    const auto press = [&] (const juce::String& question, const char* key)
    {
        step ({ "windowfocus", "--sync", question });
        step ({ "key", "--clearmodifiers", key });
    };
    // Saves and waits for the file the document is saved as to be written.
    const auto save = [&] (const juce::File& written)
    {
        const FileStamp before (written);
        step ({ "windowfocus", "--sync", window });
        step ({ "key", "--clearmodifiers", "ctrl+s" });
        EXPECT_TRUE (before.waitForWrite()) << "the save wrote no " << written.getFileName();
    };

    // Cancel: the question goes, the pattern stays detailed with all it held.
    const auto first = chooseGrid (window, box);
    ASSERT_TRUE (first.isNotEmpty()) << "no question before the switch";
    press (first, "Escape");
    EXPECT_TRUE (kandrel::test::windowGoes ("Switch to grid")) << "the question stayed";
    save (file);
    EXPECT_EQ (file.loadFileAsString(), original);
    EXPECT_FALSE (grid.exists());

    // Switch to grid: saved as one; one undo and a save give back the file as it was.
    const auto second = chooseGrid (window, box);
    ASSERT_TRUE (second.isNotEmpty()) << "no question before the second switch";
    press (second, "Return");
    save (grid);

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (grid, contents).wasOk()) << "no grid file saved";
    EXPECT_EQ (contents.reading.settings.kind, ModuleSettings::Kind::grid);
    EXPECT_EQ (contents.reading.settings.rhythms[0].beats[3].on, 1.0f);
    EXPECT_FALSE (grid.loadFileAsString().contains ("colourOfTheDay"));

    ASSERT_TRUE (file.deleteFile());
    step ({ "windowfocus", "--sync", window });
    step ({ "key", "--clearmodifiers", "ctrl+z" });
    save (file);
    editor.kill();

    EXPECT_EQ (file.loadFileAsString(), original);
}

TEST_F (EditorWindow, AfterTheKindQuestionTheKeysGoToTheGridWithoutAClick)
{
    file = patternFile ("arpeggio.kandrelk", "detailed\nrhythm 0\n  x x(st=4) . .\n");
    const auto grid = file.withFileExtension (".kandrelm");
    const auto box = kindBox();
    ASSERT_NE (box, juce::Point<int>());

    juce::ChildProcess editor;
    const auto window = startEditor (editor);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";

    // The question was asked from the box's menu, which had the keyboard and is gone.
    const auto question = chooseGrid (window, box);
    ASSERT_TRUE (question.isNotEmpty()) << "no question before the switch";
    step ({ "windowfocus", "--sync", question });
    step ({ "key", "--clearmodifiers", "Return" });
    ASSERT_TRUE (kandrel::test::windowGoes ("Switch to grid")) << "the question stayed";

    // Space switches the cursor's first step off, Ctrl+S saves: both only if the keys arrive.
    const FileStamp before (grid);
    step ({ "key", "--clearmodifiers", "space" });
    step ({ "key", "--clearmodifiers", "ctrl+s" });
    EXPECT_TRUE (before.waitForWrite()) << "the save wrote nothing";
    editor.kill();

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (grid, contents).wasOk()) << "nothing was saved: the keys went nowhere";
    EXPECT_EQ (contents.reading.settings.rhythms[0].beats[0].on, 0.0f);
    EXPECT_EQ (contents.reading.settings.rhythms[0].beats[1].on, 1.0f);
}

TEST_F (EditorWindow, AfterACellsMenuTheKeysGoToTheGridWithoutAClick)
{
    const auto second = cell (0, 2);
    juce::ChildProcess editor;
    const auto window = startEditor (editor);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";

    // The menu of a step that is off starts with "Switch on".
    step (at (window, second));
    step ({ "click", "3" });
    const auto menu = kandrel::test::findWindow ("menu");
    ASSERT_TRUE (menu.isNotEmpty()) << "no menu";
    const auto menuArea = kandrel::test::screenArea (menu);
    step ({ "mousemove", juce::String (menuArea.getX() + 40), juce::String (menuArea.getY() + 12), "click", "1" });

    // Ctrl+S saves only if the keys arrive.
    const FileStamp before (file);
    step ({ "key", "--clearmodifiers", "ctrl+s" });
    EXPECT_TRUE (before.waitForWrite()) << "the save wrote nothing";
    editor.kill();

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (file, contents).wasOk());
    EXPECT_EQ (contents.reading.settings.rhythms[0].beats[1].on, 1.0f) << "the menu's choice was not saved: the keys went nowhere";
}

TEST_F (EditorWindow, KeysTypedIntoTheNameBoxNeverReachTheGrid)
{
    const auto first = cell (0, 1), name = nameBox();

    juce::ChildProcess editor;
    const auto window = startEditor (editor);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";
    step ({ "windowfocus", "--sync", window });

    // The grid has the keyboard: a click switches the first step on. Then the name box
    // takes it, and every key the grid knows is typed as text.
    step (at (window, first, { "click", "1" }));
    step (at (window, name, { "click", "1" }));
    step ({ "type", "--delay", "60", "Kick s9 o[]+-p" });
    step ({ "key", "--clearmodifiers", "Delete" });
    step ({ "key", "--clearmodifiers", "Return" });

    // Return gives the keyboard back to the grid: its keys act again.
    const FileStamp before (file);
    for (const auto* key : { "Right", "space", "ctrl+s" })
        step ({ "key", "--clearmodifiers", key });

    ASSERT_TRUE (before.waitForWrite()) << "the save wrote nothing";
    editor.kill();

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (file, contents).wasOk());
    EXPECT_EQ (contents.description, "Kick s9 o[]+-p");
    const auto& rhythm = contents.reading.settings.rhythms[0];
    EXPECT_EQ (rhythm.on, 1.0f);
    EXPECT_EQ (rhythm.numberOfBeats, 16.0f);
    EXPECT_EQ (rhythm.beats[0].on, 1.0f);
    EXPECT_FLOAT_EQ (rhythm.beats[0].velocity, PatternNotation::mediumVelocity);
    EXPECT_FLOAT_EQ (rhythm.beats[0].noteLength, PatternNotation::defaultLength);
    EXPECT_EQ (rhythm.beats[0].sustain, 0.0f);
    EXPECT_EQ (rhythm.beats[1].on, 1.0f) << "the grid's keys work once it has the keyboard again";

    for (int b = 3; b <= 16; ++b)
        EXPECT_EQ (rhythm.beats[(size_t) b - 1].on, 0.0f) << b;
}

TEST_F (EditorWindow, StepsCopiedInOneWindowPasteIntoAnotherAndTranspose)
{
    const auto source = patternFile ("source.kandrelk", "detailed\nrhythm 0 steps 16\n  x o(st=4) X(oct=-1) .\nrhythm 1 steps 16\n  . x . X~\n");
    const auto target = patternFile ("target.kandrelk", "detailed\nrhythm 0 steps 16\n  .\nrhythm 1 steps 16\n  .\n");
    // The test's own file lays out one row; these two.
    EditorComponent layout (false);
    ASSERT_TRUE (layout.openFile (source));
    const auto farCorner = EditorComponentTestAccess::cellCentre (layout, 1, 4);

    juce::ChildProcess first, second;
    const auto from = startEditor (first, source);
    ASSERT_TRUE (from.isNotEmpty()) << "no window for the source";

    // The cursor starts on the first step: Shift-click selects up to the far corner.
    step ({ "windowfocus", "--sync", from });
    step (at (from, farCorner));
    step ({ "keydown", "shift" });
    step ({ "click", "1" });
    step ({ "keyup", "shift" });
    step ({ "key", "--clearmodifiers", "ctrl+c" });

    const auto to = startEditor (second, target);
    ASSERT_TRUE (to.isNotEmpty()) << "no window for the target";
    step ({ "windowfocus", "--sync", to });

    // Two steps along, paste; the pasted block is selected, and goes a semitone up.
    const FileStamp before (target);
    for (const auto* key : { "Right", "Right", "ctrl+v", "alt+Up", "ctrl+s" })
        step ({ "key", "--clearmodifiers", key });

    ASSERT_TRUE (before.waitForWrite()) << "the save wrote nothing";
    const juce::File screenshots { KANDREL_SCREENSHOT_DIR };
    screenshots.createDirectory();
    screenshots.getChildFile ("editor-pasted-selection.png").deleteFile();
    juce::FileOutputStream picture (screenshots.getChildFile ("editor-pasted-selection.png"));
    juce::PNGImageFormat().writeImageToStream (kandrel::test::captureXWindow (to), picture);
    second.kill();
    first.kill();

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (target, contents).wasOk());
    const auto& rows = contents.reading.settings.rhythms;
    const auto beat = [&] (int r, int b)
    { return rows[(size_t) r].beats[(size_t) b - 1]; };

    EXPECT_EQ (beat (0, 2).on, 0.0f);
    EXPECT_EQ (beat (0, 3).on, 1.0f);
    EXPECT_FLOAT_EQ (beat (0, 3).velocity, PatternNotation::mediumVelocity);
    EXPECT_EQ (beat (0, 3).semitone, 1.0f);
    EXPECT_FLOAT_EQ (beat (0, 4).velocity, PatternNotation::softVelocity);
    EXPECT_EQ (beat (0, 4).semitone, 5.0f);
    EXPECT_EQ (beat (0, 5).octave, -1.0f);
    EXPECT_EQ (beat (0, 5).semitone, 1.0f);
    EXPECT_EQ (beat (0, 6).on, 0.0f);
    EXPECT_EQ (beat (1, 3).on, 0.0f);
    EXPECT_EQ (beat (1, 4).on, 1.0f);
    EXPECT_EQ (beat (1, 6).on, 1.0f);
    EXPECT_EQ (beat (1, 6).sustain, 1.0f);
    EXPECT_EQ (beat (1, 6).semitone, 1.0f);
    EXPECT_EQ (beat (1, 7).on, 0.0f);

    ModuleFile::Contents unchanged;
    ASSERT_TRUE (ModuleFile::read (source, unchanged).wasOk());
    EXPECT_EQ (unchanged.reading.settings.rhythms[0].beats[1].semitone, 4.0f) << "the source is as it was";
}

TEST_F (EditorWindow, TheGridDrawsAFrameWhileItHasTheKeyboard)
{
    EditorComponent layout (false);
    ASSERT_TRUE (layout.openFile (file));
    const auto gridArea = layout.getLocalArea (&layout.getGrid(), layout.getGrid().getLocalBounds());
    const auto name = nameBox();
    // The middle of the grid's left edge, where no cell or header control is drawn.
    const auto edge = gridArea.getPosition().translated (0, gridArea.getHeight() / 2);
    const juce::File screenshots { KANDREL_SCREENSHOT_DIR };
    screenshots.createDirectory();

    juce::ChildProcess editor;
    const auto window = startEditor (editor);
    ASSERT_TRUE (window.isNotEmpty()) << "no editor window";
    step ({ "windowfocus", "--sync", window });

    // Shown, the window gives the grid the keyboard; a click in the name box takes it.
    // Each picture is the first that shows the frame's change (or the last before the
    // time is up, which the checks below then refuse).
    juce::Image focused, typing;
    const auto framed = [&] (const juce::Image& picture)
    { return picture.isValid() && picture.getPixelAt (edge.x, edge.y) == PictureColours::input; };
    waitFor ([&]
             { return framed (focused = kandrel::test::captureXWindow (window)); });
    step (at (window, name, { "click", "1" }));
    waitFor ([&]
             { typing = kandrel::test::captureXWindow (window);
               return typing.isValid() && ! framed (typing); });
    editor.kill();

    ASSERT_TRUE (focused.isValid() && typing.isValid());
    juce::PNGImageFormat png;
    for (const auto& [picture, fileName] : { std::pair { focused, "editor-grid-focused.png" }, std::pair { typing, "editor-name-focused.png" } })
    {
        screenshots.getChildFile (fileName).deleteFile();
        juce::FileOutputStream out (screenshots.getChildFile (fileName));
        png.writeImageToStream (picture, out);
    }

    EXPECT_EQ (focused.getPixelAt (edge.x, edge.y), PictureColours::input);
    EXPECT_EQ (focused.getPixelAt (gridArea.getRight() - 1, edge.y), PictureColours::input);
    EXPECT_NE (typing.getPixelAt (edge.x, edge.y), PictureColours::input);
    EXPECT_NE (typing.getPixelAt (gridArea.getRight() - 1, edge.y), PictureColours::input);
}

TEST_F (EditorWindow, AClosedMenuLeavesNoPictureOfItselfBehind)
{
    // Each way the New menu can close: an item that starts a new pattern of another kind
    // (the rows change their controls), one of the same kind, and Escape; and the kind box's
    // menu, whose callback the box holds itself, closed on the kind the file already has (so
    // nothing changes to repaint for) and by Escape. No window manager runs under xvfb, so
    // what a menu covered is only redrawn if the program does it.
    struct Close
    {
        const char* how;
        bool fromKindBox; // else the New button
        juce::StringArray keys;
        int eighthDown; // where the pointer clicks, in eighths of the menu's height
    };

    juce::Point<int> newButton;
    {
        EditorComponent layout (false);
        layout.openFile (file);

        for (auto* child : layout.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "New")
                newButton = button->getBounds().getCentre();
    }
    ASSERT_NE (newButton, juce::Point<int>());
    const auto box = kindBox();
    ASSERT_NE (box, juce::Point<int>());

    for (const auto& close : { Close { "New grid module", false, {}, 6 },
                               Close { "New detailed module", false, {}, 2 },
                               Close { "Escape from New", false, { "key", "Escape" }, 0 },
                               Close { "the kind it has", true, {}, 2 },
                               Close { "Escape from the kind box", true, { "key", "Escape" }, 0 } })
    {
        SCOPED_TRACE (close.how);
        juce::ChildProcess editor;
        const auto window = startEditor (editor);
        ASSERT_TRUE (window.isNotEmpty()) << "no editor window";
        clickAt (window, close.fromKindBox ? box : newButton);
        const auto menu = kandrel::test::findWindow ("menu", 5);
        ASSERT_TRUE (menu.isNotEmpty()) << "the menu did not open";
        const auto origin = kandrel::test::screenArea (window).getPosition();
        const auto covered = kandrel::test::screenArea (menu) - origin;
        const auto open = kandrel::test::captureXWindow (window);

        if (close.keys.isEmpty())
        {
            const auto centre = covered.getCentre() + origin;
            xdotool ({ "mousemove", juce::String (centre.x), juce::String (covered.getY() + origin.y + covered.getHeight() * close.eighthDown / 8) });
            juce::Thread::sleep (300);
            xdotool ({ "click", "1" });
        }
        else
        {
            xdotool (close.keys);
        }

        // The pointer stays still: a move would itself make the program read its events.
        juce::Thread::sleep (1500);
        const auto closed = kandrel::test::captureXWindow (window);

        // Any event for the window makes the program read what the X server sent it; the
        // picture after that is the one the window draws for this state.
        xdotool ({ "set_window", "--role", "kandrel-test-" + juce::String (juce::Random::getSystemRandom().nextInt()), window });
        juce::Thread::sleep (800);
        const auto fresh = kandrel::test::captureXWindow (window);
        editor.kill();

        ASSERT_TRUE (open.isValid() && closed.isValid() && fresh.isValid());
        const auto area = covered.getIntersection (fresh.getBounds());
        ASSERT_FALSE (area.isEmpty());
        EXPECT_GT (kandrel::test::pixelsApart (open, fresh, area), area.getWidth() * area.getHeight() / 4) << "the open menu is not seen in the pictures";
        EXPECT_EQ (kandrel::test::pixelsApart (closed, fresh, area), 0) << "the menu's picture stayed on the window after it closed";
    }
}
} // namespace
