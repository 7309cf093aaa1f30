// Pixel checks of the editor's custom drawing at points where the shapes are fixed.

#include "plugin/ParameterIds.h"
#include "plugin/editor/Lettering.h"
#include "plugin/editor/OnOffButton.h"
#include "plugin/editor/PluginEditor.h"
#include "plugin/editor/modeSelector.h"
#include "plugin/editor/noteSelector.h"
#include "plugin/editor/rhythmLoader.h"
#include "plugin/editor/sustainSlider.h"
#include "unit/EditorTestSupport.h"

#include <cmath>

using namespace editortest;

namespace
{
struct Probe
{
    int x, y;
    const char* colour;
};

void expectColours (const juce::Image& image, std::initializer_list<Probe> probes, const std::string& what)
{
    for (const auto& p : probes)
        EXPECT_EQ (colourAt (image, p.x, p.y), p.colour) << what << " at (" << p.x << ", " << p.y << ")";
}

// How far the pixels of an area have gone from one opaque colour towards another,
// added up: the painted area of a thin shape, whatever its antialiasing.
float paintedAmount (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground, juce::Colour paint)
{
    float total = 0.0f;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (c.getAlpha() == 255)
                total += juce::jlimit (0.0f, 1.0f, (float) (c.getRed() - ground.getRed()) / (float) (paint.getRed() - ground.getRed()));
        }

    return total;
}

juce::Image renderSwitch (bool on, bool highlighted)
{
    KandrelAudioProcessor processor;
    OnOffButton button (processor.valueTreeState);
    button.setBounds (0, 0, 48, 48);
    button.setToggleState (on, juce::dontSendNotification);
    return renderButton (button, highlighted);
}
} // namespace

TEST (EditorDrawing, SwitchShowsRingWhenOffAndDiscWhenOnWithHoverLooks)
{
    // (34, 23) lies on the outer ring, (28, 23) between the rings, (23, 23) at the
    // centre; (31, 23) and (30, 23) straddle the inner ring, whose stroke grows from
    // 1 to 2 under the mouse.
    expectColours (renderSwitch (false, false), { { 34, 23, "mauve" }, { 28, 23, "clear" }, { 23, 23, "clear" }, { 5, 5, "clear" } }, "off");
    expectColours (renderSwitch (false, true), { { 34, 23, "mauve" }, { 28, 23, "lightRose" }, { 23, 23, "mauve" }, { 5, 5, "clear" } }, "off, hovered");
    expectColours (renderSwitch (true, false), { { 34, 23, "mauve" }, { 28, 23, "mauve" }, { 31, 23, "lightRose" }, { 23, 23, "mauve" } }, "on");
    expectColours (renderSwitch (true, true), { { 34, 23, "mauve" }, { 28, 23, "mauve" }, { 31, 23, "lightRose" }, { 23, 23, "mauve" } }, "on, hovered");

    // The inner ring's area, 2 pi r times its width: 1 normally, 2 under the mouse.
    const juce::Rectangle<int> insideOuterRing (13, 13, 22, 22);
    const auto ringArea = juce::MathConstants<float>::twoPi * 7.6445f;
    EXPECT_NEAR (paintedAmount (renderSwitch (true, false), insideOuterRing, mauve, lightRose), ringArea, 4.0f);
    EXPECT_NEAR (paintedAmount (renderSwitch (true, true), insideOuterRing, mauve, lightRose), 2.0f * ringArea, 4.0f);
}

TEST (EditorDrawing, HeldSwitchLooksLikeHoveredSwitch)
{
    KandrelAudioProcessor processor;
    OnOffButton button (processor.valueTreeState);
    button.setBounds (0, 0, 48, 48);
    button.setState (juce::Button::buttonDown);

    const auto held = render (button);
    const auto hovered = renderButton (button, true);

    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_EQ (held.getPixelAt (x, y), hovered.getPixelAt (x, y)) << "at (" << x << ", " << y << ")";
}

TEST (EditorDrawing, NoteSelectorFaceAndShadowIgnoreHover)
{
    KandrelAudioProcessor processor;
    noteSelector selector (processor.valueTreeState, 0);
    selector.setBounds (0, 0, 42, 42);

    for (const bool highlighted : { false, true })
    {
        const auto image = renderButton (selector, highlighted);
        expectColours (image, { { 20, 3, "mauve" }, { 3, 20, "mauve" }, { 0, 0, "clear" } }, "face");

        // The shadow shows one pixel right of and below the face: black at a quarter.
        for (const auto& [x, y] : { std::pair { 41, 20 }, std::pair { 20, 41 } })
        {
            const auto shadow = image.getPixelAt (x, y);
            EXPECT_NEAR (shadow.getAlpha(), 0x40, 2) << x << ", " << y;
            EXPECT_LT (shadow.getRed() + shadow.getGreen() + shadow.getBlue(), 10) << x << ", " << y;
        }
    }
}

