#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Where the module files a musician picks from are: the factory modules that come with
    the plug-in, the user's own folder, and the files loaded lately.

    The factory folder is the installed share/kandrel/modules, found from the bundle the
    plug-in runs from (a package puts the bundles under lib/ and the modules under share/
    of the same prefix), then in the standard places, then the source tree's
    examples/modules for a build tree. The recent files are kept in a small settings file
    beside the user's folder, shared by every instance. Message thread only.
*/
class ModuleLibrary final
{
public:
    /** The folder the load dialog opens in and the user's own modules live in. */
    static juce::File getUserFolder();

    /** The first factory folder there is, or an invalid file when none is found. The
        search starts from the given file (the running plug-in's binary when not given). */
    static juce::File findFactoryFolder (const juce::File& startingFrom = {});

    /** The module files in a folder (not its subfolders), sorted by name. */
    static juce::Array<juce::File> listModules (const juce::File& folder);

    /** The files loaded lately that are still there, most recent first. */
    static juce::Array<juce::File> getRecentFiles();

    /** Puts a file at the top of the recent files. */
    static void addRecentFile (const juce::File& file);

    static constexpr int maxRecentFiles = 8;

    ModuleLibrary() = delete;

private:
    static juce::File getSettingsFile();
};
