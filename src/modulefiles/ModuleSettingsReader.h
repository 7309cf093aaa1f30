#pragma once

#include "engine/ModuleSettings.h"

class PlainXmlDocument;

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <unordered_map>
#include <vector>

//==============================================================================
/** Reads a module tree (the contents of one module file, as the state keeps it) into the
    settings the engine plays, with the plug-in's rules, and says what it left unread.

    The tree's direct children whose first property is "id" are its settings: the first
    child of a key gives the value, read as a number from its second property (0 without
    one, or for text that is not a number). A missing key reads as 0. The kind comes from
    a "fileType" setting if there is one, else from the last child whose first property
    is "fileType" (as a whole number, so "0.7" reads 0), else it is -1; 0 is detailed, 1
    grid and anything else no known kind.

    A detailed file gives every field under its own key and the bar offset. A grid file
    gives rhythms 0 to 4: on, beat count (also its selection), and each beat's on and
    velocity; every other field is fixed (one bar per rhythm, notes 0.999 of a step long
    and held, no transposition, a bar offset of 1) and every later rhythm is off.
*/
class ModuleSettingsReader final
{
public:
    /** A setting the reading left unread: an unknown key, or one of another kind of file. */
    struct IgnoredEntry
    {
        juce::String key;
        float value = 0.0f;

        /** For a grid file, the rhythm past the last grid rhythm that the key names (see
            GridModuleRules::rhythmPastLastLayer); otherwise -1. */
        int pastLastGridRhythm = -1;
    };

    struct Reading
    {
        ModuleSettings settings;

        /** The number the kind was read from. */
        float fileType = noFileType;

        /** True when a "fileType" setting, not the child a load appends, gave the kind. */
        bool fileTypeFromSetting = false;

        /** Every key that was not read, once, in key order. The "fileType" setting counts as read. */
        std::vector<IgnoredEntry> ignored;
    };

    /** The file type of a tree that says nothing of its kind. */
    static constexpr float noFileType = -1.0f;

    static Reading read (const juce::ValueTree& moduleTree);

    /** The same reading of a module element straight from a document's outline, giving
        exactly what read gives for the tree that toValueTree makes of the element. */
    static Reading read (const PlainXmlDocument& document, int moduleElement);

    /** The value of a key as the reading takes it, or nothing for a key the tree does not hold. */
    static std::optional<float> findSetting (const juce::ValueTree& moduleTree, const juce::String& key);

    /** Every key's value as the reading takes it (the first setting of a key), for looking
        up many keys at once: findSetting searches the whole tree for each. */
    static std::unordered_map<juce::String, float> findSettings (const juce::ValueTree& moduleTree);

    ModuleSettingsReader() = delete;
};
