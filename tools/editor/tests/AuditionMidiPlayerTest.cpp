#include "audition/AuditionMidiPlayer.h"
#include "notation/PatternNotation.h"
#include "patterneditor/PatternDocument.h"
#include "support/EditorComponentTestAccess.h"
#include "window/EditorComponent.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
constexpr double rate = AuditionMidiPlayer::sampleRate;
constexpr int blockSize = AuditionMidiPlayer::blockSize;
constexpr double blockMs = 1000.0 * blockSize / rate;
constexpr double startMs = 5000.0;

/** Notes of several lengths and velocities, one held into the next, after an offset. */
const char* const pattern = "detailed\n"
                            "offset 1/4\n"
                            "rhythm 0\n"
                            "  x.Xo x~.x(st=3) .xX. o..x\n";

ModuleSettings settingsOf (const char* text)
{
    ModulePattern parsed;
    EXPECT_TRUE (PatternNotation::parse (text, parsed).wasOk());
    PatternDocument document;
    document.adopt (parsed);
    return document.readAsPlugin().settings;
}

struct Sent
{
    juce::String bytes;
    double dueMs;
};

juce::String bytesOf (const juce::MidiMessage& m) { return juce::String::toHexString (m.getRawData(), m.getRawDataSize()); }

/** What the engine renders, block by block, for the events' samples from its start. */
std::vector<std::pair<juce::int64, juce::String>> renderedByTheEngine (const ModuleSettings& settings, double bpm, int blocks)
{
    AuditionEngine engine;
    engine.prepare (rate, blockSize);
    engine.setSettings (settings);
    engine.setTempo (bpm);
    engine.start();
    std::vector<std::pair<juce::int64, juce::String>> events;
    juce::MidiBuffer midi;

    for (int k = 0; k < blocks; ++k)
    {
        engine.renderBlock (midi, blockSize);

        for (const auto metadata : midi)
            events.emplace_back ((juce::int64) k * blockSize + metadata.samplePosition, bytesOf (metadata.getMessage()));
    }

    return events;
}

/** The player on a clock the test moves, sending to a recording output. */
class ClockedPlayer : public ::testing::Test
{
protected:
    /** Moves the clock to nowMs in steps of stepMs, sending what is due at each. */
    void runTo (double endMs, double stepMs = 0.25)
    {
        for (; now <= endMs; now += stepMs)
        {
            player.advance (now);
            output.sendDue (now);
        }
    }

    double now = startMs;
    std::vector<Sent> sent;
    std::vector<double> sentAt;
    AuditionEngine engine;
    AuditionMidiOutput output { [this] (const juce::MidiMessage& m)
                                {
                                    sent.push_back ({ bytesOf (m), m.getTimeStamp() });
                                    sentAt.push_back (now);
                                } };
    AuditionMidiPlayer player { engine, output };
};

TEST_F (ClockedPlayer, SendsTheEnginesEventsInOrderAtTheTimesOfTheirSamples)
{
    const auto settings = settingsOf (pattern);
    engine.setSettings (settings);
    engine.setTempo (132.0);
    engine.start();

    // Two and a half bars at 132 bpm: two cycles and a half.
    const auto endMs = startMs + 2.5 * 4 * 60000.0 / 132.0;
    runTo (endMs);

    const auto blocks = (int) ((endMs - startMs) / blockMs) + 1;
    const auto expected = renderedByTheEngine (settings, 132.0, blocks);
    ASSERT_GT (sent.size(), 12u);
    ASSERT_LE (sent.size(), expected.size());

    for (size_t i = 0; i < sent.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto due = startMs + AuditionMidiOutput::latencyMs + 1000.0 * (double) expected[i].first / rate;
        EXPECT_EQ (sent[i].bytes, expected[i].second);
        EXPECT_NEAR (sent[i].dueMs, due, 1.0e-6);
        EXPECT_GE (sentAt[i], due);
        EXPECT_LT (sentAt[i], due + 0.25) << "sent at the first look after it was due";
    }

    // Everything due by the end went out; nothing later.
    const auto dueByEnd = std::count_if (expected.begin(), expected.end(), [&] (const auto& e)
                                         { return startMs + AuditionMidiOutput::latencyMs + 1000.0 * (double) e.first / rate <= now - 0.25; });
    EXPECT_EQ ((long) sent.size(), (long) dueByEnd);
}

