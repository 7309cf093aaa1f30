#include "patterneditor/RangeEdits.h"
#include "notation/PatternNotation.h"

#include <gtest/gtest.h>

namespace
{
using Kind = ModulePattern::Kind;
using Step = ModulePattern::Step;

/** Three rows, the last shorter, with intervals, lengths and a held note to carry. */
const char* const threeRows = "detailed\n"
                              "rhythm 0\n"
                              "  x o(st=4) X~ . x(l=2) . . x\n"
                              "rhythm 1\n"
                              "  . x x(oct=-1) . . . . X\n"
                              "rhythm 2\n"
                              "  x x . .\n";

class RangeEditsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (PatternNotation::parse (threeRows, original).wasOk());
        document.adopt (original);
        before = document.toDocumentText();
    }

    const Step& now (int rhythm, int beat) const { return document.findRhythm (rhythm)->beats[(size_t) beat - 1]; }
    const Step& was (int rhythm, int beat) const { return original.rhythms[(size_t) rhythm].beats[(size_t) beat - 1]; }

    /** Every cell but those listed is as it was. */
    void expectOthersUnchanged (const std::function<bool (int, int)>& changed) const
    {
        for (int r = 0; r < 3; ++r)
            for (int b = 1; b <= ModulePattern::maxSteps; ++b)
                EXPECT_TRUE (changed (r, b) || now (r, b) == was (r, b)) << "rhythm " << r << " beat " << b;
    }

    /** One undo gives back the very file. */
    void expectOneUndoStep()
    {
        ASSERT_TRUE (document.getUndoManager().undo());
        EXPECT_EQ (document.toDocumentText(), before);
        EXPECT_FALSE (document.getUndoManager().canUndo());
    }

    ModulePattern original;
    PatternDocument document;
    juce::String before;
};

TEST_F (RangeEditsTest, CopiedStepsPasteElsewhereAsTheyWereInOneUndoStep)
{
    const auto text = RangeEdits::toText (document.getPattern(), StepRange (1, 4, 0, 2)); // corners in any order
    EXPECT_TRUE (RangeEdits::holdsSteps (text)) << text;

    // The clipboard's text is a pattern the notation reads: one rhythm a row, as wide as the block.
    ModulePattern copied;
    ASSERT_TRUE (PatternNotation::parse (text, copied).wasOk()) << text;
    ASSERT_EQ (copied.rhythms.size(), 2u);
    EXPECT_EQ (copied.rhythms[0].steps, 3);

    StepRange pasted;
    ASSERT_TRUE (RangeEdits::paste (document, text, 0, 5, pasted).wasOk());
    EXPECT_EQ (pasted, StepRange (0, 5, 1, 7));

    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (now (r, 5 + i), was (r, 2 + i)) << "rhythm " << r << " beat " << 5 + i;

    expectOthersUnchanged ([] (int r, int b)
                           { return r < 2 && b >= 5 && b <= 7; });
    expectOneUndoStep();
}

struct PasteRefusal
{
    const char* name;
    StepRange copied;
    int rhythm, beat;
    const char* message;
};

void PrintTo (const PasteRefusal& c, std::ostream* os) { *os << c.name; }

class PasteRefusals : public RangeEditsTest, public ::testing::WithParamInterface<PasteRefusal>
{
};

TEST_P (PasteRefusals, ChangeNothingRatherThanDropANote)
{
    const auto& c = GetParam();
    StepRange pasted;
    const auto result = RangeEdits::paste (document, RangeEdits::toText (document.getPattern(), c.copied), c.rhythm, c.beat, pasted);

    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << result.getErrorMessage();
    EXPECT_EQ (document.toDocumentText(), before);
    EXPECT_FALSE (document.getUndoManager().canUndo());
}

INSTANTIATE_TEST_SUITE_P (
    RangeEdits,
    PasteRefusals,
    ::testing::Values (PasteRefusal { "PastAShortRowsSteps", StepRange (0, 1, 1, 3), 1, 3, "reach past rhythm 2's 4 steps" },
                       PasteRefusal { "PastTheLastRow", StepRange (0, 1, 1, 2), 2, 1, "there are not as many from rhythm 2" },
                       PasteRefusal { "PastTheLastStepOfARow", StepRange (0, 7, 0, 8), 0, 8, "reach past rhythm 0's 8 steps" }),
    [] (const auto& test)
    { return std::string (test.param.name); });

