/*
 * Checks how a map of named float settings becomes a rhythm's playable state. replaceModuleState
 * picks a layout by the map's fileType, 0 for detailed and 1 for grid, and stores the values in
 * the atomics of the rhythm and its beats; prepareMessages then turns a beat's fields into its
 * note-on and note-off templates. The map is also an output, since a detailed read adds the keys
 * it did not find. Keys carry the rhythm's index and a beat number counted from 1, while the beats
 * vector counts from 0.
 */
#include "engine/RhythmModule.h"

#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using EngineTest::Settings;

namespace
{
// Fills the fields with one recognisable value before a map is applied. The tests use 0.25, which
// is neither 0 nor 1, so a field left alone can be told from one that was cleared or switched on.
void setEverything (RhythmModule& rhythm, float value)
{
    for (auto& beat : rhythm.beats)
        for (auto* field : { &beat->beatOnOff, &beat->velocity, &beat->noteLength, &beat->semitone, &beat->octave, &beat->sustain })
            field->store (value);

    for (auto* field : { &rhythm.rhythmStartInBars, &rhythm.rhythmOnOff, &rhythm.numberOfBeats, &rhythm.numberOfBars, &rhythm.selectionOfBeats, &rhythm.fileType })
        field->store (value);
}
} // namespace

TEST (RhythmModule, ConstructionGivesThirtyTwoNumberedBeats)
{
    RhythmModule rhythm (7);
    ASSERT_EQ (rhythm.beats.size(), 32u);

    for (int k = 0; k < 32; ++k)
    {
        EXPECT_EQ (rhythm.beats[(size_t) k]->rhythmIndex, 7);
        EXPECT_EQ (rhythm.beats[(size_t) k]->beatNumber, k + 1);
    }

    // The raw bytes of a new beat's template: note-on for channel 1, note 72, full velocity,
    // present before any settings are applied.
    const auto* on = rhythm.beats[0]->noteOnMessage.getRawData();
    EXPECT_EQ (on[0], 0x90);
    EXPECT_EQ (on[1], 72);
    EXPECT_EQ (on[2], 127);
}

TEST (RhythmModule, MapWithOnlyTheFileTypeClearsEverythingAndRecordsEveryKey)
{
    RhythmModule rhythm (3);
    setEverything (rhythm, 0.25f);

    // This must be a named, modifiable map, because the call writes the missing keys into it with
    // the value 0 and the test then counts them.
    Settings settings { { "fileType", 0.0f } };
    rhythm.replaceModuleState (settings);

    EXPECT_EQ (rhythm.rhythmOnOff.load(), 0.0f);
    EXPECT_EQ (rhythm.numberOfBeats.load(), 0.0f);
    EXPECT_EQ (rhythm.selectionOfBeats.load(), 0.0f);
    EXPECT_EQ (rhythm.beats[11]->velocity.load(), 0.0f);
    EXPECT_EQ (rhythm.beats[31]->sustain.load(), 0.0f);
    EXPECT_EQ (rhythm.rhythmStartInBars.load(), 0.25f) << "a detailed map leaves the start to the stepping code";

    // fileType, six keys for each of the 32 beats and four rhythm keys.
    EXPECT_EQ (settings.size(), 1u + 32u * 6u + 4u);

    for (const auto* key : { "BeatOnOffR3B12", "VelocityR3B12", "noteLengthR3B12", "SemitoneR3B12", "OctaveR3B12", "SustainR3B12", "moduleTurnedOn3", "numberOfBeats3", "numberOfBars3", "selectionOfBeats3" })
    {
        ASSERT_EQ (settings.count (key), 1u) << key;
        EXPECT_EQ (settings[key], 0.0f) << key;
    }
}

