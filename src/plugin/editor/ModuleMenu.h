#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The menu of a module's load button: the factory modules, the user's own, the files
    loaded lately, then "Load file…", "Edit pattern…", "Save pattern as…" and "Unload".

    It is built from the folders and files it is given, so that what it lists can be
    checked without the machine's own folders; forThisMachine() takes them from the
    module library.
*/
class ModuleMenu final
{
public:
    enum Command
    {
        loadFile = 1,
        editPattern,
        savePatternAs,
        unload
    };

    ModuleMenu (const juce::File& factoryFolder, const juce::File& userFolder, const juce::Array<juce::File>& recentFiles);

    static ModuleMenu forThisMachine();

    /** The menu; the commands that need a loaded module are greyed out without one. */
    juce::PopupMenu build (bool moduleLoaded) const;

    /** The module file an item loads, or an invalid file for a command or no item. */
    juce::File getFile (int itemId) const;

    /** The item that loads a file (the first that does, where it is listed twice), or 0. */
    int findItem (const juce::File& file) const;

    static juce::String textOf (Command command);

private:
    static constexpr int firstFileItem = 1000;

    struct Section
    {
        juce::String heading;
        juce::Array<juce::File> files;
    };

    std::vector<Section> sections;
    juce::Array<juce::File> files; // every section's, in order, item firstFileItem + index
};
