#include "search/BundleSearch.h"

#include <cstdlib>

namespace
{
struct Folders
{
    const char* bundleName;
    juce::String user; // relative to the home folder
    juce::StringArray system;
};

/** The VST3 places first, then (on Linux) the LV2 ones. */
std::vector<Folders> foldersOf (BundleSearch::System system)
{
    if (system == BundleSearch::System::macOS)
        return { { BundleSearch::bundleName, "Library/Audio/Plug-Ins/VST3", { "/Library/Audio/Plug-Ins/VST3" } } };

    return { { BundleSearch::bundleName, ".vst3", { "/usr/lib/vst3", "/usr/local/lib/vst3" } },
             { BundleSearch::lv2BundleName, ".lv2", { "/usr/lib/lv2", "/usr/local/lib/lv2" } } };
}

/** The path with every symbolic link resolved, so that the same file compares equal
    however it was reached. */
juce::File canonical (const juce::File& file)
{
#if JUCE_WINDOWS
    return file;
#else
    if (char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr))
    {
        const juce::File result { juce::String (juce::CharPointer_UTF8 (resolved)) };
        std::free (resolved);
        return result;
    }

    return file;
#endif
}

juce::File runningProgram()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE's own answer is built from argv[0], which is a bare name when the program was
    // found on the PATH.
    return juce::File ("/proc/self/exe");
#else
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
#endif
}
} // namespace

juce::Array<juce::File> BundleSearch::candidates (const Places& places)
{
    juce::Array<juce::File> result;

    if (places.buildTreeBundle != juce::File())
        result.add (places.buildTreeBundle);

    for (const auto& folders : foldersOf (places.system))
    {
        result.add (places.home.getChildFile (folders.user).getChildFile (folders.bundleName));

        for (const auto& folder : folders.system)
            result.add (juce::File (folder).getChildFile (folders.bundleName));
    }

    return result;
}

juce::File BundleSearch::find (const Places& places)
{
    for (const auto& candidate : candidates (places))
        if (candidate.exists())
            return candidate;

    return {};
}

BundleSearch::Places BundleSearch::forThisProgram()
{
    Places places;
    places.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    places.system = thisSystem();

    if (canonical (runningProgram()) == canonical (juce::File (KANDREL_BUILD_TREE_TOOL)))
        places.buildTreeBundle = juce::File (KANDREL_BUILD_TREE_BUNDLE);

    return places;
}

BundleSearch::System BundleSearch::thisSystem()
{
#if JUCE_MAC
    return System::macOS;
#else
    return System::Linux;
#endif
}

juce::String BundleSearch::describe (System system)
{
    juce::StringArray places;

    for (const auto& folders : foldersOf (system))
    {
        places.add ("~/" + folders.user + "/" + folders.bundleName);

        for (const auto& folder : folders.system)
            places.add (folder + "/" + folders.bundleName);
    }

    const auto sentence = "Without --plugin PATH, a command loads the bundle of the build tree that made "
                          "kandrel when run from there, else the first that exists of "
                          + places.joinIntoString (", ") + ".";

    // Wrapped for a terminal; the manual page fills it anew.
    juce::String text, line;

    for (const auto& word : juce::StringArray::fromTokens (sentence, " ", {}))
    {
        if (line.isNotEmpty() && line.length() + 1 + word.length() > 88)
        {
            text << line << "\n";
            line.clear();
        }

        line << (line.isEmpty() ? "" : " ") << word;
    }

    return text + line + "\n";
}
