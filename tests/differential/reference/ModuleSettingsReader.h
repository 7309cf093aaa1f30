#pragma once

#include "engine/ModuleSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace kandrel::reference
{
//==============================================================================
/** The key names of module files as the reader below looked them up. */
struct ModuleFileKeys final
{
    const char* beatOn;
    const char* velocity;
    const char* noteLength;
    const char* semitone;
    const char* octave;
    const char* sustain;
    const char* rhythmOn;
    const char* numberOfBeats;
    const char* numberOfBars;
    const char* selectionOfBeats;

    static const ModuleFileKeys detailed;
    static const ModuleFileKeys grid;

    static juce::String beatKey (const char* stem, int rhythm, int beat);
    static juce::String rhythmKey (const char* stem, int rhythm);

    static constexpr const char* barOffset = "barOffset";
    static constexpr const char* id = "id";
    static constexpr const char* fileType = "fileType";

    static int gridRhythmOf (const juce::String& key);
};

//==============================================================================
/** A module tree read into the engine's settings one key at a time, each key built as a
    string and looked up in a table of the tree's settings. */
class ModuleSettingsReader final
{
public:
    struct IgnoredEntry
    {
        juce::String key;
        float value = 0.0f;
        int pastLastGridRhythm = -1;
    };

    struct Reading
    {
        ModuleSettings settings;
        float fileType = noFileType;
        bool fileTypeFromSetting = false;
        std::vector<IgnoredEntry> ignored;
    };

    static constexpr float noFileType = -1.0f;

    static Reading read (const juce::ValueTree& moduleTree);
    static std::optional<float> findSetting (const juce::ValueTree& moduleTree, const juce::String& key);

    ModuleSettingsReader() = delete;
};
} // namespace kandrel::reference