TEST_F (ClockedPlayer, ReportsThePositionOfTheBlocksItHasRendered)
{
    engine.setSettings (settingsOf (pattern));

    for (const auto bpm : { 120.0, 87.0 })
    {
        SCOPED_TRACE (bpm);
        engine.setTempo (bpm);
        engine.start();

        // The first block the clock renders after the start, at its time.
        now = juce::jmax (now, player.getNextBlockMs());
        ASSERT_EQ (player.advance (now), 1);
        const auto from = now;

        for (const auto laterMs : { 0.0, 1.0, blockMs + 0.001, 250.0, 1234.5, 3999.9 })
        {
            // Times a few milliseconds apart, as the thread wakes (none on a block's very start,
            // where the clock's sum and the test's may round apart).
            for (auto t = now; t < from + laterMs; t += 3.0)
                player.advance (t);

            now = from + laterMs;
            player.advance (now);
            const auto blocks = std::floor (laterMs / blockMs + 1.0e-9) + 1.0;
            EXPECT_NEAR (engine.getPositionInBars(), blocks * blockSize / rate * bpm / 60.0 / 4.0, 1.0e-9) << laterMs << " ms in";
            EXPECT_LE (from + (blocks - 1.0) * blockMs, now);
            EXPECT_GT (player.getNextBlockMs(), now);
        }

        engine.stop();
        now += 10.0;
        player.advance (now);
        EXPECT_FALSE (engine.isPlaying());
    }
}

TEST_F (ClockedPlayer, AfterAStallGoesOnFromNowWithoutABurst)
{
    engine.setSettings (settingsOf (pattern));
    engine.start();
    runTo (startMs + 600.0);
    const auto before = engine.getPositionInBars();
    const auto sentBefore = sent.size();

    // The machine sleeps for three seconds: one block is rendered when it wakes, not 500.
    now += 3000.0;
    EXPECT_EQ (player.advance (now), 1);
    EXPECT_NEAR (engine.getPositionInBars() - before, blockSize / rate * 120.0 / 60.0 / 4.0, 1.0e-9) << "the music goes on where it stopped";
    EXPECT_NEAR (player.getNextBlockMs(), now + blockMs, 1.0e-9);

    const auto resumed = now;
    runTo (resumed + 600.0);
    ASSERT_GT (sent.size(), sentBefore);

    for (auto i = sentBefore; i < sent.size(); ++i)
        EXPECT_GE (sent[i].dueMs, resumed + AuditionMidiOutput::latencyMs) << "nothing from the missed time";
}

TEST (AuditionMidiPlayer, ClosingStopsTheEngineAndSendsTheNoteOffsItOwes)
{
    std::vector<juce::MidiMessage> sent;
    AuditionEngine engine;
    AuditionMidiOutput output ([&] (const juce::MidiMessage& m)
                               { sent.push_back (m); });
    {
        AuditionMidiPlayer player (engine, output);
        engine.setSettings (settingsOf ("detailed\nrhythm 0\n  X~~~ ....\n")); // held for a bar
        engine.start();

        for (double t = 0.0; t < 100.0; t += 1.0)
        {
            player.advance (t);
            output.sendDue (t);
        }

        ASSERT_EQ (sent.size(), 1u);
        ASSERT_TRUE (sent[0].isNoteOn());
    }

    EXPECT_FALSE (engine.isPlaying());
    output.sendDue (std::numeric_limits<double>::max());
    ASSERT_GE (sent.size(), 2u);

    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_TRUE (sent[i].isNoteOff() && sent[i].getNoteNumber() == sent[0].getNoteNumber()) << sent[i].getDescription();
}

//==============================================================================
/** An output that records what it sends from its own thread. */
struct Recorder
{
    std::unique_ptr<AuditionMidiOutput> open()
    {
        auto output = std::make_unique<AuditionMidiOutput> ([this] (const juce::MidiMessage& m)
                                                            {
                                                                const std::lock_guard<std::mutex> lock (mutex);
                                                                messages.push_back (m); });
        output->startSending();
        return output;
    }

    std::vector<juce::MidiMessage> take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return messages;
    }

    std::mutex mutex;
    std::vector<juce::MidiMessage> messages;
};

/** Waits for a condition the clock's thread brings about, up to a few seconds. */
bool eventually (std::function<bool()> condition)
{
    for (int waited = 0; waited < 5000; waited += 5)
    {
        if (condition())
            return true;

        juce::Thread::sleep (5);
    }

    return condition();
}

/** A window without audio whose MIDI port records what it is sent. */
class WindowWithoutAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.openMidiPort = [this] (juce::String&)
        { return recorder.open(); };
    }

    void show (const char* notation)
    {
        ModulePattern parsed;
        ASSERT_TRUE (PatternNotation::parse (notation, parsed).wasOk());
        editor.getDocument().adopt (parsed);
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    Recorder recorder;
    EditorComponent editor { false };
};

