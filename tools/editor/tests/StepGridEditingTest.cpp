#include "notation/PatternNotation.h"
#include "patterneditor/RowTools.h"
#include "patterneditor/StepGrid.h"
#include "support/StepGridTestAccess.h"

#include <gtest/gtest.h>

namespace
{
using Kind = ModulePattern::Kind;
using Mods = juce::ModifierKeys;

/** A grid over a detailed pattern of two rows, laid out at a window's size, and the mouse
    gestures a person makes on it. */
class GridGestures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModulePattern pattern;
        ASSERT_TRUE (PatternNotation::parse ("detailed\nrhythm 0\n  x(v=0.5) X(st=2) . x . . . .\nrhythm 1\n  x x x x x x x x\n", pattern).wasOk());
        document.adopt (pattern);
        grid.setBounds (0, 0, 1250, 80);
        grid.onMessage = [this] (const juce::String& m)
        { message = m; };
    }

    juce::MouseEvent event (juce::Point<int> down, juce::Point<int> at, Mods mods, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods.withFlags (Mods::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &grid, &grid, now, down.toFloat(), now, 1, dragged };
    }

    /** Presses on a cell, drags by each offset in turn and gives what was shown while the
        last one was held; then lets go. */
    juce::String dragCell (int rhythm, int beat, std::initializer_list<juce::Point<int>> by, Mods mods = {})
    {
        const auto down = grid.getCellBounds (rhythm, beat).getCentre();
        grid.mouseDown (event (down, down, mods, false));

        for (const auto offset : by)
            grid.mouseDrag (event (down, down + offset, mods, true));

        const auto shown = StepGridTestAccess::dragReadout (grid);
        grid.mouseUp (event (down, down + *(by.end() - 1), mods, true));
        EXPECT_TRUE (StepGridTestAccess::dragReadout (grid).isEmpty()) << "the value is shown only while dragging";
        return shown;
    }

    void click (int rhythm, int beat, Mods mods = {})
    {
        const auto at = grid.getCellBounds (rhythm, beat).getCentre();
        grid.mouseDown (event (at, at, mods, false));
        grid.mouseUp (event (at, at, mods, false));
    }

    const ModuleSettings::Beat& played (int rhythm, int beat) { return document.getPluginReading().settings.rhythms[(size_t) rhythm].beats[(size_t) beat - 1]; }
    const ModulePattern::Step& step (int rhythm, int beat) { return document.findRhythm (rhythm)->beats[(size_t) beat - 1]; }
    float cellWidth() { return (float) grid.getCellBounds (0, 1).getWidth(); }

    /** The ticked items of the cell menu's submenu of this name. */
    juce::StringArray tickedIn (int rhythm, int beat, const juce::String& submenu)
    {
        juce::StringArray ticked;
        auto menu = grid.createCellMenu (rhythm, beat);

        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            if (items.getItem().text == submenu && items.getItem().subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator inner (*items.getItem().subMenu); inner.next();)
                    if (inner.getItem().isTicked)
                        ticked.add (inner.getItem().text);

        return ticked;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    PatternDocument document;
    StepGrid grid { document };
    juce::String message;
};

TEST_F (GridGestures, AVelocityDragStopsAtOneAndShowsTheValue)
{
    EXPECT_EQ (dragCell (0, 1, { { 0, 30 }, { 0, 400 } }), "velocity 1");
    EXPECT_FLOAT_EQ (step (0, 1).velocity, 1.0f / 127.0f);
    EXPECT_GT (played (0, 1).velocity, 0.0f) << "the plug-in plays it";
    EXPECT_EQ (played (0, 1).on, 1.0f);

    EXPECT_EQ (dragCell (0, 1, { { 0, -400 } }), "velocity 127");
    EXPECT_FLOAT_EQ (step (0, 1).velocity, 1.0f);

    // Up by 12 pixels from 0.7: a tenth of the range, 0.8 is 102 of 127.
    EXPECT_EQ (dragCell (1, 1, { { 0, -6 }, { 0, -12 } }), "velocity 102");

    // One gesture, one undo step, back to where the drag began.
    document.getUndoManager().undo();
    EXPECT_FLOAT_EQ (step (1, 1).velocity, PatternNotation::mediumVelocity);
}