TEST_F (RangeEditsTest, RestsThatFallPastTheRowsAreDropped)
{
    // Rhythm 2's cells past its 4 steps are copied as rests, so the block fits anywhere.
    StepRange pasted;
    ASSERT_TRUE (RangeEdits::paste (document, RangeEdits::toText (document.getPattern(), StepRange (2, 1, 2, 8)), 2, 1, pasted).wasOk());
    EXPECT_EQ (pasted, StepRange (2, 1, 2, 4));
    EXPECT_EQ (document.toDocumentText(), before) << "the same steps pasted where they were";
}

TEST_F (RangeEditsTest, AGridRefusesPastedIntervalsWithTheNotationsReason)
{
    const auto text = RangeEdits::toText (document.getPattern(), StepRange (0, 1, 0, 4));
    PatternDocument grid;
    grid.newPattern (Kind::grid);
    const auto gridBefore = grid.toDocumentText();
    StepRange pasted;

    const auto result = RangeEdits::paste (grid, text, 0, 1, pasted);
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("a grid")) << result.getErrorMessage();
    EXPECT_EQ (grid.toDocumentText(), gridBefore);

    // Plain notes go in, read as the grid reads them.
    ASSERT_TRUE (RangeEdits::paste (grid, RangeEdits::toText (document.getPattern(), StepRange (2, 1, 2, 2)), 0, 3, pasted).wasOk());
    EXPECT_TRUE (grid.findRhythm (0)->beats[2].on);
    EXPECT_TRUE (grid.findRhythm (0)->beats[3].on);
    EXPECT_EQ (grid.findRhythm (0)->beats[2].length, 0.0f);
}

TEST_F (RangeEditsTest, TextThatIsNotCopiedStepsIsRefused)
{
    StepRange pasted;

    for (const auto* text : { "", "rhythm 3\n  x..x", "just words" })
    {
        EXPECT_FALSE (RangeEdits::holdsSteps (text)) << text;
        EXPECT_TRUE (RangeEdits::paste (document, text, 0, 1, pasted).failed()) << text;
    }

    // A pattern written by hand pastes as steps, comments and all.
    EXPECT_TRUE (RangeEdits::holdsSteps ("# from a file\n\ngrid # the kind\nrhythm\n  X"));
    EXPECT_TRUE (RangeEdits::paste (document, "# from a file\n\ngrid # the kind\nrhythm\n  X", 1, 1, pasted).wasOk());
    EXPECT_EQ (now (1, 1).velocity, 1.0f);
}

TEST_F (RangeEditsTest, DeleteClearsTheBlockWithinEachRowsSteps)
{
    ASSERT_TRUE (RangeEdits::clear (document, StepRange (0, 2, 2, 3), "Delete").wasOk());

    for (int r = 0; r < 3; ++r)
        for (int b = 2; b <= 3; ++b)
            EXPECT_TRUE (now (r, b).isEmpty()) << r << " " << b;

    expectOthersUnchanged ([] (int, int b)
                           { return b >= 2 && b <= 3; });
    expectOneUndoStep();
}

TEST_F (RangeEditsTest, ANudgeMovesTheBlockAndPutsTheStepItPassesAtTheOtherEnd)
{
    ASSERT_TRUE (RangeEdits::nudge (document, StepRange (0, 2, 1, 3), 1).wasOk());

    for (int r = 0; r < 2; ++r)
    {
        EXPECT_EQ (now (r, 3), was (r, 2));
        EXPECT_EQ (now (r, 4), was (r, 3));
        EXPECT_EQ (now (r, 2), was (r, 4)) << "the step moved over, not lost";
    }

    expectOthersUnchanged ([] (int r, int b)
                           { return r < 2 && b >= 2 && b <= 4; });
    expectOneUndoStep();

    ASSERT_TRUE (RangeEdits::nudge (document, StepRange (0, 2, 1, 3), -1).wasOk());
    EXPECT_EQ (now (0, 1), was (0, 2));
    EXPECT_EQ (now (0, 2), was (0, 3));
    EXPECT_EQ (now (0, 3), was (0, 1));
}

