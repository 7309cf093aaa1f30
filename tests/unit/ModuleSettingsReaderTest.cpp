#include "modulefiles/ModuleSettingsReader.h"
#include "modulefiles/ModuleFileKeys.h"
#include "support/ModuleTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using kandrel::test::makeModuleTree;
using Kind = ModuleSettings::Kind;

// How a module's tree becomes the settings the engine plays: every key of both kinds of
// file, the file type's odd forms, and what is reported as left unread.

namespace
{
ModuleSettingsReader::Reading readXml (const char* xml)
{
    return ModuleSettingsReader::read (juce::ValueTree::fromXml (xml));
}

/** One field of the settings, by name, for the tables. */
struct Field
{
    const char* key;
    std::function<float (const ModuleSettings&)> get;
};
} // namespace

TEST (ModuleSettingsReader, EveryDetailedKeySetsItsField)
{
    using B = ModuleSettings::Beat;
    const auto beat = [] (int r, int b, float B::*field)
    { return [=] (const ModuleSettings& s)
      { return s.rhythms[(size_t) r].beats[(size_t) b - 1].*field; }; };
    const auto rhythm = [] (int r, float ModuleSettings::Rhythm::*field)
    { return [=] (const ModuleSettings& s)
      { return s.rhythms[(size_t) r].*field; }; };

    const Field fields[] = {
        { "barOffset", [] (const ModuleSettings& s)
          { return s.barOffset; } },
        { "moduleTurnedOn3", rhythm (3, &ModuleSettings::Rhythm::on) },
        { "numberOfBeats31", rhythm (31, &ModuleSettings::Rhythm::numberOfBeats) },
        { "numberOfBars0", rhythm (0, &ModuleSettings::Rhythm::numberOfBars) },
        { "selectionOfBeats7", rhythm (7, &ModuleSettings::Rhythm::selectionOfBeats) },
        { "BeatOnOffR3B12", beat (3, 12, &B::on) },
        { "VelocityR0B1", beat (0, 1, &B::velocity) },
        { "noteLengthR31B32", beat (31, 32, &B::noteLength) },
        { "SemitoneR5B2", beat (5, 2, &B::semitone) },
        { "OctaveR9B30", beat (9, 30, &B::octave) },
        { "SustainR2B7", beat (2, 7, &B::sustain) },
    };

    for (const auto& field : fields)
    {
        // Every other field stays 0, as does this one while its key is missing.
        const auto missing = ModuleSettingsReader::read (makeModuleTree ("detailedModule", {}, 0));
        EXPECT_EQ (field.get (missing.settings), 0.0f) << field.key;

        const auto reading = ModuleSettingsReader::read (makeModuleTree ("detailedModule", { { field.key, -2.5 }, { field.key, 9.0 } }, 0));
        EXPECT_EQ (reading.settings.kind, Kind::detailed);
        EXPECT_EQ (field.get (reading.settings), -2.5f) << field.key << ": the first entry of a key wins";
        EXPECT_TRUE (reading.ignored.empty()) << field.key;

        for (const auto& other : fields)
            EXPECT_TRUE (&other == &field || other.get (reading.settings) == 0.0f) << field.key << " set " << other.key;
    }
}