TEST_F (GridGestures, AShiftDragSetsTheLengthEitherWayAndTheMenuTicksIt)
{
    const auto w = juce::roundToInt (cellWidth());

    // Right by a step and a half, or up as far: both lengthen from half a step.
    EXPECT_EQ (dragCell (0, 4, { { w, 0 }, { w + w / 2, 0 } }, Mods::shiftModifier), "length 2 steps");
    EXPECT_FLOAT_EQ (played (0, 4).noteLength, 2.0f);
    EXPECT_EQ (dragCell (1, 2, { { 0, -w / 2 }, { 3, -(w + w / 8) } }, Mods::shiftModifier), "length 1.625 steps");
    EXPECT_FLOAT_EQ (played (1, 2).noteLength, 1.625f);
    EXPECT_EQ (tickedIn (1, 2, "Length"), juce::StringArray ("1.625 steps (now)"));

    // Left or down shortens, to none at the least.
    EXPECT_EQ (dragCell (1, 2, { { 0, 4 * w } }, Mods::shiftModifier), "length 0 steps");
    EXPECT_EQ (dragCell (1, 3, { { -w / 4, 0 } }, Mods::shiftModifier), "length 0.25 steps");
    EXPECT_EQ (tickedIn (1, 3, "Length"), juce::StringArray ("0.25 steps")) << "a choice of the menu is ticked as itself";
}

TEST_F (GridGestures, TheMenuShowsEveryValueTheStepHas)
{
    document.setStep (1, 5, []
                      {
        auto s = RowTools::newNote (Kind::detailed);
        s.velocity = 0.55f;
        s.semitone = 0.5f;
        s.octave = -5.0f;
        return s; }());

    EXPECT_EQ (tickedIn (1, 5, "Velocity"), juce::StringArray ("70 of 127 (now)"));
    EXPECT_EQ (tickedIn (1, 5, "Semitones"), juce::StringArray ("+0.5 semitones (now)"));
    EXPECT_EQ (tickedIn (1, 5, "Octaves"), juce::StringArray (juce::String::fromUTF8 ("\xe2\x88\x92") + "5 octaves (now)"));
    EXPECT_EQ (tickedIn (0, 2, "Semitones"), juce::StringArray ("+2 semitones"));
    EXPECT_EQ (tickedIn (0, 2, "Velocity"), juce::StringArray ("loud (X)"));
}

TEST_F (GridGestures, ACtrlDragSetsSemitonesAndWithShiftOctavesWithinTheirBounds)
{
    // Eight pixels a semitone, up from +2.
    EXPECT_EQ (dragCell (0, 2, { { 0, -20 }, { 0, -40 } }, Mods::commandModifier), "+7 semitones");
    EXPECT_EQ (played (0, 2).semitone, 7.0f);
    EXPECT_EQ (dragCell (0, 2, { { 0, 1000 } }, Mods::commandModifier), juce::String::fromUTF8 ("\xe2\x88\x92") + "12 semitones");
    EXPECT_EQ (played (0, 2).semitone, -12.0f);

    // Octaves keep the semitones: -12 and two octaves up plays +12.
    EXPECT_EQ (dragCell (0, 2, { { 0, -48 } }, Mods::commandModifier | Mods::shiftModifier), "+12 semitones");
    EXPECT_EQ (played (0, 2).octave, 2.0f);
    EXPECT_EQ (played (0, 2).semitone, -12.0f);
    EXPECT_EQ (dragCell (0, 2, { { 0, -1000 } }, Mods::commandModifier | Mods::shiftModifier), "+24 semitones");
    EXPECT_EQ (played (0, 2).octave, 3.0f);

    // A rest has no interval: the drag says so and changes nothing.
    const auto before = document.toDocumentText();
    dragCell (0, 3, { { 0, -40 } }, Mods::commandModifier);
    EXPECT_TRUE (message.contains ("a rest has no interval")) << message;
    EXPECT_EQ (document.toDocumentText(), before);
}

TEST_F (GridGestures, AGridModuleRefusesAnIntervalDrag)
{
    document.newPattern (Kind::grid);
    document.toggleStep (0, 1);
    const auto before = document.toDocumentText();

    dragCell (0, 1, { { 0, -40 } }, Mods::commandModifier);
    EXPECT_TRUE (message.contains ("a grid module has only on/off and velocity")) << message;
    EXPECT_EQ (document.toDocumentText(), before);
}