TEST (RhythmModule, MapWithoutFileTypeIsReadAsADetailedMap)
{
    RhythmModule rhythm (0);
    Settings settings { { "moduleTurnedOn0", 1.0f }, { "numberOfBeats0", 4.0f }, { "BeatOnOffR0B2", 1.0f } };
    rhythm.replaceModuleState (settings);

    EXPECT_EQ (settings.count ("fileType"), 1u);
    EXPECT_EQ (settings["fileType"], 0.0f);
    EXPECT_EQ (rhythm.rhythmOnOff.load(), 1.0f);
    EXPECT_EQ (rhythm.numberOfBeats.load(), 4.0f);
    EXPECT_EQ (rhythm.beats[1]->beatOnOff.load(), 1.0f);
    EXPECT_EQ (rhythm.fileType.load(), 0.0f);
}

TEST (RhythmModule, DetailedBeatGivesItsTemplateNoteAndVelocity)
{
    RhythmModule rhythm (0);
    Settings settings { { "fileType", 0.0f }, { "BeatOnOffR0B1", 1.0f }, { "VelocityR0B1", 0.5f }, { "noteLengthR0B1", 0.5f }, { "SemitoneR0B1", 2.0f }, { "OctaveR0B1", -1.0f }, { "moduleTurnedOn0", 1.0f }, { "numberOfBeats0", 4.0f }, { "numberOfBars0", 1.0f }, { "selectionOfBeats0", 4.0f } };
    rhythm.replaceModuleState (settings);

    auto& beat = *rhythm.beats[0];
    beat.prepareMessages();
    // Octave 0 and semitone 0 give note 72, so one octave down and two semitones up is 72 - 12 + 2
    // = 62. Velocity 0.5 is 63.5 of 127, which rounds to 64.
    EXPECT_EQ (beat.noteOnMessage.getNoteNumber(), 62);
    EXPECT_EQ (beat.noteOffMessage.getNoteNumber(), 62);
    EXPECT_EQ (beat.noteOnMessage.getVelocity(), 64);
    EXPECT_EQ (beat.noteLength.load(), 0.5f);
    EXPECT_EQ (rhythm.getPlayedLengthInBars(), 1.0f);
}

TEST (RhythmModule, GridMapSetsBeatsEverywhereButRhythmFieldsOnlyUpToRhythmFour)
{
    // Makes a fresh map for each module, since replaceModuleState may change the one it is given.
    // It holds the same settings for rhythms 2 and 5, so the results can differ only by the
    // rhythm's index.
    auto grid = []
    {
        return Settings { { "fileType", 1.0f }, { "beatOnOff2B3", 1.0f }, { "velocityR2B3", 1.0f }, { "RhythmOnOff2", 1.0f }, { "selectedNumberOfBeats2", 8.0f }, { "beatOnOff5B3", 1.0f }, { "RhythmOnOff5", 1.0f }, { "selectedNumberOfBeats5", 8.0f } };
    };

    RhythmModule two (2);
    // A start other than 0 makes the reset visible: a grid map sets it back to 0, unlike a
    // detailed one.
    two.rhythmStartInBars.store (3.0f);
    auto settings = grid();
    two.replaceModuleState (settings);

    // The one key selectedNumberOfBeats2 fills both the beat count and the selection. The single
    // bar has no key in the map.
    EXPECT_EQ (two.numberOfBeats.load(), 8.0f);
    EXPECT_EQ (two.selectionOfBeats.load(), 8.0f);
    EXPECT_EQ (two.numberOfBars.load(), 1.0f);
    EXPECT_EQ (two.rhythmOnOff.load(), 1.0f);
    EXPECT_EQ (two.fileType.load(), 1.0f);
    EXPECT_EQ (two.rhythmStartInBars.load(), 0.0f);

    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ (two.beats[(size_t) k - 1]->beatOnOff.load(), k == 3 ? 1.0f : 0.0f) << k;

    auto& third = *two.beats[2];
    third.prepareMessages();
    EXPECT_EQ (third.noteOnMessage.getVelocity(), 127);
    EXPECT_EQ (third.noteOnMessage.getNoteNumber(), 72);
    // Note length and sustain are not in the map either; the grid layout supplies 0.999 and 1 for
    // a beat that is on.
    EXPECT_FLOAT_EQ (third.noteLength.load(), 0.999f);
    EXPECT_EQ (third.sustain.load(), 1.0f);

    RhythmModule five (5);
    setEverything (five, 0.25f);
    settings = grid();
    five.replaceModuleState (settings);

    // Rhythm 5 takes its beats from the map, and beat 4, which has no key, is cleared from 0.25 to
    // 0. Its rhythm fields and start keep 0.25 even though the map has keys for them.
    EXPECT_EQ (five.beats[2]->beatOnOff.load(), 1.0f);
    EXPECT_EQ (five.beats[2]->sustain.load(), 1.0f);
    EXPECT_EQ (five.beats[3]->beatOnOff.load(), 0.0f);
    EXPECT_EQ (five.rhythmOnOff.load(), 0.25f);
    EXPECT_EQ (five.numberOfBeats.load(), 0.25f);
    EXPECT_EQ (five.fileType.load(), 0.25f);
    EXPECT_EQ (five.rhythmStartInBars.load(), 0.25f);
}