TEST (ModuleSettingsReader, AGridFileSetsRhythmsZeroToFourAndFixesTheRest)
{
    const auto reading = ModuleSettingsReader::read (makeModuleTree ("gridModule",
                                                                     { { "RhythmOnOff4", 1.0 },
                                                                       { "selectedNumberOfBeats4", 6.0 },
                                                                       { "beatOnOff4B2", 1.0 },
                                                                       { "velocityR4B2", 0.25 },
                                                                       { "RhythmOnOff5", 1.0 },
                                                                       { "selectedNumberOfBeats5", 4.0 },
                                                                       { "beatOnOff5B1", 1.0 },
                                                                       { "barOffset", 3.0 },
                                                                       { "noteLengthR4B2", 2.0 },
                                                                       { "SemitoneR4B2", 5.0 } },
                                                                     1));
    const auto& s = reading.settings;

    EXPECT_EQ (s.kind, Kind::grid);
    EXPECT_EQ (s.barOffset, 1.0f) << "a grid's bar offset is fixed";

    for (int r = 0; r < 32; ++r)
    {
        const auto& rhythm = s.rhythms[(size_t) r];
        const auto isGridRhythm = r <= 4;
        EXPECT_EQ (rhythm.on, r == 4 ? 1.0f : 0.0f) << r;
        EXPECT_EQ (rhythm.numberOfBeats, r == 4 ? 6.0f : 0.0f) << r;
        EXPECT_EQ (rhythm.selectionOfBeats, rhythm.numberOfBeats) << r;
        EXPECT_EQ (rhythm.numberOfBars, isGridRhythm ? 1.0f : 0.0f) << r;

        for (int b = 1; b <= 32; ++b)
        {
            const auto& beat = rhythm.beats[(size_t) b - 1];
            const auto isSetBeat = r == 4 && b == 2;
            EXPECT_EQ (beat.on, isSetBeat ? 1.0f : 0.0f) << r << " " << b;
            EXPECT_EQ (beat.velocity, isSetBeat ? 0.25f : 0.0f) << r << " " << b;
            EXPECT_FLOAT_EQ (beat.noteLength, isGridRhythm ? 0.999f : 0.0f) << r << " " << b;
            EXPECT_EQ (beat.sustain, isGridRhythm ? 1.0f : 0.0f) << r << " " << b;
            EXPECT_EQ (beat.semitone, 0.0f) << r << " " << b;
            EXPECT_EQ (beat.octave, 0.0f) << r << " " << b;
        }
    }

    // The detailed keys and those of rhythm 5 are left unread, rhythm 5's named as such.
    struct Expected
    {
        const char* key;
        float value;
        int pastLastGridRhythm;
    };

    const Expected expected[] = { { "RhythmOnOff5", 1.0f, 5 }, { "SemitoneR4B2", 5.0f, -1 }, { "barOffset", 3.0f, -1 }, { "beatOnOff5B1", 1.0f, 5 }, { "noteLengthR4B2", 2.0f, -1 }, { "selectedNumberOfBeats5", 4.0f, 5 } };
    ASSERT_EQ (reading.ignored.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (reading.ignored[i].key, expected[i].key) << i;
        EXPECT_EQ (reading.ignored[i].value, expected[i].value) << i;
        EXPECT_EQ (reading.ignored[i].pastLastGridRhythm, expected[i].pastLastGridRhythm) << i;
    }
}

TEST (ModuleSettingsReader, TheFileTypeComesFromASettingOrTheLastChildAsAWholeNumber)
{
    struct Case
    {
        const char* name;
        const char* xml;
        float fileType;
        bool fromSetting;
        Kind kind;
    };

    const Case cases[] = {
        { "detailed child", R"(<m><fileType fileType="0"/></m>)", 0.0f, false, Kind::detailed },
        { "grid child", R"(<m><fileType fileType="1"/></m>)", 1.0f, false, Kind::grid },
        { "the last child wins", R"(<m><fileType fileType="1"/><fileType fileType="0"/></m>)", 0.0f, false, Kind::detailed },
        { "a child's fraction is cut", R"(<m><fileType fileType="0.7"/></m>)", 0.0f, false, Kind::detailed },
        { "a child's text reads 0", R"(<m><fileType fileType="nan"/></m>)", 0.0f, false, Kind::detailed },
        { "minus one", R"(<m><fileType fileType="-1"/></m>)", -1.0f, false, Kind::none },
        { "two", R"(<m><fileType fileType="2"/></m>)", 2.0f, false, Kind::none },
        { "a child without the value", R"(<m><fileType/></m>)", -1.0f, false, Kind::none },
        { "no child", R"(<emptyTree0/>)", -1.0f, false, Kind::none },
        { "the setting wins", R"(<m><PARAM id="fileType" value="1"/><fileType fileType="0"/></m>)", 1.0f, true, Kind::grid },
        { "the first setting wins", R"(<m><PARAM id="fileType" value="0"/><PARAM id="fileType" value="1"/></m>)", 0.0f, true, Kind::detailed },
        { "a setting's fraction is kept", R"(<m><PARAM id="fileType" value="0.7"/><fileType fileType="0"/></m>)", 0.7f, true, Kind::none },
        { "minus zero", R"(<m><PARAM id="fileType" value="-0"/></m>)", 0.0f, true, Kind::detailed },
    };

    for (const auto& c : cases)
    {
        const auto reading = readXml (c.xml);
        EXPECT_EQ (reading.fileType, c.fileType) << c.name;
        EXPECT_EQ (reading.fileTypeFromSetting, c.fromSetting) << c.name;
        EXPECT_EQ (reading.settings.kind, c.kind) << c.name;
        EXPECT_TRUE (reading.ignored.empty()) << c.name << ": a \"fileType\" setting counts as read";
    }

    const auto invalid = ModuleSettingsReader::read (juce::ValueTree());
    EXPECT_EQ (invalid.settings.kind, Kind::none);
    EXPECT_EQ (invalid.fileType, ModuleSettingsReader::noFileType);
}

