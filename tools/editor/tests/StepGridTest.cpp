#include "patterneditor/StepGrid.h"

#include <gtest/gtest.h>

namespace
{
using Field = StepGrid::RowField;

struct ValueStep
{
    const char* name;
    Field field;
    int steps;
    float bars, selection;
    int delta;
    float expected;
};

void PrintTo (const ValueStep& c, std::ostream* os) { *os << c.name; }

class RowValues : public ::testing::TestWithParam<ValueStep>
{
};

TEST_P (RowValues, MoveByWholeStepsWithinTheRow)
{
    const auto& c = GetParam();
    ModulePattern::Rhythm rhythm;
    rhythm.steps = c.steps;
    rhythm.bars = c.bars;
    rhythm.selection = c.selection;

    EXPECT_EQ (StepGrid::stepRowValue (rhythm, c.field, c.delta), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    StepGrid,
    RowValues,
    ::testing::Values (ValueStep { "StepsUp", Field::steps, 16, 1.0f, 16.0f, 3, 19.0f },
                       ValueStep { "StepsDown", Field::steps, 16, 1.0f, 16.0f, -1, 15.0f },
                       ValueStep { "StepsStopAt32", Field::steps, 31, 1.0f, 31.0f, 5, 32.0f },
                       ValueStep { "StepsStopAt1", Field::steps, 2, 1.0f, 2.0f, -4, 1.0f },
                       ValueStep { "PlayedDown", Field::played, 16, 1.0f, 16.0f, -2, 14.0f },
                       ValueStep { "PlayedStopsAtTheSteps", Field::played, 8, 1.0f, 7.0f, 4, 8.0f },
                       ValueStep { "PlayedStopsAtNone", Field::played, 8, 1.0f, 1.0f, -3, 0.0f },
                       ValueStep { "PlayedFractionUp", Field::played, 8, 1.0f, 2.5f, 1, 3.0f },
                       ValueStep { "PlayedFractionDown", Field::played, 8, 1.0f, 2.5f, -1, 2.0f },
                       ValueStep { "BarsUpTheChoices", Field::bars, 8, 1.0f, 8.0f, 1, 1.5f },
                       ValueStep { "BarsTwoChoicesDown", Field::bars, 8, 1.0f, 8.0f, -2, 0.5f },
                       ValueStep { "BarsBetweenChoicesUp", Field::bars, 8, 1.2f, 8.0f, 1, 1.5f },
                       ValueStep { "BarsBetweenChoicesDown", Field::bars, 8, 1.2f, 8.0f, -1, 1.0f },
                       ValueStep { "BarsStopAtTheLastChoice", Field::bars, 8, 6.0f, 8.0f, 3, 8.0f },
                       ValueStep { "BarsPastTheChoicesStayUp", Field::bars, 8, 12.0f, 8.0f, 1, 12.0f },
                       ValueStep { "BarsPastTheChoicesComeDown", Field::bars, 8, 12.0f, 8.0f, -1, 8.0f },
                       ValueStep { "BarsStopAtTheFirstChoice", Field::bars, 8, 0.25f, 8.0f, -1, 0.25f }),
    [] (const auto& test)
    { return std::string (test.param.name); });

TEST (StepGrid, ARowValueIsOneUndoableEditOfTheDocument)
{
    PatternDocument document;
    StepGrid grid (document);
    ASSERT_TRUE (document.addRhythm().wasOk());
    const auto before = document.toDocumentText();

    ASSERT_TRUE (grid.setRowValue (1, Field::steps, 12.0f).wasOk());
    ASSERT_TRUE (grid.setRowValue (1, Field::bars, 2.0f).wasOk());
    ASSERT_TRUE (grid.setRowValue (1, Field::played, 5.0f).wasOk());

    const auto* row = document.findRhythm (1);
    EXPECT_EQ (row->steps, 12);
    EXPECT_EQ (row->bars, 2.0f);
    EXPECT_EQ (row->selection, 5.0f);
    EXPECT_EQ (document.findRhythm (0)->steps, 16) << "the other row is left alone";

    // Refused as the document refuses it, changing nothing.
    EXPECT_TRUE (grid.setRowValue (1, Field::played, 33.0f).failed());
    EXPECT_EQ (document.findRhythm (1)->selection, 5.0f);

    for (int i = 0; i < 3; ++i)
        document.getUndoManager().undo();

    EXPECT_EQ (document.toDocumentText(), before);
}
} // namespace