TEST_F (RangeEditsTest, ANudgeStopsAtARowsEnds)
{
    for (const auto& [range, by, message] : { std::tuple { StepRange (0, 1, 1, 2), -1, "first step of rhythm 0" },
                                              std::tuple { StepRange (0, 7, 0, 8), 1, "last step of rhythm 0" },
                                              std::tuple { StepRange (1, 3, 2, 6), 1, "last step of rhythm 2" } })
    {
        const auto result = RangeEdits::nudge (document, range, by);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (message)) << result.getErrorMessage();
        EXPECT_EQ (document.toDocumentText(), before);
    }

    // The short row's part moves with the rest while it has room.
    ASSERT_TRUE (RangeEdits::nudge (document, StepRange (1, 3, 2, 6), -1).wasOk());
    EXPECT_EQ (now (1, 2), was (1, 3));
    EXPECT_EQ (now (2, 3), was (2, 4));
    EXPECT_EQ (now (2, 4), was (2, 2));
}

TEST_F (RangeEditsTest, ScaledVelocitiesAreWholeMidiValuesAndNeverSilent)
{
    document.setVelocity (2, 2, 1.0f / 127.0f);
    before = document.toDocumentText();
    document.getUndoManager().clearUndoHistory();

    ASSERT_TRUE (RangeEdits::scaleVelocities (document, StepRange (0, 1, 2, 8), 0.5f).wasOk());
    EXPECT_FLOAT_EQ (now (0, 1).velocity, 44.0f / 127.0f); // 0.7 x 127 / 2 = 44.45
    EXPECT_FLOAT_EQ (now (0, 2).velocity, 25.0f / 127.0f); // 0.4 x 127 / 2 = 25.4
    EXPECT_FLOAT_EQ (now (0, 3).velocity, 64.0f / 127.0f); // 63.5 rounds up, as the engine does
    EXPECT_FLOAT_EQ (now (2, 2).velocity, 1.0f / 127.0f) << "the softest note stays audible";
    EXPECT_FALSE (now (0, 4).on) << "a rest stays a rest";
    EXPECT_EQ (now (0, 3).semitone, was (0, 3).semitone);
    EXPECT_TRUE (now (0, 3).sustain);
    expectOneUndoStep();

    ASSERT_TRUE (RangeEdits::scaleVelocities (document, StepRange (0, 1, 0, 3), 2.0f).wasOk());
    EXPECT_FLOAT_EQ (now (0, 1).velocity, 1.0f);
    EXPECT_FLOAT_EQ (now (0, 2).velocity, 102.0f / 127.0f); // 0.8 x 127 = 101.6

    EXPECT_TRUE (RangeEdits::scaleVelocities (document, StepRange (0, 4, 0, 4), 2.0f).failed()) << "a rest has no velocity";
}

TEST_F (RangeEditsTest, AnEmptySelectionOrOneOverNoRowSaysWhatToDo)
{
    for (const auto& range : { StepRange(), StepRange (7, 1, 9, 4) })
    {
        EXPECT_TRUE (RangeEdits::clear (document, range, "Delete").getErrorMessage().contains ("select some steps"));
        EXPECT_TRUE (RangeEdits::nudge (document, range, 1).failed());
        EXPECT_TRUE (RangeEdits::transpose (document, range, 1, 0).failed());
        EXPECT_TRUE (RangeEdits::scaleVelocities (document, range, 0.5f).failed());
    }

    EXPECT_EQ (document.toDocumentText(), before);
    EXPECT_FALSE (document.getUndoManager().canUndo());
}

TEST (StepRange, CoversTheRowsBetweenItsCornersInThePatternsOrder)
{
    ModulePattern pattern;
    ASSERT_TRUE (PatternNotation::parse ("detailed\nrhythm 1\n x\nrhythm 4\n x\nrhythm 6\n x\n", pattern).wasOk());

    const StepRange range (6, 9, 2, 3);
    EXPECT_EQ (range.rhythmsIn (pattern), (std::vector<int> { 4, 6 }));
    EXPECT_EQ (range.getWidth(), 7);
    EXPECT_TRUE (range.contains (5, 3));
    EXPECT_FALSE (range.contains (4, 10));
    EXPECT_TRUE (StepRange().isEmpty());
    EXPECT_TRUE (StepRange().rhythmsIn (pattern).empty());
    EXPECT_EQ (range.movedBy (-2), StepRange (2, 1, 6, 7));
}
} // namespace
