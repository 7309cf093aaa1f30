#include "plugin/PluginProcessor.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

using kandrel::test::TemporaryHome;

TEST (LoadButton, AClickCreatesTheModuleFolderEvenWithoutAScreen)
{
    TemporaryHome home;
    const auto folder = KandrelAudioProcessor::getModuleFileFolder();
    ASSERT_TRUE (folder.isAChildOf (home.folder.getFile()));
    ASSERT_FALSE (folder.exists());

    KandrelAudioProcessor processor;
    juce::TextButton button ("2");
    processor.buttonClicked (&button);

    EXPECT_TRUE (folder.isDirectory());

    // A button named beyond the four modules opens nothing, but the folder is still made.
    folder.deleteRecursively();
    juce::TextButton stranger ("7");
    processor.buttonClicked (&stranger);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (processor.getPresetNames(), (std::vector<juce::String> { "empty", "empty", "empty", "empty" }));
}
