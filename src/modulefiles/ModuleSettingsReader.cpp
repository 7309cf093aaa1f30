#include "modulefiles/ModuleSettingsReader.h"

#include "modulefiles/ModuleFileKeys.h"
#include "modulefiles/PlainXmlDocument.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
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

/** A setting as the tree or the document gives it; the key points into either. */
struct Setting
{
    std::string_view key;
    float value;
};

/** A setting kept for the list of what was left unread. */
struct UnreadSetting
{
    juce::String key;
    float value;
};

std::string_view viewOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** The field a key sets in this kind of file, or nullptr for a key the kind does not read. */
float* fieldFor (ModuleSettings& settings, std::string_view key)
{
    if (settings.kind == ModuleSettings::Kind::none)
        return nullptr;

    const auto isDetailed = settings.kind == ModuleSettings::Kind::detailed;

    if (isDetailed && key == std::string_view (ModuleFileKeys::barOffset))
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
std::vector<ModuleSettingsReader::IgnoredEntry> unreadEntries (std::vector<UnreadSetting> unread, ModuleSettings::Kind kind)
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

/** Reads settings' values from their text, remembering recent texts: a module holds few
    distinct values, and reading one as a tree's property does goes through the C
    library's strtod, most of a restore's time before. */
class ValueReader final
{
public:
    float read (std::string_view text)
    {
        if (text.size() > maxRemembered)
            return (float) PlainXmlDocument::readDouble (text);

        std::uint32_t hash = 2166136261u;

        for (const auto c : text)
            hash = (hash ^ (unsigned char) c) * 16777619u;

        auto& slot = slots[hash % slots.size()];

        if (slot.length != text.size() + 1 || std::memcmp (slot.text, text.data(), text.size()) != 0)
        {
            slot.value = (float) PlainXmlDocument::readDouble (text);
            std::memcpy (slot.text, text.data(), text.size());
            slot.length = (unsigned char) (text.size() + 1);
        }

        return slot.value;
    }

private:
    static constexpr size_t maxRemembered = 15;

    struct Slot
    {
        char text[maxRemembered];
        unsigned char length = 0; // one more than the text's, so that 0 is an empty slot
        float value = 0.0f;
    };

    std::array<Slot, 256> slots {};
};

/** The kind's rules applied to a module's settings, in the order the module gives them,
    and the file type of its last "fileType" child (noFileType without one). */
ModuleSettingsReader::Reading readSettings (const std::vector<Setting>& settings, int childFileType)
{
    const std::string_view fileTypeKey (ModuleFileKeys::fileType);
    std::optional<float> fileTypeSetting;

    for (const auto& setting : settings)
    {
        if (setting.key == fileTypeKey)
        {
            fileTypeSetting = setting.value;
            break;
        }
    }

    ModuleSettingsReader::Reading reading;
    reading.fileTypeFromSetting = fileTypeSetting.has_value();
    reading.fileType = fileTypeSetting.value_or ((float) childFileType);

    auto& result = reading.settings;

    if (reading.fileType == 0.0f)
        result.kind = ModuleSettings::Kind::detailed;
    else if (reading.fileType == 1.0f)
        result.kind = ModuleSettings::Kind::grid;

    // The first setting of a key wins, so they are applied last to first; a key that sets
    // no field is left unread (the "fileType" setting counts as read).
    std::vector<UnreadSetting> unread;

    for (auto setting = settings.rbegin(); setting != settings.rend(); ++setting)
    {
        if (auto* field = fieldFor (result, setting->key))
            *field = setting->value;
        else if (setting->key != fileTypeKey)
            unread.push_back ({ juce::String::fromUTF8 (setting->key.data(), (int) setting->key.size()), setting->value });
    }

    std::reverse (unread.begin(), unread.end());

    if (result.kind == ModuleSettings::Kind::grid)
        fixGridFields (result);

    reading.ignored = unreadEntries (std::move (unread), result.kind);
    return reading;
}
} // namespace

ModuleSettingsReader::Reading ModuleSettingsReader::read (const juce::ValueTree& moduleTree)
{
    const juce::Identifier id (ModuleFileKeys::id);
    const juce::Identifier fileType (ModuleFileKeys::fileType);

    // The one pass over the tree. The child is read as a whole number, as it always has
    // been; a setting is not. The keys are held here while the settings point into them.
    std::vector<juce::String> keys;
    std::vector<Setting> settings;
    keys.reserve ((size_t) moduleTree.getNumChildren());
    settings.reserve ((size_t) moduleTree.getNumChildren());
    auto childFileType = (int) noFileType;

    for (const auto& child : moduleTree)
    {
        if (startsWith (child, id))
        {
            keys.push_back (child[id].toString());
            settings.push_back ({ viewOf (keys.back()), valueOf (child) });
        }
        else if (startsWith (child, fileType))
        {
            childFileType = (int) child[fileType];
        }
    }

    return readSettings (settings, childFileType);
}

ModuleSettingsReader::Reading ModuleSettingsReader::read (const PlainXmlDocument& document, int moduleElement)
{
    // The same pass over the document's text, reading each value as a tree read from it
    // would: a setting's number as a double from its text, the child's as an int.
    const std::string_view id (ModuleFileKeys::id), fileType (ModuleFileKeys::fileType);
    std::vector<Setting> settings;
    settings.reserve ((size_t) (document.getElement (moduleElement).end - moduleElement));
    auto childFileType = (int) noFileType;
    ValueReader values;

    document.forEachChild (moduleElement, [&] (int index)
                           {
                               const auto& child = document.getElement (index);

                               if (child.numAttributes == 0)
                                   return;

                               const auto& first = document.getAttribute (child, 0);

                               if (first.name == id)
                               {
                                   const auto value = child.numAttributes > 1 ? values.read (document.getAttribute (child, 1).value) : 0.0f;
                                   settings.push_back ({ first.value, value });
                               }
                               else if (first.name == fileType)
                               {
                                   childFileType = PlainXmlDocument::readInt (first.value);
                               } });

    return readSettings (settings, childFileType);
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
