#include "host/HostFormats.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Some LV2 hosts tell a plug-in the transport only when it starts, stops, jumps or changes
// tempo or metre. Loaded as LV2 by such a host, the plug-in plays the same notes as under
// a host that reports the position every block.
namespace
{
using namespace kandrel::test;

struct Event
{
    juce::int64 sample;
    juce::String bytes;

    bool operator== (const Event& other) const { return sample == other.sample && bytes == other.bytes; }
};

std::ostream& operator<< (std::ostream& os, const Event& e) { return os << "{" << e.sample << ": " << e.bytes << "}"; }

constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

/** The plug-in with the eighth-note grid in its first module, ready to play. */
std::unique_ptr<PluginHost> loadPlaying (PluginHost::Format format, bool positionOnlyOnChange)
{
    auto host = loadKandrel (format);

    if (host == nullptr)
        return {};

    const auto grid = juce::File (KANDREL_TEST_DATA_DIR).getChildFile ("eighths.kandrelm");
    host->setComponentState (projectWithModules ({ grid }, { { ParameterIds::moduleOnOff (0), 1.0f }, { ParameterIds::modeSelect, 2.0f } }));
    host->prepare (sampleRate, blockSize);
    host->setLv2PositionOnlyOnChange (positionOnlyOnChange);
    return host;
}

/** A session in which the host's transport does everything it can do: starts, changes
    tempo, stops, jumps while starting again and changes metre. Returns everything the
    plug-in sent, at absolute samples. */
std::vector<Event> playSession (PluginHost& host)
{
    TestPlayHead::Transport transport;
    transport.bpm = 133.0;
    transport.ppqPosition = 0.3;
    transport.playing = true;
    transport.timeInSamples = 6000;

    std::vector<Event> output;

    for (int block = 0; block < 300; ++block)
    {
        if (block == 80)
            transport.bpm = 97.0;

        if (block == 140)
            transport.playing = false;

        if (block == 150)
        {
            transport.playing = true;
            transport.ppqPosition = 10.0;
            transport.timeInSamples = 1000000;
        }

        if (block == 220)
        {
            transport.timeSigNumerator = 3;
            transport.timeSigDenominator = 8;
        }

        host.getPlayHead().setTransport (transport);

        juce::MidiBuffer in, out;

        if (block == 2 || block == 151)
            in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);

        host.processBlock (blockSize, in, out);

        for (const auto m : out)
            output.push_back ({ (juce::int64) block * blockSize + m.samplePosition, juce::String::toHexString (m.data, m.numBytes) });

        if (transport.playing)
        {
            transport.ppqPosition += transport.bpm / 60.0 * blockSize / sampleRate;
            transport.timeInSamples += blockSize;
        }
    }

    return output;
}
} // namespace

TEST (Lv2Transport, APositionSentOnlyOnChangePlaysAsOneSentEveryBlock)
{
    const auto vst3 = loadPlaying (PluginHost::Format::vst3, false);
    const auto everyBlock = loadPlaying (PluginHost::Format::lv2, false);
    const auto onlyOnChange = loadPlaying (PluginHost::Format::lv2, true);
    ASSERT_TRUE (vst3 != nullptr && everyBlock != nullptr && onlyOnChange != nullptr);

    const auto expected = playSession (*vst3);

    // Notes before the stop and after the jump, none while stopped, and the stop's
    // note-off at its first sample.
    const auto playedIn = [&] (int firstBlock, int endBlock)
    { return std::count_if (expected.begin(), expected.end(), [&] (const Event& e)
                            { return e.bytes.startsWith ("90") && e.sample >= firstBlock * blockSize && e.sample < endBlock * blockSize; }); };
    EXPECT_GT (playedIn (0, 140), 4);
    EXPECT_EQ (playedIn (140, 151), 0);
    EXPECT_GT (playedIn (151, 300), 4);
    EXPECT_NE (std::find (expected.begin(), expected.end(), Event { 140 * blockSize, "80 3c 00" }), expected.end());

    EXPECT_EQ (playSession (*everyBlock), expected);
    EXPECT_EQ (everyBlock->getNumLv2PositionsSent(), 300);

    EXPECT_EQ (playSession (*onlyOnChange), expected);

    // The start, the new tempo, the stop, the jump and the new metre: nothing in between.
    EXPECT_EQ (onlyOnChange->getNumLv2PositionsSent(), 5);
}
