// How the editor's controls read and write the parameters, and its layout.

#include "plugin/ParameterIds.h"
#include "plugin/editor/PluginEditor.h"
#include "unit/EditorTestSupport.h"

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace editortest;

namespace
{
juce::RangedAudioParameter& parameter (KandrelAudioProcessor& p, const juce::String& id)
{
    auto* param = p.valueTreeState.getParameter (id);
    jassert (param != nullptr);
    return *param;
}

float plainValue (KandrelAudioProcessor& p, const juce::String& id)
{
    auto& param = parameter (p, id);
    return param.convertFrom0to1 (param.getValue());
}

void setPlainValue (KandrelAudioProcessor& p, const juce::String& id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             downPosition,
             now,
             1,
             position != downPosition };
}

struct EditorFixture : ::testing::Test
{
    KandrelAudioProcessor processor;

    kandrelModule& panel (KandrelAudioProcessorEditor& editor, int index) { return *editor.gui.modules[(size_t) index]; }
};

struct RecordingListener final : juce::Button::Listener
{
    void buttonClicked (juce::Button* b) override { clickedNames.add (b->getName()); }
    juce::StringArray clickedNames;
};
} // namespace

TEST_F (EditorFixture, LaysOutWindowKnobAndPanelsAtFixedPlaces)
{
    KandrelAudioProcessorEditor editor (processor);

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 515, 319));
    EXPECT_FALSE (editor.isResizable());
    EXPECT_EQ (editor.gui.getBounds(), juce::Rectangle<int> (0, 0, 515, 319));
    EXPECT_EQ (editor.gui.modeSlider.getBounds(), juce::Rectangle<int> (402, 79, 113, 233));
    ASSERT_EQ (editor.gui.modules.size(), 4u);

    for (int i = 0; i < 4; ++i)
    {
        auto& p = panel (editor, i);
        EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (23, 90 + 55 * i, 359, 48)) << i;
        EXPECT_EQ (p.onOffButton.getBounds(), juce::Rectangle<int> (0, 0, 48, 48));
        EXPECT_EQ (p.noteButton.getBounds(), juce::Rectangle<int> (49, 3, 42, 42));
        EXPECT_EQ (p.loadButton.getBounds(), juce::Rectangle<int> (109, 4, 201, 40));
        EXPECT_EQ (p.keyboard.getBounds(), p.loadButton.getBounds());
        EXPECT_EQ (p.releaseKnob.getBounds(), juce::Rectangle<int> (312, 8, 47, 36));
        EXPECT_EQ (p.loadButton.getName(), juce::String (i));
        EXPECT_FALSE (p.keyboard.isVisible());
    }

    // Laying out again gives the same places.
    editor.gui.resized();
    EXPECT_EQ (panel (editor, 3).getBounds(), juce::Rectangle<int> (23, 255, 359, 48));
}

TEST_F (EditorFixture, NewEditorShowsCurrentParametersAndNames)
{
    setPlainValue (processor, ParameterIds::modeSelect, 3.0f);
    setPlainValue (processor, ParameterIds::moduleNoteNumber (0), 60.0f);
    setPlainValue (processor, ParameterIds::moduleNoteNumber (1), 61.0f);
    setPlainValue (processor, ParameterIds::moduleOnOff (2), 1.0f);
    setPlainValue (processor, ParameterIds::moduleRelease (3), 10.0f);

    KandrelAudioProcessorEditor editor (processor);

    EXPECT_EQ (editor.gui.modeSlider.getValue(), 2.0);
    EXPECT_EQ (panel (editor, 0).noteButton.label.getText(), "C3");
    EXPECT_EQ (panel (editor, 1).noteButton.label.getText(), "C#3");
    EXPECT_EQ (panel (editor, 3).noteButton.label.getText(), "E-2");

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (panel (editor, i).loadButton.label.getText(), "empty") << i;
        EXPECT_EQ (panel (editor, i).onOffButton.getToggleState(), i == 2) << i;
    }

    EXPECT_DOUBLE_EQ (panel (editor, 3).releaseKnob.getValue(), 10.0);
    EXPECT_DOUBLE_EQ (panel (editor, 3).releaseKnob.getMaximum(), 10.0);
}