TEST (ModuleSettingsReader, ATreeOfNoKnownKindReadsNothing)
{
    const auto reading = readXml (R"(<m><PARAM id="moduleTurnedOn0" value="1"/><PARAM id="barOffset" value="2"/><fileType fileType="2"/></m>)");
    EXPECT_EQ (reading.settings.kind, Kind::none);
    EXPECT_EQ (reading.settings.barOffset, 0.0f);
    EXPECT_EQ (reading.settings.rhythms[0].on, 0.0f);
    ASSERT_EQ (reading.ignored.size(), 2u);
    EXPECT_EQ (reading.ignored[0].key, "barOffset");
    EXPECT_EQ (reading.ignored[1].key, "moduleTurnedOn0");
}

TEST (ModuleSettingsReader, SettingsAreChildrenWhoseFirstPropertyIsTheirName)
{
    const auto tree = juce::ValueTree::fromXml (R"(<m>
        <PARAM id="k" value="0.25"/>
        <PARAM value="9" id="reversed"/>
        <other id="amount" amount="3"/>
        <PARAM id="onlyId"/>
        <PARAM id="k" value="0.75"/>
        <PARAM id="text" value="abc"/>
        <PARAM id="barOffset" value="1.5" extra="7"/>
        <group><PARAM id="nested" value="1"/></group>
        <fileType fileType="0"/>
    </m>)");

    const auto reading = ModuleSettingsReader::read (tree);
    EXPECT_EQ (reading.settings.kind, Kind::detailed);
    EXPECT_EQ (reading.settings.barOffset, 1.5f) << "the value is the second property, whatever its name";

    struct Expected
    {
        const char* key;
        std::optional<float> value;
    };

    const Expected expected[] = { { "k", 0.25f }, { "reversed", std::nullopt }, { "amount", 3.0f }, { "onlyId", 0.0f }, { "text", 0.0f }, { "nested", std::nullopt }, { "barOffset", 1.5f } };

    for (const auto& e : expected)
        EXPECT_EQ (ModuleSettingsReader::findSetting (tree, e.key), e.value) << e.key;

    juce::StringArray ignored;

    for (const auto& entry : reading.ignored)
    {
        ignored.add (entry.key + "=" + juce::String (entry.value));
        EXPECT_EQ (entry.pastLastGridRhythm, -1) << entry.key;
    }

    EXPECT_EQ (ignored.joinIntoString (","), "amount=3,k=0.25,onlyId=0,text=0");
}

TEST (ModuleSettingsReader, ValuesAreKeptAsTheFileGivesThem)
{
    const auto reading = readXml (R"(<m><PARAM id="numberOfBars0" value="1e39"/><PARAM id="VelocityR0B1" value="-0.5"/><PARAM id="OctaveR0B1" value="1e-3"/><fileType fileType="0"/></m>)");
    const auto& rhythm = reading.settings.rhythms[0];
    EXPECT_TRUE (std::isinf (rhythm.numberOfBars));
    EXPECT_EQ (rhythm.beats[0].velocity, -0.5f);
    EXPECT_EQ (rhythm.beats[0].octave, 1e-3f);
}

TEST (ModuleFileKeys, GridKeysNameTheirRhythm)
{
    const std::pair<const char*, int> cases[] = {
        { "RhythmOnOff7", 7 },
        { "selectedNumberOfBeats5", 5 },
        { "beatOnOff7B3", 7 },
        { "velocityR12B32", 12 },
        { "RhythmOnOff02", 2 },
        { "beatOnOff2B99", 2 },
        { "beatOnOff7", -1 }, // a beat key without its beat
        { "velocityR12B", -1 },
        { "RhythmOnOff7B1", -1 }, // a rhythm key with a beat
        { "beatOnOffX", -1 },
        { "RhythmOnOff", -1 },
        { "moduleTurnedOn7", -1 },
        { "numberOfBeats5", -1 },
    };

    for (const auto& [key, rhythm] : cases)
        EXPECT_EQ (ModuleFileKeys::gridRhythmOf (key), rhythm) << key;

    EXPECT_EQ (ModuleFileKeys::beatKey (ModuleFileKeys::detailed.velocity, 3, 12), "VelocityR3B12");
    EXPECT_EQ (ModuleFileKeys::rhythmKey (ModuleFileKeys::grid.numberOfBeats, 4), "selectedNumberOfBeats4");
}
