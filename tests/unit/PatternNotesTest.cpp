#include "engine/Transposition.h"
#include "plugin/ParameterIds.h"
#include "support/ModuleTrees.h"
#include "support/ProcessorHarness.h"

#include <cmath>
#include <limits>
#include <map>

using namespace kandrel::test;

namespace
{
/** The rule stepped through as written: the sum, truncated, moved an octave at a time. */
int foldedByHand (int played, int shift)
{
    auto note = played + shift;

    while (note > 127)
        note -= 12;

    while (note < 0)
        note += 12;

    return note;
}

/** One detailed rhythm of the given beats, each a step of a one-bar, four-step rhythm. */
struct BeatSettings
{
    double semitone = 0.0;
    double octave = 0.0;
    double length = 0.5;
    bool sustain = false;
};

juce::ValueTree melodicModule (const std::vector<BeatSettings>& beats)
{
    ModuleEntries entries { { "moduleTurnedOn0", 1.0 },
                            { "numberOfBeats0", (double) beats.size() },
                            { "numberOfBars0", 1.0 },
                            { "selectionOfBeats0", (double) beats.size() } };

    for (size_t i = 0; i < beats.size(); ++i)
    {
        const auto suffix = "0B" + juce::String ((int) i + 1);
        entries.push_back ({ "BeatOnOffR" + suffix, 1.0 });
        entries.push_back ({ "VelocityR" + suffix, 1.0 });
        entries.push_back ({ "noteLengthR" + suffix, beats[i].length });
        entries.push_back ({ "SemitoneR" + suffix, beats[i].semitone });
        entries.push_back ({ "OctaveR" + suffix, beats[i].octave });
        entries.push_back ({ "SustainR" + suffix, beats[i].sustain ? 1.0 : 0.0 });
    }

    return makeModuleTree ("detailedModule", entries, 0);
}

struct MelodicHarness : ProcessorHarness
{
    explicit MelodicHarness (const std::vector<BeatSettings>& beats, double rate = 48000.0, int maxBlock = 512)
        : ProcessorHarness (rate, maxBlock)
    {
        restoreWithModule (processor, 0, melodicModule (beats));
        setParameter (ParameterIds::moduleOnOff (0), 1.0f);
        run(); // carries out the all-notes-off owed since prepareToPlay
    }
};

/** Every note-on is ended by a later note-off of the same note and channel, and no note is
    struck again while it sounds. */
void expectNotesPairUp (const std::vector<Event>& events)
{
    std::map<int, int> sounding;

    for (const auto& e : events)
    {
        const auto status = e.bytes[0] & 0xf0;
        const auto key = (e.bytes[0] & 0x0f) * 128 + e.bytes[1];

        if (status == 0x90 && e.bytes[2] > 0)
        {
            EXPECT_EQ (sounding[key], 0) << "struck again while sounding: " << e;
            ++sounding[key];
        }
        else if (status == 0x80 || status == 0x90)
        {
            EXPECT_EQ (sounding[key], 1) << "a note-off for a note not sounding: " << e;
            sounding[key] = 0;
        }
    }

    for (const auto& [key, count] : sounding)
        EXPECT_EQ (count, 0) << "note " << key % 128 << " never ended";
}

std::vector<int> noteNumbersOf (const std::vector<Event>& events)
{
    std::vector<int> notes;

    for (const auto& e : events)
        notes.push_back (e.bytes[1]);

    return notes;
}
} // namespace

TEST (Transposition, MovesThePlayedNoteAndFoldsByOctavesIntoRange)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    struct Case
    {
        int played;
        float octave, semitone;
        int expected;
    };

    for (const auto& c : { Case { 60, 0.0f, 0.0f, 60 },
                           Case { 60, 0.0f, 4.0f, 64 },
                           Case { 60, 1.0f, 0.0f, 72 },
                           Case { 60, -1.0f, -5.0f, 43 },
                           Case { 120, 2.0f, 0.0f, 120 }, // 144 folds back two octaves
                           Case { 127, 0.0f, 1.0f, 116 },
                           Case { 0, 0.0f, -1.0f, 11 },
                           Case { 10, -3.0f, 0.0f, 10 },
                           Case { 60, 0.0f, 0.7f, 60 }, // truncated toward zero
                           Case { 60, 0.0f, -0.5f, 59 },
                           Case { 0, 0.0f, -0.5f, 0 },
                           Case { 60, 0.5f, 0.0f, 66 },
                           Case { 60, nan, 0.0f, 60 },
                           Case { 60, 0.0f, infinity, 60 },
                           Case { 60, 0.0f, -infinity, 60 },
                           Case { 60, 0.0f, 1.0e9f, 60 },
                           Case { 60, -1.0e8f, 0.0f, 60 }, // octave x 12 is past 10^9
                           Case { 60, 0.0f, 999999000.0f, 124 } }) // the last: a float sum of 999,999,040
    {
        EXPECT_EQ (Transposition::apply (c.played, c.octave * 12.0f, c.semitone), c.expected)
            << c.played << " moved by octave " << c.octave << ", semitone " << c.semitone;
    }

    for (int played = 0; played < 128; ++played)
        for (int shift = -300; shift <= 300; ++shift)
            ASSERT_EQ (Transposition::apply (played, 0.0f, (float) shift), foldedByHand (played, shift)) << played << " + " << shift;
}