TEST_F (EditorFixture, ModeKnobWritesReversedModeOnlyWhenTheDragEnds)
{
    setPlainValue (processor, ParameterIds::modeSelect, 3.0f);
    KandrelAudioProcessorEditor editor (processor);
    auto& knob = editor.gui.modeSlider;
    HostWatcher host (processor);

    // Dragging up by 100 of the 150 pixels of the full range turns the knob from 2 to 4.
    const juce::Point<float> start (50.0f, 100.0f), end (50.0f, 0.0f);
    knob.mouseDown (mouseAt (knob, start, start));
    knob.mouseDrag (mouseAt (knob, { 50.0f, 50.0f }, start));
    knob.mouseDrag (mouseAt (knob, end, start));

    EXPECT_EQ (knob.getValue(), 4.0);
    EXPECT_EQ (plainValue (processor, ParameterIds::modeSelect), 3.0f);
    EXPECT_TRUE (host.changed.isEmpty());

    knob.mouseUp (mouseAt (knob, end, start));

    EXPECT_EQ (plainValue (processor, ParameterIds::modeSelect), 1.0f);
    EXPECT_EQ (host.changed, juce::Array<int> { parameter (processor, ParameterIds::modeSelect).getParameterIndex() });
}

TEST_F (EditorFixture, ModeKnobValueChangesAloneWriteNothing)
{
    KandrelAudioProcessorEditor editor (processor);
    auto& knob = editor.gui.modeSlider;

    for (const double v : { 1.0, 2.0, 3.0 })
    {
        knob.setValue (v, juce::sendNotificationSync);
        EXPECT_EQ (plainValue (processor, ParameterIds::modeSelect), 1.0f);
    }

    // A wheel step ends like a drag; every knob value gives its reversed mode.
    for (const double v : { 1.0, 2.0, 3.0, 4.0 })
    {
        knob.setValue (v, juce::dontSendNotification);
        knob.onDragEnd();
        EXPECT_EQ (plainValue (processor, ParameterIds::modeSelect), 5.0f - (float) v) << v;
    }
}

TEST_F (EditorFixture, SwitchClicksWriteOnOffAndFollowIt)
{
    KandrelAudioProcessorEditor editor (processor);
    auto& button = panel (editor, 0).onOffButton;
    HostWatcher host (processor);

    for (const bool expectedOn : { true, false })
    {
        button.triggerClick();
        pumpMessages();

        EXPECT_EQ (button.getToggleState(), expectedOn);
        EXPECT_EQ (plainValue (processor, ParameterIds::moduleOnOff (0)), expectedOn ? 1.0f : 0.0f);
    }

    const auto onOff0 = parameter (processor, ParameterIds::moduleOnOff (0)).getParameterIndex();
    EXPECT_EQ (host.changed, (juce::Array<int> { onOff0, onOff0 }));

    for (const auto& id : { ParameterIds::moduleOnOff (1), ParameterIds::moduleOnOff (2), ParameterIds::moduleOnOff (3) })
        EXPECT_EQ (plainValue (processor, id), 0.0f) << id;
}