TEST_F (GridGestures, ShiftClickSelectsFromTheCursorAndAPlainClickEndsIt)
{
    click (0, 2); // the cursor goes there, and the note is switched off
    EXPECT_FALSE (step (0, 2).on);
    click (1, 5, Mods::shiftModifier);
    EXPECT_EQ (StepGridTestAccess::selection (grid), StepRange (0, 2, 1, 5));
    EXPECT_TRUE (step (1, 5).on) << "a Shift-click does not toggle";

    // Further Shift-clicks move the far corner; the first stays.
    click (1, 1, Mods::shiftModifier);
    EXPECT_EQ (StepGridTestAccess::selection (grid), StepRange (0, 1, 1, 2));

    // A Shift-drag is still a length drag, and leaves the selection.
    dragCell (1, 1, { { 0, -30 } }, Mods::shiftModifier);
    EXPECT_EQ (StepGridTestAccess::selection (grid), StepRange (0, 1, 1, 2));

    click (1, 7);
    EXPECT_TRUE (StepGridTestAccess::selection (grid).isEmpty());
    EXPECT_FALSE (step (1, 7).on);
}

TEST_F (GridGestures, ShiftAndTheArrowsSelectAndTheAltKeysMoveWhatIsSelected)
{
    grid.setCursor (1, 2);
    EXPECT_TRUE (grid.keyPressed ({ juce::KeyPress::rightKey, Mods::shiftModifier, 0 }));
    EXPECT_TRUE (grid.keyPressed ({ juce::KeyPress::rightKey, Mods::shiftModifier, 0 }));
    EXPECT_TRUE (grid.keyPressed ({ juce::KeyPress::upKey, Mods::shiftModifier, 0 }));
    EXPECT_EQ (StepGridTestAccess::selection (grid), StepRange (1, 2, 0, 4));

    // Nudged later, the selection and the cursor go with the steps.
    const auto before = *document.findRhythm (0);
    EXPECT_TRUE (grid.keyPressed ({ juce::KeyPress::rightKey, Mods::altModifier, 0 }));
    EXPECT_EQ (StepGridTestAccess::selection (grid), StepRange (0, 3, 1, 5));
    EXPECT_EQ (StepGridTestAccess::cursorBeat (grid), 5);
    EXPECT_EQ (step (0, 3), before.beats[1]);

    // At the rows' end the nudge is refused and the selection stays.
    for (int i = 0; i < 4; ++i)
        grid.keyPressed ({ juce::KeyPress::rightKey, Mods::altModifier, 0 });
    EXPECT_TRUE (message.contains ("last step of rhythm 0")) << message;
    EXPECT_EQ (StepGridTestAccess::selection (grid), StepRange (0, 6, 1, 8));
    EXPECT_EQ (step (0, 6), before.beats[1]);

    // Delete clears the block; Escape ends the selection.
    EXPECT_TRUE (grid.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    for (int b = 6; b <= 8; ++b)
        EXPECT_FALSE (step (1, b).on) << b;
    EXPECT_TRUE (step (1, 2).on);
    EXPECT_TRUE (grid.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (StepGridTestAccess::selection (grid).isEmpty());
    EXPECT_FALSE (grid.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing left to end";
}

TEST_F (GridGestures, KeysTheGridDoesNotTakeGoOnToTheWindow)
{
    // Undo, redo and the file commands belong to the window; so does Play.
    for (const auto& key : { juce::KeyPress ('z', Mods::commandModifier, 0), juce::KeyPress ('s', Mods::commandModifier, 0), juce::KeyPress ('o', Mods::commandModifier, 0), juce::KeyPress ('p', {}, 'p') })
        EXPECT_FALSE (grid.keyPressed (key)) << key.getTextDescription();

    EXPECT_TRUE (grid.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));
    EXPECT_TRUE (step (0, 1).isEmpty());
}

TEST_F (GridGestures, AEuclideanFillTakesARotationFromTheRowsMenu)
{
    document.setSteps (0, 8);
    auto menu = grid.createHeaderMenu (0);

    // Every count of hits, each with its rotations.
    juce::StringArray counts;
    int threeRotated = 0;

    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        if (items.getItem().text.endsWith (" over 8"))
        {
            counts.add (items.getItem().text);

            for (juce::PopupMenu::MenuItemIterator inner (*items.getItem().subMenu); inner.next();)
                if (items.getItem().text == "3 hits over 8" && inner.getItem().text == "moved 2 steps later")
                    threeRotated = inner.getItem().itemID;
        }

    ASSERT_EQ (counts.size(), 8);
    EXPECT_EQ (counts[0], "1 hit over 8");
    EXPECT_EQ (counts[2], "3 hits over 8");
    ASSERT_NE (threeRotated, 0);
    grid.runHeaderChoice (0, threeRotated);

    // x..x..x. moved two steps later: x.x..x..
    for (int b = 1; b <= 8; ++b)
        EXPECT_EQ (step (0, b).on, b == 1 || b == 3 || b == 6) << b;

    document.getUndoManager().undo();
    EXPECT_TRUE (step (0, 2).on) << "one undo step";
}
} // namespace
