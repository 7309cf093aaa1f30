#include "modulefiles/ModuleSettingsReader.h"

#include "modulefiles/ModuleFileKeys.h"

#include <algorithm>
#include <utility>

namespace
{
/** True for a child whose first property has the given name. */
bool startsWith (const juce::ValueTree& child, const juce::Identifier& name)
{
    return child.getNumProperties() > 0 && child.getPropertyName (0) == name;
}

float valueOf (const juce::ValueTree& setting)
{
    return setting.getNumProperties() > 1 ? (float) (double) setting[setting.getPropertyName (1)] : 0.0f;
}

/** A setting as the tree gives it. */
struct Setting
{
    juce::String key;
    float value;
};

/** The field a key sets in this kind of file, or nullptr for a key the kind does not read. */
float* fieldFor (ModuleSettings& settings, const juce::String& key)
{
    if (settings.kind == ModuleSettings::Kind::none)
        return nullptr;

    const auto isDetailed = settings.kind == ModuleSettings::Kind::detailed;

    if (isDetailed && key == ModuleFileKeys::barOffset)
        return &settings.barOffset;

    const auto& keys = isDetailed ? ModuleFileKeys::detailed : ModuleFileKeys::grid;
    const auto parsed = keys.parse (key);
    const auto numRhythms = isDetailed ? EngineConstants::numRhythms : EngineConstants::lastGridRhythm + 1;

    if (! parsed.has_value() || parsed->rhythm >= numRhythms)
        return nullptr;

    auto& rhythm = settings.rhythms[(size_t) parsed->rhythm];

    if (parsed->beat == 0)
    {
        for (auto [stem, field] : { std::pair { keys.rhythmOn, &rhythm.on },
                                    std::pair { keys.numberOfBeats, &rhythm.numberOfBeats },
                                    std::pair { keys.numberOfBars, &rhythm.numberOfBars },
                                    std::pair { keys.selectionOfBeats, &rhythm.selectionOfBeats } })
            if (parsed->stem == stem)
                return field;

        return nullptr;
    }

    if (parsed->beat > EngineConstants::numBeats)
        return nullptr;

    auto& beat = rhythm.beats[(size_t) parsed->beat - 1];

    for (auto [stem, field] : { std::pair { keys.beatOn, &beat.on },
                                std::pair { keys.velocity, &beat.velocity },
                                std::pair { keys.noteLength, &beat.noteLength },
                                std::pair { keys.semitone, &beat.semitone },
                                std::pair { keys.octave, &beat.octave },
                                std::pair { keys.sustain, &beat.sustain } })
        if (parsed->stem == stem)
            return field;

    return nullptr;
}

/** A grid file's fixed fields: one bar per rhythm, notes 0.999 of a step long and held. */
void fixGridFields (ModuleSettings& settings)
{
    // A grid is one bar of layers that start together; the rhythms past its layers stay
    // off, so that nothing a detailed file left in the module stretches the grid's bar.
    settings.barOffset = 1.0f;

    for (int r = 0; r <= EngineConstants::lastGridRhythm; ++r)
    {
        auto& rhythm = settings.rhythms[(size_t) r];
        rhythm.numberOfBars = 1.0f;
        rhythm.selectionOfBeats = rhythm.numberOfBeats;

        for (auto& beat : rhythm.beats)
        {
            beat.noteLength = 0.999f;
            beat.sustain = 1.0f;
        }
    }
}

/** The settings left unread, each key once with its first value, in key order. */
std::vector<ModuleSettingsReader::IgnoredEntry> unreadEntries (std::vector<Setting> unread, ModuleSettings::Kind kind)
{
    // A stable sort keeps a repeated key's settings in tree order, so the first comes first.
    std::stable_sort (unread.begin(), unread.end(), [] (const auto& a, const auto& b)
                      { return a.key < b.key; });

    std::vector<ModuleSettingsReader::IgnoredEntry> ignored;

    for (const auto& setting : unread)
    {
        if (! ignored.empty() && ignored.back().key == setting.key)
            continue;

        const auto gridRhythm = kind == ModuleSettings::Kind::grid ? ModuleFileKeys::gridRhythmOf (setting.key) : -1;
        ignored.push_back ({ setting.key, setting.value, gridRhythm > EngineConstants::lastGridRhythm ? gridRhythm : -1 });
    }

    return ignored;
}
} // namespace

ModuleSettingsReader::Reading ModuleSettingsReader::read (const juce::ValueTree& moduleTree)
{
    const juce::Identifier id (ModuleFileKeys::id);
    const juce::Identifier fileType (ModuleFileKeys::fileType);
    const juce::String fileTypeKey (ModuleFileKeys::fileType);

    // The one pass over the tree. The child is read as a whole number, as it always has
    // been; a setting is not.
    std::vector<Setting> settings;
    settings.reserve ((size_t) moduleTree.getNumChildren());
    auto childFileType = (int) noFileType;
    std::optional<float> fileTypeSetting;

    for (const auto& child : moduleTree)
    {
        if (startsWith (child, id))
        {
            settings.push_back ({ child[id].toString(), valueOf (child) });

            if (! fileTypeSetting.has_value() && settings.back().key == fileTypeKey)
                fileTypeSetting = settings.back().value;
        }
        else if (startsWith (child, fileType))
        {
            childFileType = (int) child[fileType];
        }
    }

    Reading reading;
    reading.fileTypeFromSetting = fileTypeSetting.has_value();
    reading.fileType = fileTypeSetting.value_or ((float) childFileType);

    auto& result = reading.settings;

    if (reading.fileType == 0.0f)
        result.kind = ModuleSettings::Kind::detailed;
    else if (reading.fileType == 1.0f)
        result.kind = ModuleSettings::Kind::grid;

    // The first setting of a key wins, so they are applied last to first; a key that sets
    // no field is left unread (the "fileType" setting counts as read).
    std::vector<Setting> unread;

    for (auto setting = settings.rbegin(); setting != settings.rend(); ++setting)
    {
        if (auto* field = fieldFor (result, setting->key))
            *field = setting->value;
        else if (setting->key != fileTypeKey)
            unread.push_back (std::move (*setting));
    }

    std::reverse (unread.begin(), unread.end());

    if (result.kind == ModuleSettings::Kind::grid)
        fixGridFields (result);

    reading.ignored = unreadEntries (std::move (unread), result.kind);
    return reading;
}

std::optional<float> ModuleSettingsReader::findSetting (const juce::ValueTree& moduleTree, const juce::String& key)
{
    const juce::Identifier id (ModuleFileKeys::id);

    for (const auto& child : moduleTree)
        if (startsWith (child, id) && child[id].toString() == key)
            return valueOf (child);

    return std::nullopt;
}

std::unordered_map<juce::String, float> ModuleSettingsReader::findSettings (const juce::ValueTree& moduleTree)
{
    const juce::Identifier id (ModuleFileKeys::id);
    std::unordered_map<juce::String, float> settings;

    for (const auto& child : moduleTree)
        if (startsWith (child, id))
            settings.emplace (child[id].toString(), valueOf (child));

    return settings;
}
