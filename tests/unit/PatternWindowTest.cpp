// Editing a module's pattern in place: what the engine plays after an edit, an undo and a
// restore, and how the window follows the module it edits.

#include "plugin/ParameterIds.h"
#include "plugin/editor/PluginEditor.h"
#include "support/PatternPanelTestAccess.h"
#include "support/PluginEditorTestAccess.h"
#include "support/ProcessorHarness.h"
#include "support/TemporaryHome.h"
#include "unit/EditorTestSupport.h"

using namespace kandrel::test;

namespace
{
juce::File exampleModule (const juce::String& name)
{
    return juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules").getChildFile (name);
}

/** A left click (down and up, no drag) at a point of a component. */
void click (juce::Component& c, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    const auto at = position.toFloat();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1, false);
    c.mouseDown (e);
    c.mouseUp (e);
}

/** The first beat of the first rhythm that sounds. */
int firstSoundingBeat (const ModulePattern& pattern)
{
    const auto& rhythm = pattern.rhythms.front();

    for (int b = 1; b <= rhythm.steps; ++b)
        if (rhythm.beats[(size_t) b - 1].on)
            return b;

    return 0;
}

std::vector<Event> notesFrom (const std::vector<Event>& events, juce::int64 firstSample)
{
    std::vector<Event> result;

    for (const auto& e : onlyStatus (events, 0x90))
        if (e.sample >= firstSample)
            result.push_back (e);

    return result;
}

/** A processor with one module loaded and switched on, its editor, and the pattern window
    over that module, as a musician has them after "Edit pattern…". */
struct EditedModule
{
    explicit EditedModule (const juce::String& moduleName)
    {
        harness.setParameter (ParameterIds::moduleOnOff (0), 1.0f);
        const auto loaded = harness.processor.loadModuleFile (0, exampleModule (moduleName));
        jassert (loaded);
        juce::ignoreUnused (loaded);
        editor = std::make_unique<KandrelAudioProcessorEditor> (harness.processor);
        editor->runModuleMenuItem (0, ModuleMenu ({}, {}, {}), ModuleMenu::editPattern);
    }

    PatternWindow& window() { return *PluginEditorTestAccess::patternWindow (*editor); }
    PatternDocument& document() { return window().getDocument(); }

    /** Runs the message loop until the window has handed its latest edit on. */
    bool editReachedThePlugIn (const juce::String& text)
    {
        const auto expected = moduleTreeOf (text, ModuleFile::extensionFor (document().getPattern().kind));
        return editortest::pumpUntil ([&]
                                      { return harness.processor.getModuleTree (0).isEquivalentTo (expected); });
    }

    static juce::ValueTree moduleTreeOf (const juce::String& text, const juce::String& extension)
    {
        ModuleFile::Contents contents;
        ModuleFile::parse (text, extension, contents);
        return contents.tree;
    }

    TemporaryHome home; // the recent files a save adds go here
    ProcessorHarness harness;
    std::unique_ptr<KandrelAudioProcessorEditor> editor;
};

/** What a processor plays with this module text loaded from a file, for a key held from
    the first sample. */
std::vector<Event> playsFromAFileOf (const juce::String& text, const juce::String& extension, int blocks)
{
    juce::TemporaryFile file (extension);
    file.getFile().replaceWithText (text);
    ProcessorHarness reference;
    reference.setParameter (ParameterIds::moduleOnOff (0), 1.0f);
    const auto loaded = reference.processor.loadModuleFile (0, file.getFile());
    jassert (loaded);
    juce::ignoreUnused (loaded);
    return reference.play (blocks, { noteOn (0, 60, 100) });
}
} // namespace

TEST (PatternWindow, AClickOnACellPlaysInTheNextBeatsAndUndoPlaysThePatternBefore)
{
    EditedModule edited ("octave-bounce.kandrelk");
    auto& document = edited.document();
    const auto original = document.toDocumentText();
    const auto beat = firstSoundingBeat (document.getPattern());
    ASSERT_GT (beat, 0);

    auto& harness = edited.harness;
    auto played = harness.play (20, { noteOn (0, 60, 100) });

    // The click switches the beat off; the held key's voice goes on from its anchor.
    auto& panel = edited.window().getPanel();
    click (PatternPanelTestAccess::grid (panel), PatternPanelTestAccess::grid (panel).getLocalArea (&panel, PatternPanelTestAccess::cellBounds (panel, document.getPattern().rhythms.front().index, beat)).getCentre());
    ASSERT_FALSE (document.getPattern().rhythms.front().beats[(size_t) beat - 1].on);
    const auto editedText = document.toDocumentText();
    ASSERT_TRUE (edited.editReachedThePlugIn (editedText));

    const auto editedFrom = harness.elapsed;
    // Long enough for the whole cycle to come round again (two bars at 120 bpm).
    for (const auto& e : harness.play (400))
        played.push_back (e);

    const auto asEdited = playsFromAFileOf (editedText, ".kandrelk", 420);
    const auto asBefore = playsFromAFileOf (original, ".kandrelk", 420);
    EXPECT_EQ (notesFrom (played, editedFrom), notesFrom (asEdited, editedFrom));
    EXPECT_NE (notesFrom (asEdited, editedFrom), notesFrom (asBefore, editedFrom)) << "the beat switched off played notes";
    EXPECT_EQ (harness.processor.getPresetNames()[0], "octave-bounce (edited)");
    EXPECT_TRUE (edited.window().getName().contains ("octave-bounce (edited)"));

    // Undo hands the pattern before the click on in the same way.
    PatternPanelTestAccess::undoButton (edited.window().getPanel()).triggerClick();
    ASSERT_TRUE (edited.editReachedThePlugIn (original));
    const auto undoneFrom = harness.elapsed;
    const auto afterUndo = harness.play (400);
    const auto asBeforeLonger = playsFromAFileOf (original, ".kandrelk", 820);
    EXPECT_EQ (notesFrom (afterUndo, undoneFrom), notesFrom (asBeforeLonger, undoneFrom));
}

