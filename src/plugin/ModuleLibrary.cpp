#include "plugin/ModuleLibrary.h"

#include "modulefiles/ModuleFile.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
constexpr const char* recentFilesKey = "recentModuleFiles";

std::unique_ptr<juce::PropertiesFile> openSettings (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Kandrel";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // saved at once, so every instance sees it
    return std::make_unique<juce::PropertiesFile> (file, options);
}

juce::RecentlyOpenedFilesList readRecentFiles (juce::PropertiesFile& settings)
{
    juce::RecentlyOpenedFilesList recent;
    recent.setMaxNumberOfItems (ModuleLibrary::maxRecentFiles);
    recent.restoreFromString (settings.getValue (recentFilesKey));
    return recent;
}

/** The factory folders there may be, most particular first. */
juce::Array<juce::File> factoryCandidates (const juce::File& start)
{
    juce::Array<juce::File> candidates;

    // A bundle installed in <prefix>/lib/vst3 or <prefix>/lib/lv2 finds <prefix>/share;
    // walking up from the binary covers both bundles' depths.
    for (auto folder = start.getParentDirectory(); ! folder.isRoot() && folder.exists(); folder = folder.getParentDirectory())
        candidates.add (folder.getChildFile ("share/kandrel/modules"));

#if JUCE_MAC
    candidates.add (juce::File ("/Library/Application Support/Fennoway/Kandrel/Factory"));
#else
    candidates.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/kandrel/modules"));
    candidates.add (juce::File ("/usr/local/share/kandrel/modules"));
    candidates.add (juce::File ("/usr/share/kandrel/modules"));
#endif

#ifdef KANDREL_EXAMPLES_DIR
    candidates.add (juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules"));
#endif

    return candidates;
}
} // namespace

juce::File ModuleLibrary::getUserFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Fennoway")
        .getChildFile ("Kandrel");
}

juce::File ModuleLibrary::getSettingsFile()
{
    return getUserFolder().getSiblingFile ("Kandrel.settings");
}

juce::File ModuleLibrary::findFactoryFolder (const juce::File& startingFrom)
{
    const auto start = startingFrom != juce::File() ? startingFrom
                                                    : juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    for (const auto& folder : factoryCandidates (start))
        if (folder.isDirectory() && ! listModules (folder).isEmpty())
            return folder;

    return {};
}

juce::Array<juce::File> ModuleLibrary::listModules (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, ModuleFile::filePatterns);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareNatural (b.getFileName()) < 0; });
    return files;
}

juce::Array<juce::File> ModuleLibrary::getRecentFiles()
{
    auto settings = openSettings (getSettingsFile());
    auto recent = readRecentFiles (*settings);
    juce::Array<juce::File> files;

    for (int i = 0; i < recent.getNumFiles(); ++i)
        if (recent.getFile (i).existsAsFile())
            files.add (recent.getFile (i));

    return files;
}

void ModuleLibrary::addRecentFile (const juce::File& file)
{
    auto settings = openSettings (getSettingsFile());
    auto recent = readRecentFiles (*settings);
    recent.addFile (file);
    recent.removeNonExistentFiles();
    settings->setValue (recentFilesKey, recent.toString());
    settings->saveIfNeeded();
}
