#include "host/HostFormats.h"
#include "plugin/ParameterIds.h"
#include "support/MidiStreamChecker.h"

#include <gtest/gtest.h>

#include <map>

// The plug-in playing end to end: a module arrives through a restored project, as a host
// restores one, and the host transport drives it.
namespace
{
using namespace kandrel::test;

struct Event
{
    int sample;
    juce::String bytes;

    bool operator== (const Event& other) const { return sample == other.sample && bytes == other.bytes; }
};

std::ostream& operator<< (std::ostream& os, const Event& e) { return os << "{" << e.sample << ": " << e.bytes << "}"; }

juce::String hex (std::initializer_list<int> bytes)
{
    juce::StringArray parts;
    for (auto b : bytes)
        parts.add (juce::String::toHexString (b).paddedLeft ('0', 2));
    return parts.joinIntoString (" ");
}

class Playing : public EachFormat
{
protected:
    void SetUp() override
    {
        host = loadKandrel (format());
        ASSERT_NE (host, nullptr);

        const auto grid = juce::File (KANDREL_TEST_DATA_DIR).getChildFile ("eighths.kandrelm");
        host->setComponentState (projectWithModules ({ grid }, { { ParameterIds::moduleOnOff (0), 1.0f }, { ParameterIds::modeSelect, 2.0f } }));
        host->prepare (48000.0, blockSize);
    }

    /** Plays blocks with the transport running from the current position, feeding input
        events given at absolute samples; returns the output at absolute samples. */
    std::vector<Event> play (int numBlocks, const std::vector<Event>& input = {}, bool playing = true, bool bypassed = false)
    {
        std::vector<Event> output;

        for (int b = 0; b < numBlocks; ++b, elapsed += blockSize)
        {
            TestPlayHead::Transport transport;
            transport.playing = playing;
            transport.ppqPosition = (double) elapsed * 2.0 / 48000.0;
            transport.timeInSamples = elapsed;
            host->getPlayHead().setTransport (transport);

            juce::MidiBuffer in, out;
            for (const auto& e : input)
            {
                if (e.sample >= elapsed && e.sample < elapsed + blockSize)
                {
                    juce::MemoryBlock data;
                    data.loadFromHexString (e.bytes);
                    in.addEvent (data.getData(), (int) data.getSize(), (int) (e.sample - elapsed));
                }
            }

            host->processBlock (blockSize, in, out, bypassed);

            for (const auto m : out)
                output.push_back ({ (int) elapsed + m.samplePosition,
                                    juce::String::toHexString (m.data, m.numBytes) });
        }

        return output;
    }

    static constexpr int blockSize = 512;
    juce::int64 elapsed = 0;
    std::unique_ptr<PluginHost> host;
};

class PlayingDensely : public EachFormat
{
};

class PlayingMelodies : public EachFormat
{
};
} // namespace

TEST_P (Playing, AGridModulePlaysThePlayedNoteOnEveryStep)
{
    const auto out = play (100, { { 1000, hex ({ 0x92, 60, 100 }) } });

    std::vector<Event> expected;
    for (int sample = 1000; sample < 100 * blockSize; sample += 12000)
        expected.push_back ({ sample, hex ({ 0x90, 60, 100 }) });

    EXPECT_EQ (out, expected);
}

TEST_P (Playing, StoppingTheTransportSendsTheNoteOffsAtSampleZero)
{
    play (30, { { 0, hex ({ 0x90, 60, 127 }) }, { 100, hex ({ 0x93, 64, 127 }) } });

    const auto stopped = play (1, { { (int) elapsed + 10, hex ({ 0x90, 70, 90 }) } }, false);

    // The voices' held pattern note-offs, a note-off per voice on its played channel, and
    // the stopped block's input passed through.
    const auto at = [&] (int offset, std::initializer_list<int> bytes)
    { return Event { (int) elapsed - blockSize + offset, hex (bytes) }; };
    EXPECT_EQ (stopped, (std::vector<Event> { at (0, { 0x80, 60, 0 }), at (0, { 0x80, 60, 0 }), at (0, { 0x80, 64, 0 }), at (0, { 0x83, 64, 0 }), at (10, { 0x90, 70, 90 }) }));
}