TEST (PatternWindow, TheSavedStateRestoresTheEditIntoAFreshInstance)
{
    EditedModule edited ("straight-eighths.kandrelm");
    auto& document = edited.document();
    const auto rhythm = document.getPattern().rhythms.front().index;
    ASSERT_TRUE (document.toggleStep (rhythm, 2).wasOk());
    ASSERT_TRUE (document.setVelocity (rhythm, 1, 0.25f).wasOk());
    const auto editedText = document.toDocumentText();
    ASSERT_TRUE (edited.editReachedThePlugIn (editedText));

    const auto saved = edited.harness.saveState();
    ProcessorHarness reopened;
    reopened.processor.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (reopened.processor.getPresetNames()[0], "straight-eighths (edited)");
    const auto played = onlyStatus (reopened.play (40, { noteOn (0, 60, 100) }), 0x90);
    EXPECT_FALSE (played.empty());
    EXPECT_EQ (played, onlyStatus (playsFromAFileOf (editedText, ".kandrelm", 40), 0x90));

    // A window opened on the reopened project shows the edit, as it plays.
    KandrelAudioProcessorEditor editor (reopened.processor);
    editor.openPatternWindow (0);
    EXPECT_EQ (PluginEditorTestAccess::patternWindow (editor)->getDocument().toDocumentText(), editedText);
}

TEST (PatternWindow, AnIntervalEditTransposesTheBeatsNote)
{
    EditedModule edited ("straight-eighths.kandrelm");
    auto& document = edited.document();

    // Interval editing is a detailed pattern's: the grid kind plays the note itself.
    const auto rhythm = document.getPattern().rhythms.front().index;
    EXPECT_TRUE (document.setInterval (rhythm, 1, 7.0f, 0.0f).failed());
    ASSERT_TRUE (document.setKind (ModulePattern::Kind::detailed).wasOk());

    for (int b = 1; b <= document.getPattern().rhythms.front().steps; ++b)
    {
        if (document.getPattern().rhythms.front().beats[(size_t) b - 1].on)
        {
            ASSERT_TRUE (document.setInterval (rhythm, b, 7.0f, 1.0f).wasOk());
        }
    }

    ASSERT_TRUE (edited.editReachedThePlugIn (document.toDocumentText()));

    const auto played = onlyStatus (edited.harness.play (40, { noteOn (0, 60, 100) }), 0x90);
    ASSERT_FALSE (played.empty());

    for (const auto& e : played)
        EXPECT_EQ (e.bytes[1], 60 + 7 + 12);
}

TEST (PatternWindow, FollowsTheModuleWhenAnythingElseChangesIt)
{
    EditedModule edited ("octave-bounce.kandrelk");
    auto& processor = edited.harness.processor;
    const auto other = exampleModule ("straight-eighths.kandrelm");

    ASSERT_TRUE (processor.loadModuleFile (0, other));
    EXPECT_TRUE (editortest::pumpUntil ([&]
                                        { return edited.document().getPattern().kind == ModulePattern::Kind::grid; }));
    EXPECT_TRUE (EditedModule::moduleTreeOf (edited.document().toDocumentText(), ".kandrelm").isEquivalentTo (processor.getModuleTree (0)));

    // Unloading leaves a new, empty pattern to draw in; drawing in it loads it.
    edited.editor->runModuleMenuItem (0, ModuleMenu ({}, {}, {}), ModuleMenu::unload);
    EXPECT_TRUE (editortest::pumpUntil ([&]
                                        { return edited.document().getPattern().kind == ModulePattern::Kind::detailed; }));
    ASSERT_TRUE (edited.document().toggleStep (0, 1).wasOk());
    EXPECT_TRUE (edited.editReachedThePlugIn (edited.document().toDocumentText()));
    EXPECT_EQ (processor.getPresetNames()[0], "untitled (edited)");
}

