#include "audition/AuditionEngine.h"
#include "notation/PatternNotation.h"
#include "patterneditor/PatternDocument.h"
#include "patterneditor/RangeEdits.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;
constexpr int pitch = 60, velocity = 100;

struct NoteOn
{
    juce::int64 sample;
    int note, velocity;
    bool operator== (const NoteOn& o) const { return sample == o.sample && note == o.note && velocity == o.velocity; }
};

std::ostream& operator<< (std::ostream& os, const NoteOn& n) { return os << "{" << n.sample << ", " << n.note << ", " << n.velocity << "}"; }

/** Two chained rhythms after an offset, one of them held, one over half a bar. */
const char* const knownPattern = "detailed\n"
                                 "offset 1/2\n"
                                 "rhythm 0\n"
                                 "  x.xX .o(st=7)x.\n"
                                 "rhythm 1 bars 1/2 play 3\n"
                                 "  X~.x(oct=-1) x\n";

/** The plug-in's own render of the saved file through the tool and the built bundle, as
    host blocks of a transport running from 0 at the test's tempo. */
std::vector<NoteOn> renderThroughThePlugin (const juce::File& moduleFile, int blocks, const juce::File& folder)
{
    juce::String json;
    json << "{\"sampleRate\": " << (int) sampleRate << ", \"maxBlock\": " << blockSize
         << ", \"modules\": [{\"file\": \"" << moduleFile.getFileName() << "\", \"on\": true}, null, null, null], \"blocks\": [";

    for (int k = 0; k < blocks; ++k)
    {
        const auto ppq = (double) ((juce::int64) k * blockSize) * bpm / 60.0 / sampleRate;
        json << (k > 0 ? ",\n" : "\n") << "{\"n\": " << blockSize << ", \"bpm\": " << (int) bpm << ", \"ppq\": "
             << juce::String::formatted ("%.17g", ppq) << ", \"playing\": true"
             << (k == 0 ? ", \"events\": [[0, \"90 3c 64\"]]" : "") << "}";
    }

    json << "]}\n";
    const auto scenario = folder.getChildFile ("scenario.json");
    const auto events = folder.getChildFile ("events.jsonl");
    scenario.replaceWithText (json);

    juce::ChildProcess tool;
    const auto started = tool.start (juce::StringArray { KANDREL_TOOL_PATH, "render", "--script", scenario.getFullPathName(), "--events", events.getFullPathName() });
    const auto output = started ? tool.readAllProcessOutput() : juce::String ("could not start the tool");
    EXPECT_EQ (tool.getExitCode(), 0u) << output;

    std::vector<NoteOn> notes;
    juce::StringArray lines;
    events.readLines (lines);

    for (const auto& line : lines)
    {
        const auto event = juce::JSON::parse (line);

        if (! event.isObject())
            continue;

        const auto bytes = juce::StringArray::fromTokens (event["bytes"].toString(), " ", {});
        const auto status = bytes[0].getHexValue32();

        if ((status & 0xf0) == 0x90 && bytes[2].getHexValue32() > 0)
            notes.push_back ({ (juce::int64) (int) event["block"] * blockSize + (int) event["offset"], bytes[1].getHexValue32(), bytes[2].getHexValue32() });
    }

    return notes;
}

/** The engine playing these settings for the test's note from bar 0 on. */
void startPlaying (AuditionEngine& engine, const ModuleSettings& settings)
{
    engine.prepare (sampleRate, blockSize);
    engine.setSettings (settings);
    engine.setNote (pitch, velocity);
    engine.setTempo (bpm);
    engine.start();
}

/** The note-ons the audition engine plays in so many blocks from where it is. */
std::vector<NoteOn> renderNoteOns (AuditionEngine& engine, int blocks)
{
    std::vector<NoteOn> notes;
    juce::MidiBuffer midi;

    for (int k = 0; k < blocks; ++k)
    {
        engine.renderBlock (midi, blockSize);

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();

            if (message.isNoteOn())
                notes.push_back ({ (juce::int64) k * blockSize + metadata.samplePosition, message.getNoteNumber(), message.getVelocity() });
        }
    }

    return notes;
}

TEST (Audition, PlaysTheNoteOnsThePluginPlaysForTheSavedFile)
{
    ModulePattern pattern;
    ASSERT_TRUE (PatternNotation::parse (knownPattern, pattern).wasOk());
    PatternDocument document;
    document.adopt (pattern);

    juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (document.saveAs (folder.getChildFile ("known.kandrelk")).wasOk());

    AuditionEngine engine;
    startPlaying (engine, document.readAsPlugin().settings);

    // Two cycles at 120 bpm in 4/4: a bar is two seconds.
    const auto cycleBars = engine.getCycleBars();
    ASSERT_FLOAT_EQ (cycleBars, 0.5f + 1.0f + 0.5f * 3.0f / 4.0f);
    const auto twoCycles = (juce::int64) std::ceil (2.0 * cycleBars * 2.0 * sampleRate);
    const auto blocks = (int) (twoCycles / blockSize) + 1;

    const auto auditioned = renderNoteOns (engine, blocks);

    const auto plugin = renderThroughThePlugin (document.getFile(), blocks, folder);

    // Rhythm 0 plays 5 notes, rhythm 1 two in its 3 played steps: 7 a cycle.
    ASSERT_EQ (auditioned.size(), 14u);
    EXPECT_EQ (auditioned, plugin);
    EXPECT_EQ (auditioned.front().sample, (juce::int64) (0.5 * 2.0 * sampleRate)); // after the half-bar offset
    folder.deleteRecursively();
}

TEST (Audition, PlaysTheIntervalsSetInTheEditorAsTransposedNotes)
{
    PatternDocument document;
    ASSERT_TRUE (document.setSteps (0, 4).wasOk());

    for (int b = 1; b <= 4; ++b)
        ASSERT_TRUE (document.toggleStep (0, b).wasOk());

    // As the keys, the selection's tools and the menu set them.
    ASSERT_TRUE (RangeEdits::transpose (document, StepRange (0, 2, 0, 4), 4, 0).wasOk());
    ASSERT_TRUE (RangeEdits::transpose (document, StepRange::cell (0, 3), -4, -1).wasOk());
    ASSERT_TRUE (document.setInterval (0, 4, 7.0f, 1.0f).wasOk());

    AuditionEngine engine;
    startPlaying (engine, document.getPluginReading().settings);

    // Most of one bar of 4/4 at 120 bpm: the four steps once.
    std::vector<int> notes;

    for (const auto& noteOn : renderNoteOns (engine, (int) (0.9 * 2.0 * sampleRate) / blockSize))
        notes.push_back (noteOn.note);

    EXPECT_EQ (notes, (std::vector<int> { pitch, pitch + 4, pitch - 12, pitch + 19 }));
}
} // namespace