TEST (EditorDrawing, LoaderHasDarkRimAroundLighterFace)
{
    rhythmLoader loader;
    loader.setBounds (0, 0, 201, 40);

    for (const bool highlighted : { false, true })
        expectColours (renderButton (loader, highlighted),
                       { { 0, 20, "mauve" }, { 1, 20, "mauve" }, { 100, 1, "mauve" }, { 200, 20, "mauve" }, { 3, 20, "roseBrown" }, { 20, 20, "roseBrown" }, { 180, 30, "roseBrown" }, { 0, 0, "clear" } },
                       "loader");
}

TEST (EditorDrawing, ReleaseKnobPivotSitsAboveDialCentre)
{
    const auto pivot = sustainSlider::createDialSector (10.5f).getBounds().getCentre();
    EXPECT_NEAR (pivot.x, 23.5f, 1.0e-3f);
    EXPECT_NEAR (pivot.y, 17.7966f, 1.0e-3f);
}

TEST (EditorDrawing, ReleaseKnobBandAndPointerAtEndsAndMiddle)
{
    sustainSlider look;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&look);
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 47, 36);

    // Where the pointer crosses the band: 36 degrees left of straight down, straight
    // up, and 36 degrees right of straight down.
    const Probe atStart { 16, 27, "" }, atTop { 23, 6, "" }, atEnd { 30, 27, "" };

    struct Case
    {
        double position;
        const Probe* underPointer;
    };

    for (const auto& c : { Case { 0.0, &atStart }, Case { 0.5, &atTop }, Case { 1.0, &atEnd } })
    {
        knob.setValue (c.position, juce::dontSendNotification);
        const auto image = render (knob);

        for (const auto* p : { &atStart, &atTop, &atEnd })
            EXPECT_EQ (colourAt (image, p->x, p->y), p == c.underPointer ? "lightRose" : "mauve")
                << "position " << c.position << " at (" << p->x << ", " << p->y << ")";

        // Band at three o'clock, inner body, gap at the bottom, patch, and the rows
        // below the patch that stay unpainted.
        expectColours (image, { { 35, 18, "mauve" }, { 11, 18, "mauve" }, { 23, 18, "lightRose" }, { 23, 29, "lightRose" }, { 2, 2, "lightRose" }, { 23, 33, "clear" } }, "dial");
    }

    // Where the pointer sticks out above the band only its thin mauve edge shows: half
    // a pixel on each side of the light bar.
    const juce::Rectangle<int> rowAboveBand (15, 3, 17, 1);

    for (const double position : { 0.0, 0.5 })
    {
        knob.setValue (position, juce::dontSendNotification);
        EXPECT_NEAR (paintedAmount (render (knob), rowAboveBand, lightRose, mauve), position == 0.5 ? 1.0f : 0.0f, 0.15f) << position;
    }
    knob.setLookAndFeel (nullptr);
}

TEST (EditorDrawing, ModeDialNeedleRestsOnTheLineOfEachMode)
{
    KandrelAudioProcessor processor;
    KandrelAudioProcessorEditor editor (processor);
    auto& knob = editor.gui.modeSlider;

    // Points on each mode's line, 50 (or 49) from the centre: the needle covers the
    // line of the current mode only.
    const Probe onLineOfMode[] = { { 22, 67, "" }, { 64, 92, "" }, { 64, 141, "" }, { 22, 167, "" } };

    for (int mode = 1; mode <= 4; ++mode)
    {
        knob.setValue (5 - mode, juce::dontSendNotification);
        const auto image = render (knob);

        for (int m = 1; m <= 4; ++m)
        {
            const auto& p = onLineOfMode[m - 1];
            EXPECT_EQ (colourAt (image, p.x, p.y), m == mode ? "darkPlum" : "lightRose") << "mode " << mode << ", line of mode " << m;
        }

        expectColours (image,
                       {
                           { 60, 117, "mauve" }, // half disc, middle sector
                           { 40, 60, "mauve" }, // half disc, first sector
                           { 90, 40, "clear" }, // beyond the rim
                           { 108, 117, "clear" }, // right of the dial
                           { 18, 150, "lightRose" }, // cover over the disc's left half
                           { 23, 60, "lightRose" }, // top edge line
                           { 23, 180, "lightRose" }, // bottom edge line
                           { 94, 159, mode == 3 ? "darkPlum" : "lightRose" }, // 120-degree line beyond the rim, under the needle's head in mode 3
                           { 22, 31, mode == 1 ? "darkPlum" : "clear" }, // above the rim, the needle's head in mode 1
                           { 22, 117, "lightRose" }, // hub over the needle's inner end
                           { 27, 117, "lightRose" }, // hub over the disc
                       },
                       "mode " + std::to_string (mode));
    }
}

