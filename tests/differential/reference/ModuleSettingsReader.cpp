/*
 * Turns a module's value tree into engine settings by indexing its id entries in a table and
 * asking that table for each key the file's kind can have. The file type is settled first, since
 * it picks between the detailed and the grid key names, and the matching helper then fills the
 * settings. Every lookup marks its entry as read, and whatever is still unmarked becomes the list
 * of ignored entries, so that list has to be taken last. A type other than 0 or 1 reads no
 * settings at all.
 */
#include "ModuleSettingsReader.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kandrel::reference
{
// The names are matched to the struct's fields by position, so their order here must follow the
// declaration.
const ModuleFileKeys ModuleFileKeys::detailed { "BeatOnOffR", "VelocityR", "noteLengthR", "SemitoneR", "OctaveR", "SustainR", "moduleTurnedOn", "numberOfBeats", "numberOfBars", "selectionOfBeats" };

// A null stem stands for a setting that grid files have no key for. It must not reach beatKey or
// rhythmKey, so readGrid sets a constant or leaves the field alone.
const ModuleFileKeys ModuleFileKeys::grid { "beatOnOff", "velocityR", nullptr, nullptr, nullptr, nullptr, "RhythmOnOff", "selectedNumberOfBeats", nullptr, nullptr };

// Joins stem, rhythm and beat: "velocityR", 2 and 5 give "velocityR2B5". The readers count rhythms
// from 0 but beats from 1.
juce::String ModuleFileKeys::beatKey (const char* stem, int rhythm, int beat)
{
    jassert (stem != nullptr);
    return juce::String (stem) + juce::String (rhythm) + "B" + juce::String (beat);
}

juce::String ModuleFileKeys::rhythmKey (const char* stem, int rhythm)
{
    jassert (stem != nullptr);
    return juce::String (stem) + juce::String (rhythm);
}

// Takes a grid key apart again and returns its rhythm, or -1 for a key of another form:
// "velocityR7B3" gives 7, "RhythmOnOff5" gives 5, and "beatOnOff12" gives -1 because it lacks its
// beat part.
int ModuleFileKeys::gridRhythmOf (const juce::String& key)
{
    for (const auto* stem : { grid.rhythmOn, grid.numberOfBeats, grid.beatOn, grid.velocity })
    {
        if (! key.startsWith (stem))
            continue;

        const auto rest = key.substring ((int) std::strlen (stem));
        const auto index = rest.upToFirstOccurrenceOf ("B", false, false);
        const auto beat = rest.fromFirstOccurrenceOf ("B", false, false);
        // Comparing pointers is enough here, since stem was copied from these very fields.
        const auto isBeatKey = stem == grid.beatOn || stem == grid.velocity;

        // containsOnly accepts an empty string, so a missing number needs its own test.
        if (index.isEmpty() || ! index.containsOnly ("0123456789"))
            continue;

        // A beat key needs a "B" with nothing but digits after it; a rhythm key must not have one.
        if (isBeatKey != rest.contains ("B") || (isBeatKey && (beat.isEmpty() || ! beat.containsOnly ("0123456789"))))
            continue;

        return index.getIntValue();
    }

    return -1;
}

namespace
{
/** True for a child whose first property has the given name. */
bool startsWith (const juce::ValueTree& child, const juce::Identifier& name)
{
    return child.getNumProperties() > 0 && child.getPropertyName (0) == name;
}

// The value is taken from the second property whatever its name is. An entry that has only its id
// counts as 0.
float valueOf (const juce::ValueTree& setting)
{
    return setting.getNumProperties() > 1 ? (float) (double) setting[setting.getPropertyName (1)] : 0.0f;
}

/** The tree's settings, the first of each key, marked as they are read. */
class SettingsTable final
{
public:
    explicit SettingsTable (const juce::ValueTree& moduleTree)
    {
        const juce::Identifier id (ModuleFileKeys::id);

        // emplace leaves an existing key as it is, which is why a later duplicate changes nothing.
        for (const auto& child : moduleTree)
            if (startsWith (child, id))
                slots.emplace (child[id].toString(), Slot { valueOf (child), false });
    }

    // Tells a missing key (no value) from one stored as 0, which get() does not.
    std::optional<float> find (const juce::String& key)
    {
        const auto found = slots.find (key);

        if (found == slots.end())
            return std::nullopt;

        found->second.read = true;
        return found->second.value;
    }

    float get (const juce::String& key) { return find (key).value_or (0.0f); }

    // Sorted by key because the order of an unordered map is unspecified and would make two
    // listings hard to compare.
    std::vector<ModuleSettingsReader::IgnoredEntry> unread (ModuleSettings::Kind kind) const
    {
        std::vector<ModuleSettingsReader::IgnoredEntry> ignored;

        for (const auto& [key, slot] : slots)
        {
            if (slot.read)
                continue;

            // The rhythm is reported only when it lies past the last one a grid reads. An unread
            // key of a lower rhythm, such as one with too high a beat number, gets -1.
            const auto gridRhythm = kind == ModuleSettings::Kind::grid ? ModuleFileKeys::gridRhythmOf (key) : -1;
            ignored.push_back ({ key, slot.value, gridRhythm > EngineConstants::lastGridRhythm ? gridRhythm : -1 });
        }

        std::sort (ignored.begin(), ignored.end(), [] (const auto& a, const auto& b)
                   { return a.key < b.key; });
        return ignored;
    }

private:
    struct Slot
    {
        float value;
        bool read;
    };

    std::unordered_map<juce::String, Slot> slots;
};

// Assigns every field it handles, so a key missing from the tree becomes 0 rather than keeping a
// default.
void readDetailed (SettingsTable& table, ModuleSettings& settings)
{
    const auto& keys = ModuleFileKeys::detailed;
    settings.barOffset = table.get (ModuleFileKeys::barOffset);

    for (int r = 0; r < (int) settings.rhythms.size(); ++r)
    {
        auto& rhythm = settings.rhythms[(size_t) r];
        rhythm.on = table.get (ModuleFileKeys::rhythmKey (keys.rhythmOn, r));
        rhythm.numberOfBeats = table.get (ModuleFileKeys::rhythmKey (keys.numberOfBeats, r));
        rhythm.numberOfBars = table.get (ModuleFileKeys::rhythmKey (keys.numberOfBars, r));
        rhythm.selectionOfBeats = table.get (ModuleFileKeys::rhythmKey (keys.selectionOfBeats, r));

        for (int b = 1; b <= (int) rhythm.beats.size(); ++b)
        {
            auto& beat = rhythm.beats[(size_t) b - 1];
            beat.on = table.get (ModuleFileKeys::beatKey (keys.beatOn, r, b));
            beat.velocity = table.get (ModuleFileKeys::beatKey (keys.velocity, r, b));
            beat.noteLength = table.get (ModuleFileKeys::beatKey (keys.noteLength, r, b));
            beat.semitone = table.get (ModuleFileKeys::beatKey (keys.semitone, r, b));
            beat.octave = table.get (ModuleFileKeys::beatKey (keys.octave, r, b));
            beat.sustain = table.get (ModuleFileKeys::beatKey (keys.sustain, r, b));
        }
    }
}

void readGrid (SettingsTable& table, ModuleSettings& settings)
{
    // A grid is one bar of layers that start together; the rhythms past its layers stay
    // off, so that nothing a detailed file left in the module stretches the grid's bar.
    const auto& keys = ModuleFileKeys::grid;
    settings.barOffset = 1.0f;

    for (int r = 0; r <= EngineConstants::lastGridRhythm; ++r)
    {
        auto& rhythm = settings.rhythms[(size_t) r];
        rhythm.on = table.get (ModuleFileKeys::rhythmKey (keys.rhythmOn, r));
        rhythm.numberOfBeats = table.get (ModuleFileKeys::rhythmKey (keys.numberOfBeats, r));
        rhythm.numberOfBars = 1.0f;
        // With the selection equal to the number of beats, the two can never disagree for a grid.
        rhythm.selectionOfBeats = rhythm.numberOfBeats;

        for (int b = 1; b <= (int) rhythm.beats.size(); ++b)
        {
            auto& beat = rhythm.beats[(size_t) b - 1];
            beat.on = table.get (ModuleFileKeys::beatKey (keys.beatOn, r, b));
            beat.velocity = table.get (ModuleFileKeys::beatKey (keys.velocity, r, b));
            // Length and sustain have no grid keys and get fixed values; semitone and octave keep
            // their initial ones.
            beat.noteLength = 0.999f;
            beat.sustain = 1.0f;
        }
    }
}
} // namespace

ModuleSettingsReader::Reading ModuleSettingsReader::read (const juce::ValueTree& moduleTree)
{
    SettingsTable table (moduleTree);
    Reading reading;

    // The child is read as a whole number, as it always has been; a setting is not.
    const juce::Identifier fileType (ModuleFileKeys::fileType);
    auto childFileType = (int) noFileType;

    // There is no early exit, so the last file-type child decides.
    for (const auto& child : moduleTree)
        if (startsWith (child, fileType))
            childFileType = (int) child[fileType];

    // An id entry named "fileType" takes precedence over the child: a setting of 0 beside a child
    // of 1 reads as detailed. Looking it up also keeps it off the ignored list.
    const auto fromSetting = table.find (ModuleFileKeys::fileType);
    reading.fileTypeFromSetting = fromSetting.has_value();
    reading.fileType = fromSetting.value_or ((float) childFileType);

    auto& settings = reading.settings;

    // The comparison is exact, so a setting of 0.5 is neither kind and leaves the settings at
    // their defaults.
    if (reading.fileType == 0.0f)
    {
        settings.kind = ModuleSettings::Kind::detailed;
        readDetailed (table, settings);
    }
    else if (reading.fileType == 1.0f)
    {
        settings.kind = ModuleSettings::Kind::grid;
        readGrid (table, settings);
    }

    reading.ignored = table.unread (settings.kind);
    return reading;
}

// Scans the tree directly and stops at the first match, which gives the same answer for duplicates
// as the table does.
std::optional<float> ModuleSettingsReader::findSetting (const juce::ValueTree& moduleTree, const juce::String& key)
{
    const juce::Identifier id (ModuleFileKeys::id);

    for (const auto& child : moduleTree)
        if (startsWith (child, id) && child[id].toString() == key)
            return valueOf (child);

    return std::nullopt;
}
} // namespace kandrel::reference