TEST_F (EditorFixture, ReleaseKnobWritesOnlyItsOwnModule)
{
    KandrelAudioProcessorEditor editor (processor);
    auto& knob = panel (editor, 2).releaseKnob;
    HostWatcher host (processor);

    juce::Array<float> before;
    for (auto* p : processor.getParameters())
        before.add (p->getValue());

    for (const double value : { 2.5, 7.0 })
    {
        knob.setValue (value, juce::sendNotificationSync);
        EXPECT_NEAR (plainValue (processor, ParameterIds::moduleRelease (2)), value, 1.0e-5) << value;
    }

    const auto release2 = parameter (processor, ParameterIds::moduleRelease (2)).getParameterIndex();
    EXPECT_EQ (host.changed, (juce::Array<int> { release2, release2 }));

    for (auto* p : processor.getParameters())
    {
        if (p->getParameterIndex() != release2)
        {
            EXPECT_EQ (p->getValue(), before[p->getParameterIndex()]) << p->getName (40);
        }
    }

    // The knob's skew only shapes how far it turns: halfway round is well below 5.
    knob.setValue (knob.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
    EXPECT_LT (plainValue (processor, ParameterIds::moduleRelease (2)), 2.0f);
}

TEST_F (EditorFixture, NoteSelectorClicksToggleTheKeyboard)
{
    KandrelAudioProcessorEditor editor (processor);
    auto& p = panel (editor, 1);

    p.noteButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE (p.keyboard.isVisible());

    // The keyboard lies over the load button, so clicks there reach the keyboard.
    const auto loaderCentre = p.loadButton.getBounds().getCentre();
    auto* hit = p.getComponentAt (loaderCentre);
    EXPECT_TRUE (hit == &p.keyboard || p.keyboard.isParentOf (hit));

    p.noteButton.triggerClick();
    pumpMessages();
    EXPECT_FALSE (p.keyboard.isVisible());
    EXPECT_EQ (p.getComponentAt (loaderCentre), &p.loadButton);
    EXPECT_EQ (plainValue (processor, ParameterIds::moduleNoteNumber (1)), 2.0f);
}

TEST_F (EditorFixture, ReleasedKeyBecomesTriggerNoteAndHidesKeyboard)
{
    struct Case
    {
        int key;
        float note;
        const char* name;
    };

    for (const auto& c : { Case { 0, 1.0f, "C#-2" }, Case { 60, 60.0f, "C3" }, Case { 127, 127.0f, "G8" } })
    {
        KandrelAudioProcessorEditor editor (processor);
        auto& p = panel (editor, 3);
        HostWatcher host (processor);

        p.noteButton.triggerClick();
        pumpMessages();
        ASSERT_TRUE (p.keyboard.isVisible());

        // Pressing a key changes nothing; letting it go takes it.
        p.keyboardState.noteOn (1, c.key, 1.0f);
        pumpMessages();
        EXPECT_EQ (plainValue (processor, ParameterIds::moduleNoteNumber (3)), 4.0f);
        EXPECT_TRUE (p.keyboard.isVisible());

        p.keyboardState.noteOff (1, c.key, 0.0f);
        pumpMessages();

        EXPECT_EQ (plainValue (processor, ParameterIds::moduleNoteNumber (3)), c.note) << c.key;
        EXPECT_EQ (p.noteButton.label.getText(), c.name) << c.key;
        EXPECT_FALSE (p.keyboard.isVisible()) << c.key;
        EXPECT_TRUE (host.changed.contains (parameter (processor, ParameterIds::moduleNoteNumber (3)).getParameterIndex()));

        setPlainValue (processor, ParameterIds::moduleNoteNumber (3), 4.0f);
    }
}

TEST_F (EditorFixture, DraggingAcrossKeysTakesTheLastAndHidesTheKeyboardOnce)
{
    KandrelAudioProcessorEditor editor (processor);
    auto& p = panel (editor, 1);

    p.noteButton.triggerClick();
    pumpMessages();
    ASSERT_TRUE (p.keyboard.isVisible());

    // The mouse goes down on one key and is dragged to two more before it is let go;
    // the keyboard lets go of each key it leaves as it presses the next.
    p.keyboardState.noteOn (1, 60, 1.0f);
    for (const int next : { 62, 64 })
    {
        p.keyboardState.noteOff (1, next - 2, 0.0f);
        p.keyboardState.noteOn (1, next, 1.0f);
        pumpMessages();
        EXPECT_TRUE (p.keyboard.isVisible()) << next;
    }

    p.keyboardState.noteOff (1, 64, 0.0f);
    pumpMessages();

    EXPECT_FALSE (p.keyboard.isVisible());
    EXPECT_EQ (plainValue (processor, ParameterIds::moduleNoteNumber (1)), 64.0f);
    EXPECT_EQ (p.noteButton.label.getText(), "E3");

    // A click on the selector with no key held still toggles it.
    p.noteButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE (p.keyboard.isVisible());
}

TEST_F (EditorFixture, LoadButtonsReportTheirModuleToTheListener)
{
    RecordingListener listener;
    guiBounds gui (processor.valueTreeState, listener);
    gui.setBounds (0, 0, 515, 319);

    for (const int i : { 3, 0 })
    {
        gui.modules[(size_t) i]->loadButton.triggerClick();
        pumpMessages();
    }

    EXPECT_EQ (listener.clickedNames, (juce::StringArray { "3", "0" }));
}

TEST_F (EditorFixture, UpdateGuiSetsControlsAndWritesNoParameter)
{
    KandrelAudioProcessorEditor editor (processor);

    setPlainValue (processor, ParameterIds::modeSelect, 4.0f);
    setPlainValue (processor, ParameterIds::moduleOnOff (1), 1.0f);
    setPlainValue (processor, ParameterIds::moduleNoteNumber (2), 36.0f);
    setPlainValue (processor, ParameterIds::moduleRelease (0), 10.0f);
    setPlainValue (processor, ParameterIds::moduleRelease (4), 3.0f);

    HostWatcher host (processor);
    editor.gui.updateGui ({ "a", "b", "c", "d" });
    pumpMessages();

    EXPECT_TRUE (host.changed.isEmpty());
    EXPECT_EQ (editor.gui.modeSlider.getValue(), 1.0);
    EXPECT_TRUE (panel (editor, 1).onOffButton.getToggleState());
    EXPECT_EQ (panel (editor, 2).noteButton.label.getText(), "C1");
    EXPECT_DOUBLE_EQ (panel (editor, 0).releaseKnob.getValue(), 10.0);
    EXPECT_EQ (panel (editor, 3).loadButton.label.getText(), "d");
    EXPECT_EQ (plainValue (processor, ParameterIds::modeSelect), 4.0f);
    EXPECT_EQ (plainValue (processor, ParameterIds::moduleRelease (0)), 10.0f);
}

TEST_F (EditorFixture, RefreshFlagIsTakenByOnePaintAndTheNextPaintDoesNothing)
{
    KandrelAudioProcessorEditor editor (processor);
    auto* flag = processor.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState);

    // What a module file load leaves behind: a new name, and the flag raised.
    processor.moduleNames[1] = "Groove";
    setPlainValue (processor, ParameterIds::moduleOnOff (1), 1.0f);
    flag->store (1.0f);

    render (editor);
    EXPECT_EQ (flag->load(), 0.0f);
    EXPECT_EQ (panel (editor, 1).loadButton.label.getText(), "Groove");
    EXPECT_TRUE (panel (editor, 1).onOffButton.getToggleState());

    processor.moduleNames[1] = "Other";
    setPlainValue (processor, ParameterIds::moduleOnOff (1), 0.0f);
    render (editor);
    EXPECT_EQ (panel (editor, 1).loadButton.label.getText(), "Groove");
    EXPECT_TRUE (panel (editor, 1).onOffButton.getToggleState());
}

