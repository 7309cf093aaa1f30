#include "support/EditorComponentTestAccess.h"
#include "window/EditorComponent.h"

#include <gtest/gtest.h>

namespace
{
class ClipFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        PatternDocument example;
        juce::StringArray warnings;
        ASSERT_TRUE (example.open (juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules/rising-arpeggio.kandrelk"), warnings).wasOk());
        ASSERT_TRUE (example.saveAs (module).wasOk());
        ASSERT_TRUE (editor.openFile (module));
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** The clip ClipRenderer makes for the file, the window's note and the bars. */
    juce::MemoryBlock expectedClip (int bars)
    {
        PatternDocument document;
        juce::StringArray warnings;
        EXPECT_TRUE (document.open (module, warnings).wasOk());
        const auto reference = folder.getChildFile ("reference.mid");
        EXPECT_TRUE (ClipRenderer::write ({ document.getPluginReading().settings, 60, 100, 120.0, bars }, reference).wasOk());
        juce::MemoryBlock bytes;
        reference.loadFileAsData (bytes);
        return bytes;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-clip-panel-" + juce::Uuid().toString());
    juce::File module = folder.getChildFile ("arp.kandrelk");
    EditorComponent editor { false, folder.getChildFile ("editor.settings") };
};

TEST_F (ClipFiles, TheClipIsWhatTheWindowPlaysForTheBarsChosen)
{
    auto& panel = EditorComponentTestAccess::clipPanel (editor);
    EXPECT_EQ (panel.getBars(), 4);
    panel.setBars (8);

    const auto clip = panel.currentClip();
    EXPECT_EQ (clip.bars, 8);
    EXPECT_EQ (clip.pitch, 60);
    EXPECT_EQ (clip.velocity, 100);
    EXPECT_DOUBLE_EQ (clip.bpm, 120.0);

    // An edit is in the next clip at once, saved or not.
    ASSERT_TRUE (editor.getDocument().toggleStep (0, 2).wasOk());
    EXPECT_NE (panel.currentClip().settings.rhythms[0].beats[1].on, clip.settings.rhythms[0].beats[1].on);
}

TEST_F (ClipFiles, ExportWritesTheClipAndAddsTheExtension)
{
    auto& panel = EditorComponentTestAccess::clipPanel (editor);
    panel.setBars (2);

    for (const auto& [chosen, written] : { std::pair { "groove", "groove.mid" }, std::pair { "take.mid", "take.mid" }, std::pair { "take.midi", "take.midi" } })
    {
        SCOPED_TRACE (chosen);
        ASSERT_TRUE (panel.exportTo (folder.getChildFile (chosen)));
        EXPECT_EQ (bytesOf (folder.getChildFile (written)), expectedClip (2));
        EXPECT_TRUE (editor.getMessage().startsWith (juce::String ("Exported ") + written)) << editor.getMessage();
    }

    // A place that cannot be written is said, and nothing is claimed.
    const auto blocker = folder.getChildFile ("file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_FALSE (panel.exportTo (blocker.getChildFile ("clip.mid")));
    EXPECT_TRUE (editor.getMessage().startsWith ("cannot write ")) << editor.getMessage();
}

TEST_F (ClipFiles, EachDragWritesTheClipUnderTheFilesNameAndKeepsEarlierOnes)
{
    auto& panel = EditorComponentTestAccess::clipPanel (editor);
    const auto first = panel.writeDragFile();
    panel.setBars (1);
    const auto second = panel.writeDragFile();

    ASSERT_TRUE (first.existsAsFile());
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_EQ (first.getFileName(), "arp.mid");
    EXPECT_EQ (second.getFileName(), "arp.mid");
    EXPECT_NE (first.getParentDirectory(), second.getParentDirectory());
    EXPECT_TRUE (first.isAChildOf (ClipPanel::dragFolder()));
    EXPECT_EQ (bytesOf (first), expectedClip (4)) << "a host may still read the first";
    EXPECT_EQ (bytesOf (second), expectedClip (1));

    first.getParentDirectory().deleteRecursively();
    second.getParentDirectory().deleteRecursively();
}
} // namespace
