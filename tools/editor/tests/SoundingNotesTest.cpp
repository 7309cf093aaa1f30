// The notes the strip draws (ModuleInspection::notes) against what the plug-in's engine
// sends for one held key: every note-on where a note starts, and a note-off where it ends,
// unless a held note is taken over by a note of its own pitch, which the engine sends
// without ending the first.

#include "audition/AuditionEngine.h"
#include "authoring/ModuleInspection.h"
#include "modulefiles/ModuleFile.h"
#include "notation/PatternNotation.h"
#include "patterneditor/PatternDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double bpm = 120.0;
constexpr double samplesPerBar = 4.0 * 60.0 / bpm * sampleRate;
constexpr int pitch = 60;
constexpr int cyclesPlayed = 3;

struct Event
{
    juce::int64 sample;
    bool on;
    int note, velocity;
};

std::ostream& operator<< (std::ostream& os, const Event& e)
{
    return os << "{" << e.sample << (e.on ? " on " : " off ") << e.note << " " << e.velocity << "}";
}

/** Each pitch's note-ons, then its note-offs, by sample: the order both lists are compared in. */
void sortForComparing (std::vector<Event>& events)
{
    std::sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
               { return std::make_tuple (a.note, a.on, a.sample) < std::make_tuple (b.note, b.on, b.sample); });
}

/** The engine's notes and note-offs for a key held from bar 0, over some cycles. */
std::vector<Event> play (const ModuleSettings& settings, juce::int64 limit)
{
    AuditionEngine engine;
    engine.prepare (sampleRate, blockSize);
    engine.setSettings (settings);
    engine.setNote (pitch, 127); // the full velocity leaves each beat's velocity byte as it is
    engine.setTempo (bpm);
    engine.start();

    std::vector<Event> events;
    juce::MidiBuffer midi;

    for (juce::int64 done = 0; done < limit; done += blockSize)
    {
        engine.renderBlock (midi, blockSize);

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            const auto sample = done + metadata.samplePosition;

            if (sample < limit && (message.isNoteOn() || message.isNoteOff()))
                events.push_back ({ sample, message.isNoteOn(), message.getNoteNumber(), message.isNoteOn() ? message.getVelocity() : 0 });
        }
    }

    sortForComparing (events);
    return events;
}

/** What the strip's notes say the engine sends over the same cycles. */
std::vector<Event> expectedFrom (const ModuleInspection& inspection, juce::int64 limit)
{
    const auto cycle = (double) inspection.cycleBars;
    const auto sampleOf = [] (double bars)
    { return (juce::int64) std::llround (bars * samplesPerBar); };
    std::vector<Event> events;

    for (int c = 0; c < cyclesPlayed; ++c)
    {
        const auto count = inspection.notes.size();

        for (size_t i = 0; i < count; ++i)
        {
            const auto& note = inspection.notes[i];
            const auto start = sampleOf (note.startInBars + c * cycle);
            const auto end = sampleOf (note.endInBars + c * cycle);

            if (start < limit)
                events.push_back ({ start, true, pitch + note.interval, note.velocity });

            // A held note ends with a later note (in this cycle or the next); one of its own
            // pitch takes it over.
            const ModuleInspection::Note* next = nullptr;

            for (size_t k = 1; k <= count && next == nullptr; ++k)
                if (const auto& n = inspection.notes[(i + k) % count]; std::abs (std::remainder ((double) n.startInBars - note.endInBars, cycle)) < 1.0e-5)
                    next = &n;

            const auto takenOver = note.held && next != nullptr && next->interval == note.interval;

            if (end < limit && ! takenOver)
                events.push_back ({ end, false, pitch + note.interval, 0 });
        }
    }

    sortForComparing (events);
    return events;
}

/** The strip's notes for the settings, compared with the engine's output to within a
    sample, the rounding of a position to the block's samples. */
void expectTheStripToMatchTheEngine (const ModuleSettingsReader::Reading& reading, const juce::String& name)
{
    const auto inspection = ModuleInspection::analyse (reading, juce::File (name));
    ASSERT_FALSE (inspection.notes.empty()) << name;

    // Events just short of the last cycle's end, so that none of those compared lies on
    // the limit itself.
    const auto limit = (juce::int64) std::floor (cyclesPlayed * inspection.cycleBars * samplesPerBar) - 2;
    const auto played = play (reading.settings, limit);
    const auto expected = expectedFrom (inspection, limit);

    ASSERT_EQ (played.size(), expected.size()) << name << ": " << ::testing::PrintToString (played) << "\nexpected " << ::testing::PrintToString (expected);

    for (size_t i = 0; i < played.size(); ++i)
    {
        const auto& p = played[i];
        const auto& e = expected[i];
        EXPECT_TRUE (p.on == e.on && p.note == e.note && p.velocity == e.velocity && std::abs (p.sample - e.sample) <= 1)
            << name << ": played " << p << ", the strip says " << e;
    }
}