TEST_F (WindowWithoutAudio, PlayDrivesTheMidiPortAlone)
{
    show ("detailed\nrhythm 0\n  xxxx xxxx\n");

    EXPECT_FALSE (EditorComponentTestAccess::playButton (editor).isEnabled()) << "no audio, no MIDI out: nothing to play to";
    EXPECT_TRUE (editor.getMessage().contains ("tick MIDI out")) << "says how to play without audio: " << editor.getMessage();
    ASSERT_TRUE (editor.setMidiOutputOn (true));
    EXPECT_TRUE (editor.getMessage().contains ("alone")) << editor.getMessage();
    ASSERT_TRUE (EditorComponentTestAccess::playButton (editor).isEnabled());

    EditorComponentTestAccess::playButton (editor).onClick();
    EXPECT_EQ (EditorComponentTestAccess::playButton (editor).getButtonText(), "Stop");
    EXPECT_TRUE (eventually ([&]
                             { return recorder.take().size() >= 4; }))
        << "notes reach the port";
    EXPECT_TRUE (EditorComponentTestAccess::auditionEngine (editor).isPlaying());
    EXPECT_GT (EditorComponentTestAccess::auditionEngine (editor).getPositionInBars(), 0.0) << "the playhead moves";

    EditorComponentTestAccess::playButton (editor).onClick();
    EXPECT_TRUE (eventually ([&]
                             { return ! EditorComponentTestAccess::auditionEngine (editor).isPlaying(); }));
    const auto position = EditorComponentTestAccess::auditionEngine (editor).getPositionInBars();

    // Every note that went out ends.
    ASSERT_TRUE (editor.setMidiOutputOn (false));
    EXPECT_FALSE (EditorComponentTestAccess::playButton (editor).isEnabled());
    std::map<int, int> sounding;

    for (const auto& m : recorder.take())
        if (m.isNoteOnOrOff())
            sounding[m.getNoteNumber()] = m.isNoteOn() ? 1 : 0;

    for (const auto& [note, on] : sounding)
        EXPECT_EQ (on, 0) << "note " << note << " left sounding";

    EXPECT_EQ (EditorComponentTestAccess::auditionEngine (editor).getPositionInBars(), position) << "the clock stopped with the output";
}

TEST_F (WindowWithoutAudio, ThePlayheadCrossesTheGridAndTheStrip)
{
    show ("detailed\nrhythm 0\n  x.x. x.x.\n");
    ASSERT_TRUE (editor.setMidiOutputOn (true));
    EditorComponentTestAccess::playButton (editor).onClick();

    // At 120 bpm a step lasts 250 ms: pictures in the middle of the second and the fifth,
    // taken while the window's own timer moves the playhead.
    struct Shot
    {
        double bars;
        juce::Image image;
    };

    std::vector<Shot> shots;
    auto* messages = juce::MessageManager::getInstance();

    for (const auto atMs : { 375, 1125 })
        juce::Timer::callAfterDelay (atMs, [&]
                                     { shots.push_back ({ EditorComponentTestAccess::auditionEngine (editor).getPositionInBars(), editor.createComponentSnapshot (editor.getLocalBounds()) }); });

    juce::Timer::callAfterDelay (1300, [messages]
                                 { messages->stopDispatchLoop(); });
    messages->runDispatchLoop();
    ASSERT_EQ (shots.size(), 2u);

    // What the window shows is what its timer last read, up to a frame (or, on a busy
    // machine, a few) behind the engine's position at each picture: a tenth of a bar is allowed.
    constexpr double behind = 0.1;
    const auto stepOf = [] (double bars)
    { return 1 + (int) (std::fmod (bars, 1.0) * 8.0); };

    // The steps under the playhead are marked in one picture and not in the other.
    std::vector<int> marked;

    for (int beat = 1; beat <= 8; ++beat)
    {
        const auto centre = EditorComponentTestAccess::cellBounds (editor, 0, beat).getCentre().translated (0, -3);

        if (shots[0].image.getPixelAt (centre.x, centre.y) != shots[1].image.getPixelAt (centre.x, centre.y))
            marked.push_back (beat);
    }

    ASSERT_EQ (marked.size(), 2u) << shots[0].bars << " then " << shots[1].bars << " bars";
    EXPECT_GE (marked[0], stepOf (shots[0].bars - behind));
    EXPECT_LE (marked[0], stepOf (shots[0].bars));
    EXPECT_GE (marked[1], stepOf (shots[1].bars - behind));
    EXPECT_LE (marked[1], stepOf (shots[1].bars));

    // The strip changes only where its playhead was and went.
    const auto strip = EditorComponentTestAccess::stripBounds (editor);
    const auto xOf = [&] (double bars)
    { return strip.getX() + EditorComponentTestAccess::strip (editor).getPlayheadArea (bars).getCentreX(); };
    const auto near = [&] (int x, double bars)
    { return x >= xOf (bars - behind) - 3 && x <= xOf (bars) + 3; };
    int changed = 0;

    for (int x = strip.getX(); x < strip.getRight(); ++x)
        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            if (shots[0].image.getPixelAt (x, y) != shots[1].image.getPixelAt (x, y))
            {
                ++changed;
                ASSERT_TRUE (near (x, shots[0].bars) || near (x, shots[1].bars)) << "the strip changed at x " << x;
            }

    EXPECT_GT (changed, strip.getHeight()) << "the playhead moved along the strip";

    if (const auto keep = juce::SystemStats::getEnvironmentVariable ("KANDREL_KEEP_SHOTS", {}); keep.isNotEmpty())
        for (size_t i = 0; i < shots.size(); ++i)
        {
            juce::FileOutputStream out (juce::File (keep).getChildFile ("midi-only-playhead-" + juce::String ((int) i + 1) + ".png"));
            juce::PNGImageFormat().writeImageToStream (shots[i].image, out);
        }

    ASSERT_TRUE (editor.setMidiOutputOn (false));
}
} // namespace
