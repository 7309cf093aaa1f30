#include "patterneditor/CycleStrip.h"
#include "notation/PatternNotation.h"
#include "patterneditor/PatternDocument.h"
#include "support/EditorComponentTestAccess.h"

#include <gtest/gtest.h>

namespace
{
/** A strip showing a pattern written in the notation, at a size where a sixteenth is 20 px. */
struct ShownPattern
{
    explicit ShownPattern (const char* text)
    {
        ModulePattern pattern;
        const auto parsed = PatternNotation::parse (text, pattern);
        EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
        document.adopt (pattern);
        inspection = ModuleInspection::analyse (document.readAsPlugin(), juce::File ("shown.kandrelk"));
        strip.setSize (320 + 8, 80);
        strip.setInspection (inspection);
    }

    PatternDocument document;
    ModuleInspection inspection;
    CycleStrip strip;
};

TEST (CycleStrip, TouchingNotesStayApartAndAHeldNoteReachesTheNext)
{
    // Full steps that touch, then a held note up to the last, which is louder.
    ShownPattern shown ("detailed\nrhythm 0\n  x(l=1)x(l=1)x~. .... .... ...X\n");
    ASSERT_EQ (shown.inspection.notes.size(), 4u);

    const auto area = [&] (size_t i)
    { return shown.strip.getNoteAreas (i).front(); };

    for (size_t i = 0; i + 1 < 4; ++i)
    {
        const auto gap = area (i + 1).getX() - area (i).getRight();
        EXPECT_GE (gap, 1.0f) << "note " << i << " runs into the next";
        EXPECT_LE (gap, 1.5f) << "note " << i << " stops short of where it ends";
    }

    // The held note, three steps on, is drawn over all of them.
    EXPECT_NEAR (area (2).getWidth(), 13.0f * 20.0f - 1.0f, 0.5f);
    EXPECT_NEAR (area (2).getX(), shown.strip.xOfBars (2.0f / 16.0f), 0.01f);
    EXPECT_GT (area (3).getHeight(), area (0).getHeight()) << "a louder note is taller";
    EXPECT_EQ (area (0).getBottom(), area (3).getBottom()) << "notes stand on one line";
}

TEST (CycleStrip, ANoteThatRingsPastTheCycleEndGoesOnFromItsStart)
{
    ShownPattern shown ("detailed\noffset 1/4\nrhythm 0 bars 1/2\n  x.x.x.x~\n");
    const auto last = shown.inspection.notes.size() - 1;
    const auto areas = shown.strip.getNoteAreas (last);

    ASSERT_EQ (areas.size(), 2u);
    EXPECT_NEAR (areas[0].getRight(), shown.strip.xOfBars (shown.inspection.cycleBars) - 1.0f, 0.01f);
    EXPECT_NEAR (areas[1].getX(), shown.strip.xOfBars (0.0f), 0.01f);
    // Through the silent offset up to the first note.
    EXPECT_NEAR (areas[1].getRight(), shown.strip.xOfBars (0.25f) - 1.0f, 0.01f);
    EXPECT_EQ (shown.strip.getNoteAreas (0).size(), 1u);
}

TEST (CycleStrip, ThePlayheadIsDrawnWhereItsBarIs)
{
    ShownPattern shown ("detailed\nrhythm 0 bars 2\n  x... x...\n");
    const auto cycle = (double) shown.inspection.cycleBars;

    for (const auto bars : { 0.0, 0.5, 1.25, cycle + 0.75 })
    {
        const auto line = shown.strip.getPlayheadArea (bars);
        EXPECT_NEAR (line.toFloat().getCentreX(), shown.strip.xOfBars ((float) std::fmod (bars, cycle)), 1.0f) << bars;
    }

    EXPECT_TRUE (shown.strip.getPlayheadArea (-1.0).isEmpty());
}
//==============================================================================
TEST (CycleStrip, ShowsTheVelocitiesPlaySendsForTheWindowsVelocityBox)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::TemporaryFile settings;
    EditorComponent editor (false, settings.getFile());
    auto& engine = EditorComponentTestAccess::auditionEngine (editor);
    engine.prepare (48000.0, 512); // as the window's audio device would
    ModulePattern pattern;
    ASSERT_TRUE (PatternNotation::parse ("detailed\nrhythm 0\n  x(v=0.7)x(v=1)x(v=0.35)x(v=0.05) X(v=0.5)... .... ....\n", pattern).wasOk());
    editor.getDocument().adopt (pattern);
    editor.refresh();
    engine.setSettings (editor.getDocument().getPluginReading().settings); // as Play does

    const auto inspection = ModuleInspection::analyse (editor.getDocument().readAsPlugin(), juce::File ("shown.kandrelk"));
    ASSERT_EQ (inspection.notes.size(), 5u);

    for (const auto played : { 1, 13, 40, 70, 100, 127 })
    {
        SCOPED_TRACE (played);
        EditorComponentTestAccess::velocitySlider (editor).setValue (played, juce::sendNotificationSync);

        // One cycle of what Play sends: the notes start one after the other.
        engine.start();
        std::vector<int> sent;
        juce::MidiBuffer midi;

        for (int k = 0; k < (int) (engine.getCycleBars() * 2.0f * 48000.0f) / 512; ++k)
        {
            engine.renderBlock (midi, 512);

            for (const auto metadata : midi)
                if (metadata.getMessage().isNoteOn (true))
                    sent.push_back (metadata.getMessage().getVelocity());
        }

        engine.stop();
        std::vector<int> shown;

        for (size_t i = 0; i < inspection.notes.size(); ++i)
            shown.push_back (EditorComponentTestAccess::strip (editor).getShownVelocity (i));

        EXPECT_EQ (shown, sent);
        EXPECT_TRUE (EditorComponentTestAccess::strip (editor).getTooltip().contains ("velocity " + juce::String (played))) << EditorComponentTestAccess::strip (editor).getTooltip();
    }

    // Where no key is known the notes keep their own bytes, and the tooltip says whose.
    CycleStrip plain;
    plain.setInspection (inspection);
    EXPECT_EQ (plain.getShownVelocity (0), 89);
    EXPECT_TRUE (plain.getTooltip().contains ("as a key at velocity 127 plays it")) << plain.getTooltip();
}
} // namespace
