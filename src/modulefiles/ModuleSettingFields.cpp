#include "modulefiles/ModuleSettingFields.h"

#include "modulefiles/GridModuleRules.h"
#include "modulefiles/ModuleFileKeys.h"

#include <array>
#include <cstring>

namespace
{
// The fields of a rhythm and of a beat, each in its number's order.
std::array<const char*, ModuleSettingFields::numRhythmFields> rhythmStems (const ModuleFileKeys& keys)
{
    return { keys.rhythmOn, keys.numberOfBeats, keys.numberOfBars, keys.selectionOfBeats };
}

std::array<const char*, ModuleSettingFields::numBeatFields> beatStems (const ModuleFileKeys& keys)
{
    return { keys.beatOn, keys.velocity, keys.noteLength, keys.semitone, keys.octave, keys.sustain };
}

std::string_view viewOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace

const ModuleSettingFields* ModuleSettingFields::forKind (ModuleSettings::Kind kind)
{
    static const ModuleSettingFields detailed (ModuleSettings::Kind::detailed);
    static const ModuleSettingFields grid (ModuleSettings::Kind::grid);

    switch (kind)
    {
        case ModuleSettings::Kind::detailed:
            return &detailed;
        case ModuleSettings::Kind::grid:
            return &grid;
        case ModuleSettings::Kind::none:
            break;
    }

    return nullptr;
}

ModuleSettingFields::ModuleSettingFields (ModuleSettings::Kind kind)
{
    const auto isDetailed = kind == ModuleSettings::Kind::detailed;
    const auto& stems = isDetailed ? ModuleFileKeys::detailed : ModuleFileKeys::grid;
    const auto numRhythms = isDetailed ? EngineConstants::numRhythms : GridModuleRules::numLayers;

    // Under half full, so that a probe rarely goes past its first slot or two.
    slots.resize ((size_t) 1 << slotBits);
    placeOf.assign ((size_t) numFields, -1);

    ModuleSettings probe;

    for (int f = 0; f < numFields; ++f)
        offsets.push_back ((std::uint32_t) (reinterpret_cast<char*> (&locate (probe, f)) - reinterpret_cast<char*> (&probe)));

    if (isDetailed)
        add (ModuleFileKeys::barOffset, 0);

    for (int r = 0; r < numRhythms; ++r)
    {
        auto field = 1 + r * fieldsPerRhythm;

        for (const auto* stem : rhythmStems (stems))
        {
            if (stem != nullptr)
                add (viewOf (ModuleFileKeys::rhythmKey (stem, r)), field);

            ++field;
        }

        for (int b = 1; b <= EngineConstants::numBeats; ++b)
        {
            for (const auto* stem : beatStems (stems))
            {
                if (stem != nullptr)
                    add (viewOf (ModuleFileKeys::beatKey (stem, r, b)), field);

                ++field;
            }
        }
    }

    jassert (keys.size() <= 0xffffffffu);
}

size_t ModuleSettingFields::slotOf (std::string_view key)
{
    return (size_t) (TextBytes::hash (key) >> (64 - slotBits));
}

void ModuleSettingFields::add (std::string_view key, int field)
{
    // Were two fields ever spelt alike, the key would set the first.
    if (find (key) >= 0)
        return;

    for (auto i = slotOf (key);; ++i)
    {
        auto& slot = slots[(size_t) (i & (slots.size() - 1))];

        if (slot.length == 0)
        {
            slot = { (std::uint32_t) keys.size(), (std::uint16_t) key.size(), (std::int16_t) field };
            keys.append (key);
            placeOf[(size_t) field] = (std::int16_t) inOrder.size();
            inOrder.push_back (slot);
            return;
        }
    }
}

int ModuleSettingFields::probe (std::string_view key) const
{
    if (key.empty() || key.size() > 0xffff)
        return -1;

    for (auto i = slotOf (key);; ++i)
    {
        const auto& slot = slots[(size_t) (i & (slots.size() - 1))];

        if (slot.length == 0)
            return -1;

        if (isKeyOf (slot, key))
            return slot.field;
    }
}

float& ModuleSettingFields::locate (ModuleSettings& settings, int field)
{
    if (field == 0)
        return settings.barOffset;

    auto& rhythm = settings.rhythms[(size_t) ((field - 1) / fieldsPerRhythm)];
    const auto inRhythm = (field - 1) % fieldsPerRhythm;

    if (inRhythm < numRhythmFields)
    {
        float* const fields[] = { &rhythm.on, &rhythm.numberOfBeats, &rhythm.numberOfBars, &rhythm.selectionOfBeats };
        return *fields[inRhythm];
    }

    auto& beat = rhythm.beats[(size_t) ((inRhythm - numRhythmFields) / numBeatFields)];
    float* const fields[] = { &beat.on, &beat.velocity, &beat.noteLength, &beat.semitone, &beat.octave, &beat.sustain };
    return *fields[(inRhythm - numRhythmFields) % numBeatFields];
}