ModuleSettingsReader::Reading readNotation (const char* text)
{
    ModulePattern pattern;
    const auto parsed = PatternNotation::parse (text, pattern);
    EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
    PatternDocument document;
    document.adopt (pattern);
    return document.readAsPlugin();
}

struct Fixture
{
    const char* name;
    const char* notation;
};

void PrintTo (const Fixture& f, std::ostream* os) { *os << f.name; }

class StripNotes : public ::testing::TestWithParam<Fixture>
{
};

TEST_P (StripNotes, AreTheNotesTheEngineSends)
{
    expectTheStripToMatchTheEngine (readNotation (GetParam().notation), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P (
    Fixtures,
    StripNotes,
    ::testing::Values (
        // Held notes end where the next starts, of another pitch or their own; the last is
        // held over the cycle's end to the first.
        Fixture { "Held", "detailed\nrhythm 0\n  x~... x(st=2)~.x. X~... o(st=5)~...\n" },
        // Longer than their steps, over the next notes and over the cycle's end.
        Fixture { "OverLong", "detailed\nrhythm 0\n  x(l=3).x(st=4). x(l=6,st=7)...\n" },
        // A note-off past a whole cycle comes round in the cycle its note starts in.
        Fixture { "LongerThanTheCycle", "detailed\nrhythm 0 steps 2 bars 1/2\n  x(l=5)x(st=3)\n" },
        // Rhythms of other lengths and played parts follow one another; a held note
        // reaches into the next rhythm.
        Fixture { "Chained", "detailed\nrhythm 0 bars 1/2 play 6\n  x.x.x~(st=1).x.\nrhythm 1 steps 3 bars 3/4\n  X(st=-2)x~o\n" },
        // Silent bars first: a note held at the cycle's end sounds through them.
        Fixture { "BarOffset", "detailed\noffset 3/4\nrhythm 0 bars 1/2\n  x.x.x.x~(oct=1)\n" },
        Fixture { "Transposed", "detailed\nrhythm 0\n  x(st=4)x(st=7)x(oct=1)x(st=-12) x(st=4,oct=-1)~..x(st=11)\n" },
        // Layers that start together: a held note is ended at once by the next layer's.
        Fixture { "GridLayers", "grid\nrhythm 0 steps 3\n  x.x\nrhythm 1 steps 4\n  x.xx\n" }),
    [] (const auto& test)
    { return std::string (test.param.name); });

/** Each example as it is, and once more with every note a pitch of its own, so that no
    note takes another over and every note's end shows as its note-off. */
TEST (StripNotes, OfEveryExampleAreTheNotesTheEngineSends)
{
    const auto files = juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules").findChildFiles (juce::File::findFiles, false, "*.kandrelk;*.kandrelm");
    ASSERT_GE (files.size(), 2);

    for (const auto& file : files)
    {
        ModuleFile::Contents contents;
        ASSERT_TRUE (ModuleFile::readNamed (file, contents).wasOk()) << file.getFileName();
        auto reading = ModuleSettingsReader::read (contents.tree);
        expectTheStripToMatchTheEngine (reading, file.getFileName());

        if (reading.settings.kind != ModuleSettings::Kind::detailed)
            continue; // a grid module plays no intervals

        int distinct = 0;

        for (auto& rhythm : reading.settings.rhythms)
            for (auto& beat : rhythm.beats)
            {
                beat.semitone = (float) (distinct % 48 - 24);
                beat.octave = 0.0f;
                ++distinct;
            }

        expectTheStripToMatchTheEngine (reading, file.getFileName() + " with a pitch for each note");
    }
}

TEST (StripNotes, HeldNotesLastUntilTheNextNoteAsThePluginHoldsThem)
{
    // Found by playing the long phrase: its first beat, held, sounds for two bars.
    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::readNamed (juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules/long-phrase.kandrelk"), contents).wasOk());
    const auto inspection = ModuleInspection::analyse (ModuleSettingsReader::read (contents.tree), juce::File ("long-phrase.kandrelk"));

    ASSERT_FALSE (inspection.notes.empty());
    const auto& first = inspection.notes.front();
    EXPECT_TRUE (first.held);
    EXPECT_FLOAT_EQ (first.startInBars, 0.0f);
    EXPECT_FLOAT_EQ (first.endInBars, 0.5f); // the next note, beat 5 of 16 over two bars

    // The last note, held, rings over the cycle's end into the first.
    const auto& last = inspection.notes.back();
    EXPECT_TRUE (last.held);
    EXPECT_FLOAT_EQ (last.endInBars, inspection.cycleBars);
}
} // namespace
