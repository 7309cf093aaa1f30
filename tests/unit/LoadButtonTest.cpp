#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** Points the user's home at a temporary folder for the life of a test. */
struct TemporaryHome
{
    TemporaryHome()
    {
        folder.getFile().createDirectory();
        if (const auto* home = std::getenv ("HOME"))
            previous = home;
        setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.getFile().deleteRecursively();
    }

    juce::TemporaryFile folder;
    juce::String previous;
};
} // namespace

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
