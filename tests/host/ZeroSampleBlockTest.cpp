#include "PluginHost.h"
#include "plugin/ParameterIds.h"
#include "support/MidiStreamChecker.h"
#include "support/ModuleTrees.h"

#include <gtest/gtest.h>

// A VST3 host may call process with no samples and still hand over events: nothing in the
// interface ties its event list to the block's length, and JUCE's wrapper then calls
// processBlock with an empty buffer and the events. Whatever the transport, the plug-in
// must send nothing of its own in such a block (there is no sample to put it on), hand
// back only what the host sent, and send what it owes once a block has samples.
namespace
{
enum class State
{
    playing,
    stopped,
    bypassed
};

const char* nameOf (State state)
{
    return state == State::playing ? "playing" : (state == State::stopped ? "stopped" : "bypassed");
}

class ZeroSampleBlocks : public ::testing::Test
{
protected:
    void SetUp() override { start(); }

    /** A fresh instance with a grid of eighths in the first module, prepared. */
    void start()
    {
        checker = {};
        elapsed = 0;
        juce::String error;
        host = PluginHost::load (juce::File (KANDREL_BUNDLE_PATH), error);
        ASSERT_NE (host, nullptr) << error;

        juce::MemoryBlock data;
        ASSERT_TRUE (juce::File (KANDREL_TEST_DATA_DIR).getChildFile ("eighths.kandrelm").loadFileAsData (data));
        std::unique_ptr<juce::XmlElement> module (juce::parseXML (data.toString()));
        ASSERT_NE (module, nullptr);

        auto moduleTree = juce::ValueTree::fromXml (*module);
        juce::ValueTree fileType ("fileType");
        fileType.setProperty ("fileType", 1, nullptr);
        moduleTree.appendChild (fileType, nullptr);
        host->setComponentState (kandrel::test::withModule (host->getComponentState(), 0, moduleTree, "eighths"));
        host->setParameter (ParameterIds::moduleOnOff (0), 1.0f);
        host->prepare (48000.0, 512);
    }

    /** One block through VST3, checked as a host would take it; returns its output. */
    juce::MidiBuffer play (int numSamples, State state, const juce::MidiBuffer& input = {})
    {
        TestPlayHead::Transport transport;
        transport.playing = state != State::stopped;
        transport.ppqPosition = (double) elapsed * 2.0 / 48000.0;
        transport.timeInSamples = elapsed;
        host->getPlayHead().setTransport (transport);

        juce::MidiBuffer output;
        host->processBlock (numSamples, input, output, state == State::bypassed);
        elapsed += numSamples;

        const auto problem = checker.checkBlock (numSamples, input, output, state != State::playing);
        EXPECT_TRUE (problem.isEmpty()) << problem << " (" << nameOf (state) << ", " << numSamples << " samples)";
        return output;
    }

    static juce::MidiBuffer eventsAtZero (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer buffer;

        for (const auto& message : messages)
            buffer.addEvent (message, 0);

        return buffer;
    }

    /** True if every event of the output is one of the input's, at its offset. */
    static bool onlyHandsBack (const juce::MidiBuffer& output, const juce::MidiBuffer& input)
    {
        for (const auto out : output)
        {
            auto found = false;

            for (const auto in : input)
            {
                const auto a = in.getMessage(), b = out.getMessage();
                const auto sameNote = (a.isNoteOff() && b.isNoteOff()) || (a.isNoteOn() && b.isNoteOn() && a.getVelocity() == b.getVelocity());
                found = found || (in.samplePosition == out.samplePosition && (sameNote || ! b.isNoteOnOrOff()) && a.getNoteNumber() == b.getNoteNumber() && a.getChannel() == b.getChannel());
            }

            if (! found)
                return false;
        }

        return true;
    }

    std::unique_ptr<PluginHost> host;
    kandrel::test::MidiStreamChecker checker;
    juce::int64 elapsed = 0;
};
} // namespace

TEST_F (ZeroSampleBlocks, SendNothingOfTheirOwnAndLoseNothingOwed)
{
    // Keys held while playing (their notes under way and note-offs owed), then a block of
    // no samples with every kind of event, in each state a host may be in.
    for (const auto state : { State::playing, State::stopped, State::bypassed })
    {
        SCOPED_TRACE (nameOf (state));
        start();

        play (512, State::playing, eventsAtZero ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90) }));

        for (int i = 0; i < 12; ++i)
            play (512, State::playing);

        const auto input = eventsAtZero ({ juce::MidiMessage::noteOn (1, 62, (juce::uint8) 80),
                                           juce::MidiMessage::noteOff (1, 60),
                                           juce::MidiMessage::noteOn (2, 64, (juce::uint8) 0),
                                           juce::MidiMessage::controllerEvent (1, 64, 127),
                                           juce::MidiMessage::aftertouchChange (1, 62, 30) });

        const auto output = play (0, state, input);

        if (state == State::playing)
            EXPECT_TRUE (output.isEmpty()) << output.getNumEvents() << " events in a block of no samples";
        else
            EXPECT_TRUE (onlyHandsBack (output, input));

        // Blocks of samples again: whatever is owed now goes out inside them, and once the
        // keys are up and the transport stops, nothing sounds.
        play (0, state);
        play (512, state);
        play (512, state, eventsAtZero ({ juce::MidiMessage::noteOff (1, 62) }));
        play (512, State::stopped);
        play (512, State::stopped);
        EXPECT_EQ (checker.checkAllNotesOff(), juce::String());
    }
}

TEST_F (ZeroSampleBlocks, AStopInABlockOfNoSamplesSendsItsNoteOffsInTheNextBlock)
{
    play (512, State::playing, eventsAtZero ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }));

    for (int i = 0; i < 12; ++i)
        play (512, State::playing);

    EXPECT_TRUE (play (0, State::stopped).isEmpty());

    const auto next = play (256, State::stopped);
    auto noteOffs = 0;

    for (const auto m : next)
        noteOffs += m.getMessage().isNoteOff() ? 1 : 0;

    EXPECT_GT (noteOffs, 0) << "the stop's note-offs were lost";
    EXPECT_EQ (checker.checkAllNotesOff(), juce::String());
}
