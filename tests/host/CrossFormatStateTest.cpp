#include "host/HostFormats.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

// The plug-in keeps one state block whatever format carries it: a block saved through one
// format, module files and all, restores in the other and saves back the same.
namespace
{
using namespace kandrel::test;

struct Crossing
{
    PluginHost::Format from, to;
};

class CrossFormatState : public ::testing::TestWithParam<Crossing>
{
};

TEST_P (CrossFormatState, ABlockSavedByOneFormatRestoresInTheOther)
{
    const auto [from, to] = GetParam();
    auto saving = loadKandrel (from);
    ASSERT_NE (saving, nullptr);

    const auto modules = juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules");
    const juce::Array<juce::File> files { modules.getChildFile ("four-on-the-floor.kandrelm"), juce::File (KANDREL_TEST_DATA_DIR).getChildFile ("groove.kandrelk") };
    ASSERT_TRUE (files[0].existsAsFile() && files[1].existsAsFile());
    saving->setComponentState (projectWithModules (files, { { ParameterIds::moduleOnOff (1), 1.0f }, { ParameterIds::modeSelect, 2.0f } }));

    // A value set as a host sets it, after the restore, so the block holds both.
    saving->prepare (48000.0, 256);
    EXPECT_TRUE (saving->setParameter (ParameterIds::moduleRelease (1), 0.25f));
    juce::MidiBuffer out;
    saving->processBlock (256, {}, out);

    const auto saved = saving->getComponentState();
    const auto pluginBlock = saving->getPluginState();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (pluginBlock.getData(), (int) pluginBlock.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("nameTree"), nullptr);
    EXPECT_EQ (xml->getChildByName ("nameTree")->getStringAttribute ("module1"), "groove");
    EXPECT_EQ (xml->getChildByAttribute ("id", ParameterIds::moduleRelease (1))->getDoubleAttribute ("value"), 2.5);

    auto restoring = loadKandrel (to);
    ASSERT_NE (restoring, nullptr);
    restoring->setComponentState (saved);

    EXPECT_EQ (restoring->getPluginState(), pluginBlock);

    // JUCE's LV2 hosting learns the restored values from the plug-in's next block.
    restoring->prepare (48000.0, 256);
    restoring->processBlock (256, {}, out);
    EXPECT_FLOAT_EQ (restoring->findParameter (ParameterIds::moduleRelease (1))->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (restoring->findParameter (ParameterIds::moduleOnOff (1))->getValue(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          CrossFormatState,
                          ::testing::Values (Crossing { PluginHost::Format::vst3, PluginHost::Format::lv2 },
                                             Crossing { PluginHost::Format::lv2, PluginHost::Format::vst3 },
                                             Crossing { PluginHost::Format::lv2, PluginHost::Format::lv2 }),
                          [] (const auto& testCase)
                          { return formatName (testCase.param.from) + "To" + formatName (testCase.param.to); });
} // namespace
