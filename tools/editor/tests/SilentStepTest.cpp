#include "authoring/PictureColours.h"
#include "patterneditor/StepGrid.h"

#include <gtest/gtest.h>

namespace
{
TEST (SilentStep, AnOnStepOfVelocityZeroIsDrawnCrossedOutUnlikeTheSoftestNoteThatSounds)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PatternDocument document;
    ModulePattern::Step silent, softest;
    silent.on = softest.on = true;
    silent.length = softest.length = 0.5f;
    silent.velocity = 0.0f;
    softest.velocity = 1.0f / 127.0f; // a velocity byte of 1: it sounds
    ASSERT_TRUE (document.setStep (0, 2, silent).wasOk());
    ASSERT_TRUE (document.setStep (0, 4, softest).wasOk());

    StepGrid grid (document);
    grid.setSize (900, 200);
    const auto image = grid.createComponentSnapshot (grid.getLocalBounds(), true, 1.0f);

    // A point a quarter of the way along each cell's diagonal, off the cell's frame.
    const auto onDiagonal = [&] (int beat)
    {
        const auto cell = grid.getCellBounds (0, beat).toFloat().withTrimmedBottom (5.0f);
        return image.getPixelAt (juce::roundToInt (cell.getX() + cell.getWidth() * 0.25f), juce::roundToInt (cell.getY() + cell.getHeight() * 0.25f));
    };

    const auto crossed = onDiagonal (2), sounding = onDiagonal (4), rest = onDiagonal (3);
    EXPECT_LT (crossed.getPerceivedBrightness(), sounding.getPerceivedBrightness() - 0.2f) << crossed.toDisplayString (true) << " " << sounding.toDisplayString (true);
    EXPECT_LT (crossed.getPerceivedBrightness(), rest.getPerceivedBrightness() - 0.2f);
    EXPECT_LT (std::abs (crossed.getPerceivedBrightness() - PictureColours::barLine.getPerceivedBrightness()), 0.15f) << crossed.toDisplayString (true);
}
} // namespace
