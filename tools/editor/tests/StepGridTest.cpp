#include "patterneditor/StepGrid.h"
#include "support/RepaintRecorder.h"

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

//==============================================================================
/** Rows of other lengths: two bars of sixteenths, one bar of quarters, and one bar in
    threes and in sixes, shown in a grid with 960 pixels for its cells. */
struct RowsOfOtherLengths
{
    RowsOfOtherLengths()
    {
        ModulePattern pattern;
        pattern.kind = ModulePattern::Kind::detailed;

        for (const auto& [steps, bars] : { std::pair { 16, 2.0f }, std::pair { 4, 1.0f }, std::pair { 3, 1.0f }, std::pair { 6, 1.0f } })
        {
            ModulePattern::Rhythm rhythm;
            rhythm.index = (int) pattern.rhythms.size();
            rhythm.steps = steps;
            rhythm.bars = bars;
            rhythm.selection = (float) steps;
            pattern.rhythms.push_back (rhythm);
        }

        document.adopt (pattern);
        grid.setSize (StepGrid::headerWidth + 960, StepGrid::rulerHeight + 4 * StepGrid::rowHeight);
        grid.showPattern();
    }

    /** When a row's step starts, in bars from the row's start. */
    double startOf (int rhythm, int beat) const
    {
        const auto& r = *document.findRhythm (rhythm);
        return (double) (beat - 1) * r.bars / r.steps;
    }

    PatternDocument document;
    StepGrid grid { document };
};

TEST (StepGrid, AtTimeScaleCellsOfRowsOfOtherLengthsLineUpAtEqualTimes)
{
    RowsOfOtherLengths rows;
    rows.grid.setTimeScale (true);

    for (const auto zoom : { 1.0f, 2.5f })
    {
        rows.grid.setZoom (zoom);
        rows.grid.setScroll (zoom > 1.0f ? 333.0f : 0.0f);
        int pairs = 0;

        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                for (int i = 1; i <= rows.document.findRhythm (a)->steps; ++i)
                    for (int j = 1; j <= rows.document.findRhythm (b)->steps; ++j)
                    {
                        const auto first = rows.grid.getCellBounds (a, i), second = rows.grid.getCellBounds (b, j);

                        // Cells whose start is in sight, and that start at one time, start at one x.
                        if (rows.startOf (a, i) == rows.startOf (b, j) && first.getX() > StepGrid::headerWidth && second.getX() > StepGrid::headerWidth)
                        {
                            EXPECT_EQ (first.getX(), second.getX()) << "zoom " << zoom << ": rhythm " << a << " step " << i << " and rhythm " << b << " step " << j;
                            ++pairs;
                        }
                    }

        EXPECT_GE (pairs, 4) << "zoom " << zoom << ": too few steps in sight to compare";
    }

    // Unzoomed, a step is as wide as the time it lasts: the two bars fill the width.
    rows.grid.setZoom (1.0f);
    EXPECT_EQ (rows.grid.getCellBounds (0, 16).getRight(), StepGrid::headerWidth + 960);
    EXPECT_EQ (rows.grid.getCellBounds (1, 4).getRight(), StepGrid::headerWidth + 480);
    EXPECT_EQ (rows.grid.getCellBounds (0, 1).getWidth(), 60); // an eighth of a bar
    EXPECT_EQ (rows.grid.getCellBounds (1, 1).getWidth(), 120); // a quarter
    EXPECT_EQ (rows.grid.getCellBounds (2, 1).getWidth(), 160); // a third
    EXPECT_TRUE (rows.grid.getCellBounds (1, 5).isEmpty()) << "a row has no cells past its steps";
}

TEST (StepGrid, WithEqualStepsEveryRowHasThirtyTwoCellsOfOneWidth)
{
    RowsOfOtherLengths rows;
    ASSERT_FALSE (rows.grid.isTimeScale());

    for (int r = 0; r < 4; ++r)
        for (int b = 1; b <= ModulePattern::maxSteps; ++b)
            EXPECT_EQ (rows.grid.getCellBounds (r, b).getWidth(), 30) << r << " " << b;
}

