#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace kandrel::test
{
/** Points the user's home, and so every folder a program finds from it (the module folder,
    the settings files, the recent files, the editor's recovery copies), at a temporary
    folder for the life of a test; programs the test starts inherit it. The XDG folders
    are unset, so that they too are found in the temporary home, and put back afterwards.
*/
struct TemporaryHome
{
    TemporaryHome()
    {
        folder.getFile().createDirectory();

        for (size_t i = 0; i < names.size(); ++i)
        {
            if (const auto* value = std::getenv (names[i]))
                previous[i] = value;

            unsetenv (names[i]);
        }

        setenv ("HOME", getFolder().getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (previous[i].has_value())
                setenv (names[i], previous[i]->c_str(), 1);
            else
                unsetenv (names[i]);
        }

        folder.getFile().deleteRecursively();
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    juce::File getFolder() const { return folder.getFile(); }

    static constexpr std::array<const char*, 5> names { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME" };

    juce::TemporaryFile folder;
    std::array<std::optional<std::string>, names.size()> previous;
};
} // namespace kandrel::test
