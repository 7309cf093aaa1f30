#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

// The hosted editor, photographed on a virtual X display that the test starts itself.
namespace
{
constexpr juce::uint32 ground = 0xffda8497;
constexpr juce::uint32 switchedOnDisc = 0xffac6675;

/** The centre of module panel i's on/off switch, in editor coordinates. */
juce::Point<int> switchCentre (int panel)
{
    return { 23 + 23, 90 + 23 + panel * 55 };
}

bool isClose (juce::Colour a, juce::Colour b)
{
    const auto near = [] (juce::uint8 x, juce::uint8 y)
    { return std::abs ((int) x - (int) y) <= 3; };

    return near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen()) && near (a.getBlue(), b.getBlue());
}

juce::String hex (juce::Colour c)
{
    return "0x" + juce::String::toHexString (c.getARGB());
}
} // namespace

TEST (KandrelScreenshot, ShowsTheEditorWithTheLoadedModulesSwitchedOn)
{
    const juce::File xvfbRun ("/usr/bin/xvfb-run");

    if (! xvfbRun.existsAsFile())
        GTEST_SKIP() << "xvfb-run is not installed; the screenshot needs a virtual X display";

    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto picture = folder.getFile().getChildFile ("editor.png");

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { xvfbRun.getFullPathName(), "-a", KANDREL_TOOL_PATH, "screenshot", picture.getFullPathName() }));
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (60000));
    ASSERT_EQ (process.getExitCode(), 0u) << output;

    const auto image = juce::ImageFileFormat::loadFrom (picture);
    folder.getFile().deleteRecursively();
    ASSERT_TRUE (image.isValid()) << output;
    EXPECT_EQ (image.getWidth(), 515);
    EXPECT_EQ (image.getHeight(), 319);

    // The VST3 client scales the editor by a hair less than 1, which leaves the rightmost
    // column a shade of the ground over the black behind it.
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), ground);

    for (const auto corner : { juce::Point<int> (514, 0), { 0, 318 }, { 514, 318 } })
    {
        const auto colour = image.getPixelAt (corner.x, corner.y);
        EXPECT_TRUE (isClose (colour, juce::Colour (ground))) << corner.toString() << ": " << hex (colour);
    }

    // Modules 0 and 1 hold the two example files and are switched on; 2 and 3 are not.
    for (int panel = 0; panel < 4; ++panel)
    {
        const auto centre = switchCentre (panel);
        const auto colour = image.getPixelAt (centre.x, centre.y);
        EXPECT_EQ (isClose (colour, juce::Colour (switchedOnDisc)), panel < 2) << "panel " << panel << ": " << hex (colour);
    }
}