TEST (RhythmModule, UnknownFileTypeChangesNothing)
{
    // The type must match exactly: 0.5 is not cut down to 0, and NaN compares equal to nothing.
    // The map below holds keys of both layouts, so applying either would show.
    for (auto type : { 2.0f, 0.5f, std::nanf ("") })
    {
        RhythmModule rhythm (1);
        setEverything (rhythm, 0.25f);
        Settings settings { { "fileType", type }, { "moduleTurnedOn1", 1.0f }, { "BeatOnOffR1B1", 1.0f }, { "RhythmOnOff1", 1.0f } };
        rhythm.replaceModuleState (settings);

        EXPECT_EQ (rhythm.rhythmOnOff.load(), 0.25f) << type;
        EXPECT_EQ (rhythm.fileType.load(), 0.25f) << type;
        EXPECT_EQ (rhythm.beats[0]->beatOnOff.load(), 0.25f) << type;
        EXPECT_EQ (rhythm.beats[0]->sustain.load(), 0.25f) << type;
    }
}

TEST (Beat, TemplateNoteAndVelocityFollowTheSettings)
{
    struct Case
    {
        float octave, semitone, velocity;
        int note, velocityByte;
    };

    // The note is 72 + 12 * octave + semitone, with the fraction dropped from the sum: -0.5 gives
    // 71.5 and so 71, not 72. Velocity is limited to 0 to 1 and scaled by 127 with rounding, so
    // 0.25 is 31.75 and becomes 32. A NaN semitone gives note 0.
    for (const auto& c : { Case { 0.0f, 0.0f, 1.5f, 72, 127 },
                           Case { 6.0f, 0.0f, 1.0f, 16, 127 }, // 144, low 7 bits
                           Case { 0.0f, 0.7f, 1.0f, 72, 127 },
                           Case { 0.0f, -0.5f, 1.0f, 71, 127 },
                           Case { -7.0f, 0.0f, 0.5f, 116, 64 }, // -12 wraps to 116
                           Case { 0.0f, 0.0f, -0.2f, 72, 0 },
                           Case { 0.0f, std::nanf (""), 0.25f, 0, 32 } })
    {
        Beat beat (0, 1);
        beat.octave.store (c.octave);
        beat.semitone.store (c.semitone);
        beat.velocity.store (c.velocity);
        // Must follow the stores, as it builds both templates from the values the beat holds at
        // that moment.
        beat.prepareMessages();

        EXPECT_EQ (beat.noteOnMessage.getNoteNumber(), c.note) << c.octave << " " << c.semitone;
        EXPECT_EQ (beat.noteOffMessage.getNoteNumber(), c.note) << c.octave << " " << c.semitone;
        EXPECT_EQ (beat.noteOnMessage.getVelocity(), c.velocityByte) << c.velocity;
        EXPECT_EQ (beat.noteOnMessage.getChannel(), 1);
    }
}