namespace
{
/** A parameter a host can move, a value for it, and what its control shows then. */
struct HostChange
{
    juce::String id;
    float value;
    std::function<bool (KandrelAudioProcessorEditor&)> controlShowsIt;
};

std::vector<HostChange> hostChanges (bool secondRound)
{
    const auto panelOf = [] (KandrelAudioProcessorEditor& e, int i) -> kandrelModule&
    { return *e.gui.modules[(size_t) i]; };
    const auto on = ! secondRound;
    const auto note = secondRound ? 48.0f : 36.0f;
    const auto noteName = secondRound ? "C2" : "C1";
    const auto release = secondRound ? 2.25f : 7.5f;
    const auto mode = secondRound ? 2.0f : 3.0f;

    return {
        { ParameterIds::moduleOnOff (1), on ? 1.0f : 0.0f, [=] (auto& e)
          { return panelOf (e, 1).onOffButton.getToggleState() == on; } },
        { ParameterIds::moduleNoteNumber (2), note, [=] (auto& e)
          { return panelOf (e, 2).noteButton.label.getText() == noteName; } },
        { ParameterIds::moduleRelease (0), release, [=] (auto& e)
          { return std::abs (panelOf (e, 0).releaseKnob.getValue() - release) < 1.0e-4; } },
        // The knob shows the mode reversed.
        { ParameterIds::modeSelect, mode, [=] (auto& e)
          { return e.gui.modeSlider.getValue() == 5.0 - mode; } },
    };
}
} // namespace