TEST (PatternWindow, ClosesWithThePlugInsEditorAndShowsTheModuleAsItPlaysWhenOpenedAgain)
{
    EditedModule edited ("octave-bounce.kandrelk");
    const auto rhythm = edited.document().getPattern().rhythms.front().index;
    ASSERT_TRUE (edited.document().toggleStep (rhythm, 1).wasOk());
    const auto editedText = edited.document().toDocumentText();
    ASSERT_TRUE (edited.editReachedThePlugIn (editedText));

    juce::Component::SafePointer<PatternWindow> window (PluginEditorTestAccess::patternWindow (*edited.editor));
    edited.editor.reset();
    EXPECT_EQ (window.getComponent(), nullptr);

    KandrelAudioProcessorEditor editor (edited.harness.processor);
    editor.runModuleMenuItem (0, ModuleMenu ({}, {}, {}), ModuleMenu::editPattern);
    ASSERT_NE (PluginEditorTestAccess::patternWindow (editor), nullptr);
    EXPECT_EQ (PluginEditorTestAccess::patternWindow (editor)->getDocument().toDocumentText(), editedText);
    EXPECT_FALSE (PluginEditorTestAccess::patternWindow (editor)->getDocument().getUndoManager().canUndo());
}

TEST (PatternWindow, SaveAsWritesTheModuleFileAndTheModuleTakesItsName)
{
    EditedModule edited ("octave-bounce.kandrelk");
    ASSERT_TRUE (edited.document().toggleStep (edited.document().getPattern().rhythms.front().index, 1).wasOk());
    const auto editedText = edited.document().toDocumentText();
    ASSERT_TRUE (edited.editReachedThePlugIn (editedText));

    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto target = folder.getFile().getChildFile ("my-bounce.kandrelk");
    ASSERT_TRUE (edited.window().savePatternAs (target).wasOk());

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (target, contents).wasOk());
    EXPECT_TRUE (contents.tree.isEquivalentTo (edited.harness.processor.getModuleTree (0)));
    EXPECT_EQ (edited.harness.processor.getPresetNames()[0], "my-bounce");
    EXPECT_TRUE (edited.window().getName().contains ("my-bounce"));
    folder.getFile().deleteRecursively();
}

TEST (PatternWindow, AModuleTheGridCannotHoldIsShownButNeverReplacedByAnEdit)
{
    // A rhythm of 40 steps: the engine plays 32 of them, the grid has no such rhythm.
    juce::TemporaryFile file (".kandrelk");
    file.getFile().replaceWithText (R"(<detailedModule><PARAM id="moduleTurnedOn0" value="1"/><PARAM id="numberOfBeats0" value="40"/>)"
                                    R"(<PARAM id="numberOfBars0" value="1"/><PARAM id="selectionOfBeats0" value="40"/>)"
                                    R"(<PARAM id="BeatOnOffR0B1" value="1"/><PARAM id="VelocityR0B1" value="0.8"/></detailedModule>)");
    ProcessorHarness harness;
    ASSERT_TRUE (harness.processor.loadModuleFile (0, file.getFile()));
    const auto before = harness.saveState();

    KandrelAudioProcessorEditor editor (harness.processor);
    editor.openPatternWindow (0);
    auto& window = *PluginEditorTestAccess::patternWindow (editor);
    EXPECT_FALSE (window.getPanel().isEnabled());
    EXPECT_TRUE (PatternPanelTestAccess::message (window.getPanel()).contains ("cannot be edited")) << PatternPanelTestAccess::message (window.getPanel());

    ASSERT_TRUE (window.getDocument().toggleStep (0, 3).wasOk());
    editortest::pumpMessages (100);
    EXPECT_EQ (harness.saveState(), before);
    EXPECT_EQ (harness.processor.getPresetNames()[0], file.getFile().getFileNameWithoutExtension());
}

TEST (PatternWindow, TheStripShowsTheFullVelocityBytesAndSaysSoWhereNoKeyIsKnown)
{
    EditedModule edited ("octave-bounce.kandrelk");
    auto& panel = edited.window().getPanel();
    const auto inspection = ModuleInspection::analyse (edited.document().readAsPlugin(), juce::File ("shown.kandrelk"));
    ASSERT_FALSE (inspection.notes.empty());

    for (size_t i = 0; i < inspection.notes.size(); ++i)
        EXPECT_EQ (PatternPanelTestAccess::strip (panel).getShownVelocity (i), inspection.notes[i].velocity) << "note " << i;

    EXPECT_TRUE (PatternPanelTestAccess::strip (panel).getTooltip().contains ("as a key at velocity 127 plays it")) << PatternPanelTestAccess::strip (panel).getTooltip();

    bool tooltipsShown = false;

    for (auto* child : panel.getChildren())
        tooltipsShown = tooltipsShown || dynamic_cast<juce::TooltipWindow*> (child) != nullptr;

    EXPECT_TRUE (tooltipsShown) << "the panel's own window shows its tooltips";
}