TEST (StepGrid, ZoomedInTheCellsScrollUnderTheHeaderAndOutOfSight)
{
    RowsOfOtherLengths rows;
    rows.grid.setTimeScale (true);
    rows.grid.setZoom (4.0f);
    EXPECT_EQ (rows.grid.getCellBounds (0, 2).getWidth(), 240);

    rows.grid.setScroll (300.0f); // the first step and a quarter of the second are out of sight
    EXPECT_TRUE (rows.grid.getCellBounds (0, 1).isEmpty());
    EXPECT_EQ (rows.grid.getCellBounds (0, 2), juce::Rectangle<int> (StepGrid::headerWidth, StepGrid::rulerHeight, 180, StepGrid::rowHeight));
    EXPECT_TRUE (rows.grid.getCellBounds (0, 9).isEmpty()) << "past the right edge";

    // The scroll stops where the rows end, and zooming out brings everything back.
    rows.grid.setScroll (1.0e6f);
    EXPECT_EQ (rows.grid.getScroll(), 3.0f * 960.0f);
    EXPECT_EQ (rows.grid.getCellBounds (0, 16).getRight(), StepGrid::headerWidth + 960);
    rows.grid.setZoom (1.0f);
    EXPECT_EQ (rows.grid.getScroll(), 0.0f);
    EXPECT_EQ (rows.grid.getCellBounds (0, 1).getX(), StepGrid::headerWidth);
}

TEST (StepGrid, AClickTogglesTheCellDrawnWhereItLands)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    RowsOfOtherLengths rows;
    auto& grid = rows.grid;
    grid.setTimeScale (true);
    grid.setZoom (1.5f);
    grid.setScroll (200.0f);

    const auto click = [&] (juce::Point<int> at)
    {
        const auto position = at.toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &grid, &grid, now, position, now, 1, false);
        grid.mouseDown (e);
        grid.mouseUp (e);
    };

    int clicked = 0;

    for (int r = 0; r < 4; ++r)
        for (int b = 1; b <= rows.document.findRhythm (r)->steps; ++b)
        {
            const auto cell = grid.getCellBounds (r, b);

            if (cell.getWidth() < 3)
                continue;

            // Near both edges and in the middle: each the cell's own.
            for (const auto x : { cell.getX(), cell.getCentreX(), cell.getRight() - 1 })
            {
                click ({ x, cell.getCentreY() });
                EXPECT_TRUE (rows.document.findRhythm (r)->beats[(size_t) b - 1].on) << "rhythm " << r << " step " << b << " at x " << x;

                for (int other = 1; other <= ModulePattern::maxSteps; ++other)
                    EXPECT_TRUE (other == b || ! rows.document.findRhythm (r)->beats[(size_t) other - 1].on) << "rhythm " << r << " step " << other << " by a click on " << b;

                click ({ x, cell.getCentreY() }); // and off again
                ++clicked;
            }
        }

    EXPECT_GE (clicked, 3 * 12);

    // The ruler above the rows is no cell.
    click ({ StepGrid::headerWidth + 10, StepGrid::rulerHeight / 2 });

    for (int r = 0; r < 4; ++r)
        for (const auto& step : rows.document.findRhythm (r)->beats)
            EXPECT_FALSE (step.on);
}

TEST (StepGrid, ThePlayheadLightsTheCellItIsInAtEitherScale)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    for (const auto timeScale : { false, true })
    {
        RowsOfOtherLengths rows;
        auto& grid = rows.grid;
        grid.setTimeScale (timeScale);
        auto& recorder = RepaintRecorder::attachTo (grid);
        juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
        recorder.paintMarked (image);

        const auto playing = grid.getCellBounds (2, 2), next = grid.getCellBounds (2, 3), above = grid.getCellBounds (1, 2);
        const auto before = [&] (juce::Rectangle<int> cell)
        { return image.getPixelAt (cell.getCentreX(), cell.getCentreY()); };
        const auto playingBefore = before (playing), nextBefore = before (next), aboveBefore = before (above);

        grid.setPlayingBeats ({ { 2, 2 } });
        EXPECT_TRUE (recorder.getMarkedArea().containsRectangle (playing)) << "time scale " << timeScale;
        recorder.paintMarked (image);

        EXPECT_NE (before (playing), playingBefore) << "time scale " << timeScale << ": the playing step is not lit";
        EXPECT_EQ (before (next), nextBefore) << "time scale " << timeScale;
        EXPECT_EQ (before (above), aboveBefore) << "time scale " << timeScale;
    }
}
} // namespace
