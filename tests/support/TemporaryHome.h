#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace kandrel::test
{
/** Points the user's home, and so the user's module folder and the plug-in's settings
    file, at a temporary folder for the life of a test. */
struct TemporaryHome
{
    TemporaryHome()
    {
        folder.getFile().createDirectory();

        if (const auto* home = std::getenv ("HOME"))
            previousHome = home;

        if (const auto* config = std::getenv ("XDG_CONFIG_HOME"))
            previousConfig = config;

        setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previousHome.toRawUTF8(), 1);

        if (previousConfig.isNotEmpty())
            setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);

        folder.getFile().deleteRecursively();
    }

    juce::TemporaryFile folder;
    juce::String previousHome, previousConfig;
};
} // namespace kandrel::test