TEST (Transposition, BeatsPlayTheirIntervalsAboveThePlayedNote)
{
    MelodicHarness h ({ {}, { 4.0 }, { 7.0 }, { 0.0, 1.0 } });
    const auto out = h.play (400, { noteOn (1000, 60, 100), noteOff (190000, 60) });

    // Four steps a bar of 96,000 samples: two bars of the pattern, then the key is up.
    EXPECT_EQ (noteNumbersOf (onlyStatus (out, 0x90)), (std::vector<int> { 60, 64, 67, 72, 60, 64, 67, 72 }));
    expectNotesPairUp (out);
}

TEST (Transposition, NoteOffsMatchTheirNoteOnsAtEveryPitch)
{
    const std::vector<BeatSettings> beats { {}, { 0.0, 2.0 }, { -13.0 }, { 5.0, -1.0, 0.9 } };

    struct Case
    {
        int played;
        std::vector<int> expected;
    };

    for (const auto& c : { Case { 60, { 60, 84, 47, 53 } },
                           Case { 120, { 120, 120, 107, 113 } },
                           Case { 127, { 127, 127, 114, 120 } },
                           Case { 5, { 5, 29, 4, 10 } },
                           Case { 0, { 0, 24, 11, 5 } } })
    {
        MelodicHarness h (beats);
        const auto out = h.play (200, { noteOn (700, c.played, 90), noteOff (95000, c.played) });

        EXPECT_EQ (noteNumbersOf (onlyStatus (out, 0x90)), c.expected) << "played " << c.played;
        expectNotesPairUp (out);
    }
}

TEST (Transposition, AHeldNoteEndsWhenTheNextBeatStartsAnotherPitch)
{
    // The first beat is held until the next note: a third above it, so the held note-off
    // of 60 goes out at the note-on of 64 (ahead of it) rather than being swallowed as a
    // repeat of the same pitch.
    MelodicHarness h ({ { 0.0, 0.0, 0.5, true }, { 4.0 } }, 48000.0, 512);
    const auto out = h.play (200, { noteOn (0, 60, 127), noteOff (90000, 60) });

    ASSERT_GE (out.size(), 4u);
    EXPECT_EQ (out[0], noteOn (0, 60, 127));
    EXPECT_EQ (out[1], noteOff (48000, 60));
    EXPECT_EQ (out[2], noteOn (48000, 64, 127));
    expectNotesPairUp (out);
}

TEST (Transposition, ARepeatedHeldPitchStillRunsOnWithoutANoteOff)
{
    // Two held beats of one pitch: the second continues the first, as it always has.
    MelodicHarness h ({ { 0.0, 1.0, 0.5, true }, { 12.0, 0.0, 0.5, true } }, 48000.0, 512);
    const auto out = h.play (10, { noteOn (0, 60, 127) });

    EXPECT_EQ (out, (std::vector<Event> { noteOn (0, 72, 127) }));
    const auto second = h.play (90);
    ASSERT_FALSE (second.empty());
    EXPECT_EQ (second.front(), noteOn (48000, 72, 127));
    EXPECT_TRUE (onlyStatus (second, 0x80).empty());
}

TEST (NoteOrder, AtOneSampleAnEndingNoteGoesBeforeAStartAndAZeroLengthNoteStartsFirst)
{
    // Two steps a bar of 96,000 samples; the key is held through the first bar.
    struct Case
    {
        const char* name;
        std::vector<BeatSettings> beats;
        std::vector<Event> expected;
    };

    for (const auto& c : {
             Case { "a pitch that repeats ends before it starts again",
                    { { 0.0, 0.0, 1.0 }, {} },
                    { noteOn (0, 60, 127), noteOff (48000, 60), noteOn (48000, 60, 127), noteOff (72000, 60) } },
             Case { "the same for a pitch that a transposition repeats",
                    { { 12.0, 0.0, 1.0 }, { 0.0, 1.0 } },
                    { noteOn (0, 72, 127), noteOff (48000, 72), noteOn (48000, 72, 127), noteOff (72000, 72) } },
             Case { "a zero-length note starts before it ends",
                    { { 0.0, 0.0, 0.0 }, {} },
                    { noteOn (0, 60, 127), noteOff (0, 60), noteOn (48000, 60, 127), noteOff (72000, 60) } },
             Case { "a zero-length note where a note of its pitch ends",
                    { { 0.0, 0.0, 1.0 }, { 0.0, 0.0, 0.0 } },
                    { noteOn (0, 60, 127), noteOff (48000, 60), noteOn (48000, 60, 127), noteOff (48000, 60) } },
             Case { "another pitch starting where a note ends",
                    { { 0.0, 0.0, 1.0 }, { 3.0 } },
                    { noteOn (0, 60, 127), noteOff (48000, 60), noteOn (48000, 63, 127), noteOff (72000, 63) } },
         })
    {
        MelodicHarness h (c.beats);
        EXPECT_EQ (h.play (180, { noteOn (0, 60, 127), noteOff (90000, 60) }), c.expected) << c.name;
    }
}