// An LV2 instance keeps the sample rate it was made with, so JUCE's LV2 hosting (as LV2
// hosts do) prepares again by replacing it, and the old instance cannot send the
// note-offs it owes: the host must end those notes itself. A VST3 plug-in is prepared in
// place and ends them at the start of its next block.
TEST_P (Playing, PreparingAgainEndsSoundingNotesOnlyWhereTheFormatKeepsTheInstance)
{
    play (30, { { 0, hex ({ 0x90, 60, 127 }) } });
    host->prepare (48000.0, blockSize);

    const auto after = play (1, {}, false);
    const auto first = (int) elapsed - blockSize;

    if (isLv2())
        EXPECT_EQ (after, std::vector<Event>());
    else
        EXPECT_EQ (after, (std::vector<Event> { { first, hex ({ 0x80, 60, 0 }) } }));
}

TEST_P (Playing, BypassPassesMidiThroughAndSilencesVoices)
{
    play (10, { { 0, hex ({ 0x90, 60, 127 }) } });

    const auto start = (int) elapsed;
    const auto bypassed = play (1, { { start + 5, hex ({ 0x90, 61, 80 }) } }, true, true);
    EXPECT_EQ (bypassed, (std::vector<Event> { { start, hex ({ 0x80, 60, 0 }) }, { start, hex ({ 0x80, 60, 0 }) }, { start + 5, hex ({ 0x90, 61, 80 }) } }));

    EXPECT_TRUE (play (30).empty());
}

TEST_P (Playing, TheSustainPedalArrivesAtItsOffsetAndHoldsTheVoice)
{
    // Pedal down, then the key is struck and let go within the first bar.
    const std::vector<Event> input {
        { 200, hex ({ 0xb0, 64, 127 }) },
        { 300, hex ({ 0x90, 60, 100 }) },
        { 5000, hex ({ 0x80, 60, 0 }) },
    };

    const auto held = play (60, input);
    std::vector<Event> expected;
    for (int sample = 300; sample < 60 * blockSize; sample += 12000)
        expected.push_back ({ sample, hex ({ 0x90, 60, 100 }) });
    EXPECT_EQ (held, expected);

    // Pedal up with a release time of 0: the voice stops and its held note-off goes out.
    const auto up = (int) elapsed + 100;
    const auto released = play (40, { { up, hex ({ 0xb0, 64, 0 }) } });
    ASSERT_FALSE (released.empty());
    EXPECT_EQ (released.front().bytes, hex ({ 0x80, 60, 0 }));
    EXPECT_EQ (std::count_if (released.begin(), released.end(), [] (const Event& e)
                              { return e.bytes.startsWith ("90"); }),
               0);
}

TEST_P (PlayingDensely, EveryBlockKeepsToTheHostsLimitAndAStopLeavesNoNoteOn)
{
    // Four modules of 1,024 beats, one every 1/512 bar, sixteen held notes each, in blocks
    // of 8,192 samples as hosts use when they render offline: several times what a host
    // takes from a block, which it would cut short, note-offs and all.
    auto host = loadKandrel (format());
    ASSERT_NE (host, nullptr);

    const auto dense = juce::File (KANDREL_TEST_DATA_DIR).getChildFile ("dense.kandrelk");
    std::map<juce::String, float> parameters { { ParameterIds::modeSelect, 2.0f } };
    for (int m = 0; m < 4; ++m)
        parameters[ParameterIds::moduleOnOff (m)] = 1.0f;

    host->setComponentState (projectWithModules ({ dense, dense, dense, dense }, parameters));
    constexpr int blockSize = 8192;
    host->prepare (48000.0, blockSize);

    kandrel::test::MidiStreamChecker checker;
    int largest = 0;

    for (int block = 0; block <= 10; ++block)
    {
        TestPlayHead::Transport transport;
        transport.playing = block < 10;
        transport.ppqPosition = block * blockSize * 2.0 / 48000.0;
        host->getPlayHead().setTransport (transport);

        juce::MidiBuffer in, out;
        if (block == 0)
            for (int i = 0; i < 64; ++i)
                in.addEvent (juce::MidiMessage::noteOn (1, 30 + i, (juce::uint8) 100), i);

        host->processBlock (blockSize, in, out);
        ASSERT_EQ (checker.checkBlock (blockSize, in, out, ! transport.playing), juce::String()) << "block " << block;
        largest = std::max (largest, checker.getLastGeneratedCount());
    }

    EXPECT_GT (largest, kandrel::test::MidiStreamChecker::maxEventsPerBlock * 3 / 4) << "the limit was reached";
    EXPECT_EQ (checker.checkAllNotesOff(), juce::String());
}

