#include "patterneditor/StepInterval.h"
#include "notation/PatternNotation.h"
#include "patterneditor/RangeEdits.h"
#include "patterneditor/StepGrid.h"

#include <gtest/gtest.h>

namespace
{
using Kind = ModulePattern::Kind;

/** A detailed rhythm of 8 steps: notes on 1 (plain), 2 (+12 semitones, the bound),
    3 (a file's +20 semitones, past it), 4 (+3 octaves), 5 (0.5 semitones); 6 and 7 rest. */
const char* const intervalPattern = "detailed\n"
                                    "rhythm 0\n"
                                    "  x x(st=12) x(st=20) x(oct=3) x(st=0.5) . . x\n";

const juce::KeyPress alt (int key) { return { key, juce::ModifierKeys::altModifier, 0 }; }
const juce::KeyPress altShift (int key) { return { key, juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 0 }; }

struct IntervalCase
{
    const char* name;
    int beat;
    std::function<juce::Result (PatternDocument&, StepGrid&)> edit;
    float semitone, octave; // the fields the plug-in then reads for the beat
    const char* refusal = nullptr; // a refused edit changes nothing and says this
};

void PrintTo (const IntervalCase& c, std::ostream* os) { *os << c.name; }

class IntervalEdits : public ::testing::TestWithParam<IntervalCase>
{
};

/** The grid's keys on the cursor's step, its menu's exact values and the selection's
    transposition, held to the fields the module file gets. */
TEST_P (IntervalEdits, WriteTheSemitoneAndOctaveFields)
{
    const auto& c = GetParam();
    const juce::ScopedJuceInitialiser_GUI gui;
    ModulePattern pattern;
    ASSERT_TRUE (PatternNotation::parse (intervalPattern, pattern).wasOk());
    PatternDocument document;
    document.adopt (pattern);
    StepGrid grid (document);
    grid.setBounds (0, 0, 1200, 100);
    grid.setCursor (0, c.beat);
    juce::String message;
    grid.onMessage = [&] (const juce::String& m)
    { message = m; };
    const auto before = document.toDocumentText();

    const auto result = c.edit (document, grid);

    const auto beat = document.readAsPlugin().settings.rhythms[0].beats[(size_t) c.beat - 1];
    EXPECT_FLOAT_EQ (beat.semitone, c.semitone);
    EXPECT_FLOAT_EQ (beat.octave, c.octave);

    if (c.refusal != nullptr)
    {
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << result.getErrorMessage();
        EXPECT_EQ (document.toDocumentText(), before);
        EXPECT_FALSE (document.getUndoManager().canUndo());
        return;
    }

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (message.isEmpty()) << message;
    // One undo step, back to the file as it was.
    document.getUndoManager().undo();
    EXPECT_EQ (document.toDocumentText(), before);
}

/** A key pressed on the grid, with the grid's report as the result. */
std::function<juce::Result (PatternDocument&, StepGrid&)> press (juce::KeyPress key)
{
    return [key] (PatternDocument&, StepGrid& grid)
    {
        juce::String message;
        grid.onMessage = [&] (const juce::String& m)
        { message = m; };
        EXPECT_TRUE (grid.keyPressed (key));
        return message.isEmpty() ? juce::Result::ok() : juce::Result::fail (message);
    };
}

INSTANTIATE_TEST_SUITE_P (
    StepInterval,
    IntervalEdits,
    ::testing::Values (
        IntervalCase { "AltUpIsASemitoneUp", 1, press (alt (juce::KeyPress::upKey)), 1.0f, 0.0f },
        IntervalCase { "AltDownIsASemitoneDown", 1, press (alt (juce::KeyPress::downKey)), -1.0f, 0.0f },
        IntervalCase { "AltShiftUpIsAnOctaveUp", 1, press (altShift (juce::KeyPress::upKey)), 0.0f, 1.0f },
        IntervalCase { "AltShiftDownIsAnOctaveDown", 1, press (altShift (juce::KeyPress::downKey)), 0.0f, -1.0f },
        IntervalCase { "SemitonesStopAtTwelve", 2, press (alt (juce::KeyPress::upKey)), 12.0f, 0.0f, "change the octave" },
        IntervalCase { "AnOctaveOverTwelveSemitonesStillGoesUp", 2, press (altShift (juce::KeyPress::upKey)), 12.0f, 1.0f },
        IntervalCase { "AFilesValuePastTheBoundIsNotPushedFurther", 3, press (alt (juce::KeyPress::upKey)), 20.0f, 0.0f, "semitones go from" },
        IntervalCase { "AFilesValuePastTheBoundComesBack", 3, press (alt (juce::KeyPress::downKey)), 19.0f, 0.0f },
        IntervalCase { "OctavesStopAtThree", 4, press (altShift (juce::KeyPress::upKey)), 0.0f, 3.0f, "at most 3 octaves" },
        IntervalCase { "AFractionKeepsItsFraction", 5, press (alt (juce::KeyPress::upKey)), 1.5f, 0.0f },
        IntervalCase { "ARestHasNone", 6, press (alt (juce::KeyPress::upKey)), 0.0f, 0.0f, "a rest has no interval" },
        IntervalCase { "TheMenusExactValues", 1, [] (PatternDocument& d, StepGrid&)
                       { return d.setInterval (0, 1, -5.0f, 2.0f); },
                       -5.0f,
                       2.0f },
        IntervalCase { "ASelectionMovesEveryNoteThatCan", 2, [] (PatternDocument& d, StepGrid& grid)
                       {
                           grid.setSelection (StepRange (0, 1, 0, 3));
                           EXPECT_TRUE (grid.keyPressed (alt (juce::KeyPress::upKey)));
                           EXPECT_FLOAT_EQ (d.findRhythm (0)->beats[0].semitone, 1.0f);
                           return juce::Result::ok();
                       },
                       12.0f,
                       0.0f },
        IntervalCase { "ASelectionOfRestsHasNone", 6, [] (PatternDocument& d, StepGrid&)
                       { return RangeEdits::transpose (d, StepRange (0, 6, 0, 7), 1, 0); },
                       0.0f,
                       0.0f,
                       "the selection holds no notes" }),
    [] (const auto& test)
    { return std::string (test.param.name); });

TEST (StepInterval, AGridModuleHasNoIntervalsAndSaysSo)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PatternDocument document;
    document.newPattern (Kind::grid);
    document.toggleStep (0, 1);
    const auto before = document.toDocumentText();
    StepGrid grid (document);
    juce::String message;
    grid.onMessage = [&] (const juce::String& m)
    { message = m; };