TEST_F (EditorFixture, ParametersMovedByTheHostOnTheMessageThreadMoveTheirControls)
{
    KandrelAudioProcessorEditor editor (processor);

    for (const bool secondRound : { false, true })
    {
        for (const auto& change : hostChanges (secondRound))
        {
            SCOPED_TRACE (change.id);
            ASSERT_FALSE (change.controlShowsIt (editor)) << "the control shows the value before it is set";

            // A generic parameter view or an undo: the host sets the value and nothing repaints.
            setPlainValue (processor, change.id, change.value);
            pumpMessages();

            EXPECT_TRUE (change.controlShowsIt (editor));
            EXPECT_EQ (plainValue (processor, change.id), change.value) << "the control wrote nothing back";
        }
    }
}

TEST_F (EditorFixture, ParametersMovedOnAnotherThreadReachTheirControls)
{
    KandrelAudioProcessorEditor editor (processor);

    for (const bool secondRound : { false, true })
    {
        // As automation arrives with a block: on the audio thread, where nothing may be posted.
        const auto changes = hostChanges (secondRound);
        std::thread audio ([&]
                           {
                               for (const auto& change : changes)
                                   setPlainValue (processor, change.id, change.value); });
        audio.join();

        for (const auto& change : changes)
            EXPECT_TRUE (pumpUntil ([&]
                                    { return change.controlShowsIt (editor); }))
                << change.id;
    }
}

TEST_F (EditorFixture, RestoreAndLoadShowTheirNamesWithoutARepaint)
{
    KandrelAudioProcessorEditor editor (processor);
    auto* flag = processor.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState);

    KandrelAudioProcessor source;
    ASSERT_TRUE (source.loadModuleFile (2, juce::File (KANDREL_TEST_DATA_DIR).getChildFile ("groove.kandrelk")));
    setPlainValue (source, ParameterIds::moduleOnOff (2), 1.0f);
    juce::MemoryBlock project;
    source.getStateInformation (project);

    // A host restores the project on a thread of its own.
    std::thread restorer ([&]
                          { processor.setStateInformation (project.getData(), (int) project.getSize()); });
    restorer.join();

    EXPECT_TRUE (pumpUntil ([&]
                            { return panel (editor, 2).loadButton.label.getText() == "groove"; }));
    EXPECT_TRUE (panel (editor, 2).onOffButton.getToggleState());
    EXPECT_EQ (flag->load(), 0.0f) << "the editor took the signal";

    // A load from the editor's own dialog, on the message thread.
    ASSERT_TRUE (processor.loadModuleFile (0, juce::File (KANDREL_TEST_DATA_DIR).getChildFile ("eighths.kandrelm")));
    EXPECT_TRUE (pumpUntil ([&]
                            { return panel (editor, 0).loadButton.label.getText() == "eighths"; }));
    EXPECT_EQ (flag->load(), 0.0f);
}