//==============================================================================
// A key pressed while the input passes through reaches the instrument as it is; its
// note-off must reach it too, even when it comes after Play.
TEST_P (Playing, AKeyHeldAcrossPlayGetsExactlyOneNoteOffAtItsRelease)
{
    struct Case
    {
        const char* name;
        bool pressedWhilePlaying;
        bool pressedBypassed;
    };

    for (const auto& c : { Case { "pressed while stopped", false, false },
                           Case { "pressed while bypassed", true, true } })
    {
        SetUp();
        elapsed = 0;
        play (2);

        const auto press = (int) elapsed + 100;
        const auto pressed = play (2, { { press, hex ({ 0x92, 60, 100 }) } }, c.pressedWhilePlaying, c.pressedBypassed);
        EXPECT_EQ (pressed, (std::vector<Event> { { press, hex ({ 0x92, 60, 100 }) } })) << c.name;

        const auto release = (int) elapsed + 3 * blockSize + 77;
        const auto released = play (8, { { release, hex ({ 0x82, 60, 0 }) } });
        EXPECT_EQ (released, (std::vector<Event> { { release, hex ({ 0x82, 60, 0 }) } })) << c.name;
    }
}

TEST_P (Playing, AKeyPressedAndReleasedWhilePlayingSendsOnlyThePattern)
{
    const auto out = play (60, { { 1000, hex ({ 0x92, 60, 100 }) }, { 20000, hex ({ 0x82, 60, 0 }) } });

    ASSERT_FALSE (out.empty());
    for (const auto& e : out)
        EXPECT_NE (e.bytes.substring (0, 2), "82") << e;
}

TEST_P (PlayingMelodies, ARisingArpeggioPlaysRootThirdFifthAndOctave)
{
    auto host = loadKandrel (format());
    ASSERT_NE (host, nullptr);

    const auto arpeggio = juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules/rising-arpeggio.kandrelk");
    host->setComponentState (projectWithModules ({ arpeggio }, { { ParameterIds::moduleOnOff (0), 1.0f } }));
    host->prepare (48000.0, 512);

    std::vector<int> notesOn;
    std::map<int, int> sounding;

    for (int block = 0; block < 200; ++block)
    {
        TestPlayHead::Transport transport;
        transport.playing = true;
        transport.ppqPosition = block * 512 * 2.0 / 48000.0;
        host->getPlayHead().setTransport (transport);

        juce::MidiBuffer in, out;
        if (block == 1)
            in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        host->processBlock (512, in, out);

        for (const auto m : out)
        {
            const auto message = m.getMessage();

            if (message.isNoteOn())
            {
                notesOn.push_back (message.getNoteNumber());
                EXPECT_EQ (sounding[message.getNoteNumber()]++, 0) << "struck again while sounding: " << message.getNoteNumber();
            }
            else if (message.isNoteOff())
            {
                EXPECT_EQ (sounding[message.getNoteNumber()]--, 1) << "ended without sounding: " << message.getNoteNumber();
            }
        }
    }

    ASSERT_GE (notesOn.size(), 8u);
    EXPECT_EQ (std::vector<int> (notesOn.begin(), notesOn.begin() + 8), (std::vector<int> { 60, 64, 67, 72, 60, 64, 67, 72 }));
}

KANDREL_FOR_BOTH_FORMATS (Playing);
KANDREL_FOR_BOTH_FORMATS (PlayingDensely);
KANDREL_FOR_BOTH_FORMATS (PlayingMelodies);