    for (const auto& key : { alt (juce::KeyPress::upKey), altShift (juce::KeyPress::downKey) })
    {
        message.clear();
        EXPECT_TRUE (grid.keyPressed (key));
        EXPECT_TRUE (message.contains ("a grid module has only on/off and velocity")) << message;
        EXPECT_TRUE (message.contains ("plays the note itself")) << message;
    }

    EXPECT_TRUE (RangeEdits::transpose (document, StepRange (0, 1, 0, 16), 0, 1).failed());
    EXPECT_EQ (document.toDocumentText(), before);
}

struct ShownCase
{
    const char* steps;
    const char* shown;
};

/** What a cell shows is the interval the engine plays, with a true minus sign. */
TEST (StepInterval, ACellShowsTheIntervalPlayedWithItsSign)
{
    const auto minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

    for (const auto& c : { ShownCase { "x(st=4)", "+4" },
                           ShownCase { "x(oct=-1)", "-12" },
                           ShownCase { "x(st=7,oct=-1)", "-5" },
                           ShownCase { "x(st=-12,oct=1)", "" }, // plays the note itself
                           ShownCase { "x(st=0.7)", "" }, // truncated, as the engine does
                           ShownCase { "x(st=-0.5)", "-1" },
                           ShownCase { "x", "" } })
    {
        std::vector<ModulePattern::Step> steps;
        ASSERT_TRUE (PatternNotation::parseSteps (c.steps, Kind::detailed, steps).wasOk()) << c.steps;
        const auto expected = juce::String (c.shown).replace ("-", minus);
        EXPECT_EQ (StepInterval::cellText (steps.front()), expected) << c.steps;
        EXPECT_FALSE (StepInterval::cellText (steps.front()).containsChar ('-')) << c.steps;
    }
}
} // namespace
