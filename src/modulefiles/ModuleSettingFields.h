#pragma once

#include "engine/EngineConstants.h"
#include "engine/ModuleSettings.h"
#include "modulefiles/TextBytes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

//==============================================================================
/** Every key that sets a field of the settings in one kind of module file, and the field.

    Fields are numbered in one fixed order (the bar offset, then each rhythm's own fields
    followed by its beats'), so a reader can note which it has set in a bitset. The table
    is built once per kind from the keys as ModuleFileKeys spells them, and a key is found
    with one hash and one comparison: a restore looks up tens of thousands of keys. A key
    of a field the kind does not hold, of a rhythm or beat past the last, or spelt any
    other way (a leading zero, a sign) is not in the table.
*/
class ModuleSettingFields final
{
public:
    static constexpr int numRhythmFields = 4, numBeatFields = 6;
    static constexpr int fieldsPerRhythm = numRhythmFields + EngineConstants::numBeats * numBeatFields;
    static constexpr int numFields = 1 + EngineConstants::numRhythms * fieldsPerRhythm;

    /** The table of a detailed or grid file; nullptr for any other kind, which reads nothing. */
    static const ModuleSettingFields* forKind (ModuleSettings::Kind kind);

    /** The number of the field a key sets, or -1. A reader passes the field it found
        last: files list their keys in the fields' order, so the key after it is tried
        first, read in order from memory that the last one brought in, where the hash
        table's random access would not be in the cache. */
    int find (std::string_view key, int previous = -1) const
    {
        jassert (previous < numFields);
        const auto next = (size_t) (previous < 0 ? 0 : placeOf[(size_t) previous] + 1);

        if (next < inOrder.size() && isKeyOf (inOrder[next], key))
            return inOrder[next].field;

        return probe (key);
    }

    /** The field of a number that find gave. */
    float& fieldAt (ModuleSettings& settings, int field) const
    {
        jassert (field >= 0 && field < numFields);
        return *reinterpret_cast<float*> (reinterpret_cast<char*> (&settings) + offsets[(size_t) field]);
    }

private:
    explicit ModuleSettingFields (ModuleSettings::Kind kind);

    void add (std::string_view key, int field);
    int probe (std::string_view key) const;
    static size_t slotOf (std::string_view key);
    static float& locate (ModuleSettings& settings, int field);

    struct Slot
    {
        std::uint32_t offset = 0; // of the key in `keys`
        std::uint16_t length = 0; // 0 for an empty slot
        std::int16_t field = -1;
    };

    static constexpr int slotBits = 14;
    static_assert (numFields * 2 <= (1 << slotBits), "the table must stay under half full");
    static_assert (numFields <= 0x7fff, "a field's number must fit a slot");

    bool isKeyOf (const Slot& slot, std::string_view key) const
    {
        return slot.length == key.size() && TextBytes::equal (keys.data() + slot.offset, key.data(), key.size());
    }

    std::string keys;
    std::vector<Slot> slots; // by the key's hash
    std::vector<Slot> inOrder; // by field
    std::vector<std::int16_t> placeOf; // each field's place in inOrder, or -1 for one without a key
    std::vector<std::uint32_t> offsets; // each field's place in ModuleSettings, in bytes
};
