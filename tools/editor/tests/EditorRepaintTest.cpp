#include "support/EditorComponentTestAccess.h"
#include "support/RepaintRecorder.h"
#include "window/EditorComponent.h"

#include <gtest/gtest.h>

namespace
{
using Kind = ModulePattern::Kind;

/** Long notes, sustains and a second bar, so that an edit's marks must reach past its cell. */
ModulePattern busyPattern()
{
    ModulePattern pattern;
    pattern.kind = Kind::detailed;
    pattern.barOffset = 0.5f;

    for (int r = 0; r < 4; ++r)
    {
        ModulePattern::Rhythm rhythm;
        rhythm.index = r;
        rhythm.steps = 8 + 4 * r;
        rhythm.bars = r == 2 ? 2.0f : 1.0f;
        rhythm.selection = (float) rhythm.steps - (float) r;

        for (int b = 0; b < rhythm.steps; b += 2)
        {
            auto& step = rhythm.beats[(size_t) b];
            step.on = true;
            step.velocity = 0.3f + 0.1f * (float) (b % 7);
            step.length = b % 6 == 0 ? 3.5f : 0.5f;
            step.sustain = b % 8 == 4;
        }

        pattern.rhythms.push_back (rhythm);
    }

    return pattern;
}

struct RepaintCase
{
    const char* name;
    std::function<void (EditorComponent&)> change;
    std::function<void (EditorComponent&)> before = nullptr; // done before the first paint
};

void PrintTo (const RepaintCase& c, std::ostream* os) { *os << c.name; }

class EditorRepaint : public ::testing::TestWithParam<RepaintCase>
{
};

/** An edit repaints only what it marks; what it marks must be everything that changed:
    the window painted that way is the window painted afresh, pixel for pixel. */
TEST_P (EditorRepaint, MarksEveryPixelTheChangeAlters)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    EditorComponent editor (false);
    editor.getDocument().adopt (busyPattern());
    editor.getDocument().dispatchPendingMessages();

    if (GetParam().before != nullptr)
        GetParam().before (editor);

    juce::Image shown (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    auto& recorder = RepaintRecorder::attachTo (editor);
    recorder.paintMarked (shown);

    GetParam().change (editor);
    editor.getDocument().dispatchPendingMessages();
    ASSERT_FALSE (recorder.getMarkedArea().isEmpty()) << "the change marked nothing";
    const auto markedBounds = recorder.getMarkedArea().getBounds();
    int markedPixels = 0;

    for (const auto& area : recorder.getMarkedArea())
        markedPixels += area.getWidth() * area.getHeight();

    recorder.paintMarked (shown);

    juce::Image afresh (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (afresh);
        editor.paintEntireComponent (g, true);
    }

    int differing = 0;
    juce::Point<int> first;
    const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly), b (afresh, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            if (a.getPixelColour (x, y) != b.getPixelColour (x, y) && differing++ == 0)
                first = { x, y };

    EXPECT_EQ (differing, 0) << "first at " << first.toString() << ", marked " << markedBounds.toString();

    // And what it marks is what changed, not the whole window.
    EXPECT_LT (markedPixels, editor.getWidth() * editor.getHeight() / 4) << markedBounds.toString();
}

INSTANTIATE_TEST_SUITE_P (
    EditorComponent,
    EditorRepaint,
    ::testing::Values (
        RepaintCase { "StepSwitchedOn", [] (auto& e)
                      { e.getDocument().toggleStep (1, 2); } },
        RepaintCase { "LongNoteSwitchedOff", [] (auto& e)
                      { e.getDocument().toggleStep (0, 1); } },
        RepaintCase { "LengthShortened", [] (auto& e)
                      { e.getDocument().setLength (3, 7, 0.25f); } },
        RepaintCase { "LengthPastTheRowEnd", [] (auto& e)
                      { e.getDocument().setLength (1, 11, 8.0f); } },
        RepaintCase { "Sustain", [] (auto& e)
                      { e.getDocument().setSustain (2, 1, true); } },
        RepaintCase { "Velocity", [] (auto& e)
                      { e.getDocument().setVelocity (2, 3, 1.0f); } },
        RepaintCase { "StepsOfARow", [] (auto& e)
                      { e.getDocument().setSteps (0, 13); } },
        RepaintCase { "BarsOfARow", [] (auto& e)
                      { e.getDocument().setBars (2, 3.0f); } },
        RepaintCase { "StepsPlayed", [] (auto& e)
                      { e.getDocument().setSelection (1, 3.0f); } },
        RepaintCase { "RowSwitchedOff", [] (auto& e)
                      { e.getDocument().setRhythmOn (3, false); } },
        RepaintCase { "BarOffset", [] (auto& e)
                      { e.getDocument().setBarOffset (2.0f); } },
        RepaintCase { "Undo", [] (auto& e)
                      { e.getDocument().toggleStep (3, 5); e.getDocument().dispatchPendingMessages(); e.getDocument().getUndoManager().undo(); } },
        RepaintCase { "CursorMoved", [] (auto& e)
                      { e.getGrid().setCursor (2, 9); } },
        RepaintCase { "PlayheadMoved", [] (auto& e)
                      { EditorComponentTestAccess::strip (e).setPlayhead (2.2); },
                      [] (auto& e)
                      { EditorComponentTestAccess::strip (e).setPlayhead (0.4); } },
        RepaintCase { "PlayheadHidden", [] (auto& e)
                      { EditorComponentTestAccess::strip (e).setPlayhead (-1.0); },
                      [] (auto& e)
                      { EditorComponentTestAccess::strip (e).setPlayhead (1.3); } },
        RepaintCase { "PlayingBeatsMoved", [] (auto& e)
                      { e.getGrid().setPlayingBeats ({ { 0, 3 }, { 2, 5 } }); },
                      [] (auto& e)
                      { e.getGrid().setPlayingBeats ({ { 0, 2 }, { 1, 7 } }); } },
        RepaintCase { "SelectionGrown", [] (auto& e)
                      { e.getGrid().setSelection (StepRange (0, 2, 2, 6)); },
                      [] (auto& e)
                      { e.getGrid().setSelection (StepRange (0, 2, 1, 4)); } },
        RepaintCase { "SelectionEnded", [] (auto& e)
                      { e.getGrid().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
                      [] (auto& e)
                      { e.getGrid().setSelection (StepRange (1, 3, 3, 9)); } },
        RepaintCase { "SelectionNudged", [] (auto& e)
                      { e.getGrid().keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::altModifier, 0)); },
                      [] (auto& e)
                      { e.getGrid().setCursor (1, 3); e.getGrid().setSelection (StepRange (1, 3, 2, 5)); } },
        RepaintCase { "SelectionTransposed", [] (auto& e)
                      { e.getGrid().keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0)); },
                      [] (auto& e)
                      { e.getGrid().setSelection (StepRange (1, 3, 2, 5)); } }),
    [] (const auto& test)
    { return std::string (test.param.name); });

TEST (EditorRepaint, AddingARowRepaintsTheWholeGrid)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    EditorComponent editor (false);
    editor.getDocument().adopt (busyPattern());
    editor.getDocument().dispatchPendingMessages();
    auto& recorder = RepaintRecorder::attachTo (editor);
    juce::Image shown (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    recorder.paintMarked (shown);

    ASSERT_TRUE (editor.getDocument().addRhythm().wasOk());
    editor.getDocument().dispatchPendingMessages();

    // Every row moves when the row height changes.
    EXPECT_TRUE (recorder.getMarkedArea().containsRectangle (EditorComponentTestAccess::gridView (editor).getBounds()));
}
} // namespace
