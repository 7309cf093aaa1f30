#include "modulefiles/ModuleSettingsReader.h"

#include "modulefiles/GridModuleRules.h"
#include "modulefiles/ModuleFileKeys.h"
#include "modulefiles/ModuleSettingFields.h"
#include "modulefiles/PlainXmlDocument.h"
#include "modulefiles/TextBytes.h"

#include <algorithm>
#include <array>
#include <bitset>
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

/** Equality of short texts without a call to memcmp, which costs more than the comparison. */
bool isText (std::string_view text, std::string_view expected)
{
    return text.size() == expected.size() && TextBytes::equal (text.data(), expected.data(), text.size());
}

std::string_view viewOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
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

        ignored.push_back ({ setting.key, setting.value, kind == ModuleSettings::Kind::grid ? GridModuleRules::rhythmPastLastLayer (setting.key) : -1 });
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

        auto& slot = slots[(size_t) (TextBytes::hash (text) >> 54) % slots.size()];

        if (slot.length != text.size() + 1 || ! TextBytes::equal (slot.text, text.data(), text.size()))
        {
            slot.value = (float) PlainXmlDocument::readDouble (text);
            std::memcpy (slot.text, text.data(), text.size());
            slot.length = (unsigned char) (text.size() + 1);
        }

        return slot.value;
    }

private:
    static constexpr size_t maxRemembered = 27; // a double's 17 digits with sign, point and exponent

    struct Slot
    {
        char text[maxRemembered];
        unsigned char length = 0; // one more than the text's, so that 0 is an empty slot
        float value = 0.0f;
    };

    std::array<Slot, 1024> slots {};
};

/** The kind's rules applied to a module's settings in one pass in the module's order, the
    first setting of a key winning. forEachSetting calls its visitor with each setting's key
    and a function that reads its value, which is read only where it is used. The kind comes
    from the first "fileType" setting, else from the last "fileType" child's file type. */
template <typename ForEachSetting>
ModuleSettingsReader::Reading applySettings (ForEachSetting&& forEachSetting, std::optional<float> fileTypeSetting, int childFileType)
{
    ModuleSettingsReader::Reading reading;
    reading.fileTypeFromSetting = fileTypeSetting.has_value();
    reading.fileType = fileTypeSetting.value_or ((float) childFileType);

    auto& result = reading.settings;

    if (reading.fileType == 0.0f)
        result.kind = ModuleSettings::Kind::detailed;
    else if (reading.fileType == 1.0f)
        result.kind = ModuleSettings::Kind::grid;

    // A key that sets no field is left unread; the "fileType" setting counts as read.
    const std::string_view fileTypeKey (ModuleFileKeys::fileType);
    const auto* fields = ModuleSettingFields::forKind (result.kind);
    std::bitset<ModuleSettingFields::numFields> assigned;
    auto previous = -1;
    std::vector<UnreadSetting> unread;

    forEachSetting ([&] (std::string_view key, auto&& readValue)
                    {
                        if (const auto field = fields != nullptr ? fields->find (key, previous) : -1; field >= 0)
                        {
                            previous = field;

                            if (! assigned[(size_t) field])
                            {
                                fields->fieldAt (result, field) = readValue();
                                assigned.set ((size_t) field);
                            }
                        }
                        else if (key != fileTypeKey)
                        {
                            unread.push_back ({ juce::String::fromUTF8 (key.data(), (int) key.size()), readValue() });
                        } });

    if (result.kind == ModuleSettings::Kind::grid)
        GridModuleRules::fixFields (result);

    reading.ignored = unreadEntries (std::move (unread), result.kind);
    return reading;
}
} // namespace

ModuleSettingsReader::Reading ModuleSettingsReader::read (const juce::ValueTree& moduleTree)
{
    const juce::Identifier id (ModuleFileKeys::id);
    const juce::Identifier fileType (ModuleFileKeys::fileType);
    const std::string_view fileTypeKey (ModuleFileKeys::fileType);

    // The one pass over the tree. The child is read as a whole number, as it always has
    // been; a setting is not. The keys are held here while the settings point into them.
    std::vector<juce::String> keys;
    std::vector<Setting> settings;
    keys.reserve ((size_t) moduleTree.getNumChildren());
    settings.reserve ((size_t) moduleTree.getNumChildren());
    auto childFileType = (int) noFileType;
    std::optional<float> fileTypeSetting;

    for (const auto& child : moduleTree)
    {
        if (startsWith (child, id))
        {
            keys.push_back (child[id].toString());
            settings.push_back ({ viewOf (keys.back()), valueOf (child) });

            if (! fileTypeSetting.has_value() && settings.back().key == fileTypeKey)
                fileTypeSetting = settings.back().value;
        }
        else if (startsWith (child, fileType))
        {
            childFileType = (int) child[fileType];
        }
    }

    return applySettings ([&settings] (auto&& visit)
                          {
                              for (const auto& setting : settings)
                                  visit (setting.key, [&setting] { return setting.value; }); },
                          fileTypeSetting,
                          childFileType);
}

ModuleSettingsReader::Reading ModuleSettingsReader::read (const PlainXmlDocument& document, int moduleElement)
{
    // The same reading straight from the document's text, each value read as a tree read
    // from it would: a setting's number as a double from its text, the child's as an int.
    const std::string_view id (ModuleFileKeys::id), fileType (ModuleFileKeys::fileType);
    const auto valueText = [&document] (const PlainXmlDocument::Element& setting)
    { return setting.numAttributes > 1 ? document.getAttribute (setting, 1).value() : std::string_view(); };

    // The kind must be known before the first setting is applied, and the facts that give
    // it are anywhere in the module: the first "fileType" setting, or the last "fileType"
    // child, which a load appends at the end. So the settings are applied for the kind of
    // nearly every module (a detailed one as a load leaves it) while the facts are
    // gathered, and applied again in the rare module whose facts turn out otherwise.
    struct FileTypeFacts
    {
        std::optional<float> setting;
        int child = (int) noFileType;

        bool operator== (const FileTypeFacts& other) const { return setting == other.setting && child == other.child; }
    };

    const FileTypeFacts likely { std::nullopt, 0 };
    FileTypeFacts found;
    ValueReader values;

    const auto forEachSetting = [&] (auto&& visit)
    {
        found = {};

        document.forEachChild (moduleElement, [&] (int index)
                               {
                                   const auto& child = document.getElement (index);

                                   if (child.numAttributes == 0)
                                       return;

                                   const auto& first = document.getAttribute (child, 0);

                                   if (isText (first.name(), fileType))
                                   {
                                       found.child = PlainXmlDocument::readInt (first.value());
                                   }
                                   else if (isText (first.name(), id))
                                   {
                                       if (! found.setting.has_value() && isText (first.value(), fileType))
                                           found.setting = (float) PlainXmlDocument::readDouble (valueText (child));

                                       visit (first.value(), [&] { return child.numAttributes > 1 ? values.read (valueText (child)) : 0.0f; });
                                   } });
    };

    auto reading = applySettings (forEachSetting, likely.setting, likely.child);

    if (! (found == likely))
    {
        const auto facts = found;
        reading = applySettings (forEachSetting, facts.setting, facts.child);
    }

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