TEST (EditorDrawing, LetteringFillsTheBoxItIsFittedTo)
{
    const auto box = juce::Rectangle<float>::leftTopRightBottom (27.68f, 38.20f, 32.79f, 45.00f);
    const auto digit = Lettering::fitToBox (Lettering::outline ("1", Lettering::sans (false)), box);
    const auto ink = Lettering::inkBounds (digit);

    EXPECT_NEAR (ink.getX(), box.getX(), 0.02f);
    EXPECT_NEAR (ink.getY(), box.getY(), 0.02f);
    EXPECT_NEAR (ink.getRight(), box.getRight(), 0.02f);
    EXPECT_NEAR (ink.getBottom(), box.getBottom(), 0.02f);
}

TEST (EditorDrawing, LetteringOnABaselineKeepsItsDescendersBelow)
{
    // "y" hangs below the baseline; the ascender of "l" sets the top.
    const auto text = Lettering::fitToBaseline (Lettering::outline ("lay", Lettering::sans (false), 0.2f), 10.0f, 60.0f, 20.0f, 40.0f);
    const auto ink = Lettering::inkBounds (text);

    EXPECT_NEAR (ink.getX(), 10.0f, 0.02f);
    EXPECT_NEAR (ink.getRight(), 60.0f, 0.02f);
    EXPECT_NEAR (ink.getY(), 20.0f, 0.02f);
    EXPECT_GT (ink.getBottom(), 43.0f);
}

TEST (EditorDrawing, ContentShowsGroundRuleLetteringAndPanels)
{
    KandrelAudioProcessor processor;
    processor.moduleNames[0] = "Groove";
    processor.moduleNames[2] = "Shuffle";

    for (const auto& id : { ParameterIds::moduleOnOff (0), ParameterIds::moduleOnOff (2) })
        processor.valueTreeState.getParameter (id)->setValueNotifyingHost (1.0f);

    processor.valueTreeState.getParameter (ParameterIds::moduleRelease (2))->setValueNotifyingHost (0.5f);

    KandrelAudioProcessorEditor editor (processor);
    const auto image = render (editor);

    // Saved for a look by eye; nothing below depends on the file.
    juce::PNGImageFormat png;
    juce::FileOutputStream out (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-editor.png"));

    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (image, out);
    }

    expectColours (image, { { 5, 5, "lightRose" }, { 510, 5, "lightRose" }, { 200, 312, "lightRose" }, { 10, 200, "lightRose" } }, "ground");

    // The rule is one pixel thick, centred on y = 78: half of it falls on each of the
    // rows 77 and 78, none on the rows beside them.
    for (const int x : { 30, 250, 490 })
    {
        const auto half = lightRose.interpolatedWith (mauve, 0.5f);

        for (const int y : { 77, 78 })
        {
            const auto c = image.getPixelAt (x, y);
            EXPECT_NEAR (c.getRed(), half.getRed(), 3) << x << ", " << y;
            EXPECT_NEAR (c.getGreen(), half.getGreen(), 3) << x << ", " << y;
            EXPECT_NEAR (c.getBlue(), half.getBlue(), 3) << x << ", " << y;
        }

        EXPECT_EQ (colourAt (image, x, 76), "lightRose") << x;
        EXPECT_EQ (colourAt (image, x, 79), "lightRose") << x;
    }

    expectColours (image, { { 20, 78, "lightRose" }, { 494, 78, "lightRose" } }, "rule ends");

    // Switches of modules 0 and 2 are on (disc), 1 and 3 off (ring only).
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (colourAt (image, 23 + 28, 90 + i * 55 + 23), i % 2 == 0 ? "mauve" : "lightRose") << "switch " << i;

    // Note selector and loader faces of panel 1, the mode dial's disc.
    expectColours (image, { { 23 + 49 + 20, 145 + 3 + 3, "mauve" }, { 23 + 109 + 20, 145 + 4 + 20, "roseBrown" }, { 402 + 60, 79 + 117, "mauve" } }, "controls");

    // Some ink of each lettering inside its box, none just outside it.
    const auto inkIn = [&image] (juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += colourAt (image, x, y) == "mauve" ? 1 : 0;

        return count;
    };

    const std::pair<const char*, juce::Rectangle<int>> letterings[] = {
        { "title", { 33, 21, 278, 40 } },
        { "maker", { 355, 29, 152, 25 } },
        { "release", { 383, 166, 12, 54 } },
    };

    for (const auto& [name, box] : letterings)
    {
        EXPECT_GT (inkIn (box), box.getWidth() * box.getHeight() / 10) << name;
        EXPECT_EQ (inkIn (box.expanded (3)), inkIn (box)) << name;
    }
}
