#include "audition/AuditionMidiOutput.h"
#include "window/EditorComponent.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;

juce::String describe (const std::vector<juce::MidiMessage>& messages)
{
    juce::StringArray text;

    for (const auto& m : messages)
        text.add (m.getDescription());

    return text.joinIntoString ("; ");
}

class MidiOutputQueue : public ::testing::Test
{
protected:
    std::vector<juce::MidiMessage> sent;
    AuditionMidiOutput output { [this] (const juce::MidiMessage& m)
                                { sent.push_back (m); } };
};

TEST_F (MidiOutputQueue, SendsEachEventWhenItsBlockIsHeard)
{
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    block.addEvent (juce::MidiMessage::noteOff (1, 60), 24000); // half a second in
    output.push (block, sampleRate, 1000.0);

    const auto onDue = 1000.0 + AuditionMidiOutput::latencyMs, offDue = onDue + 500.0;

    EXPECT_EQ (output.sendDue (onDue - 0.5), 0);
    EXPECT_EQ (output.sendDue (onDue), 1);
    EXPECT_EQ (output.sendDue (offDue - 0.5), 0);
    EXPECT_EQ (output.sendDue (offDue), 1);

    ASSERT_EQ (sent.size(), 2u) << describe (sent);
    EXPECT_TRUE (sent[0].isNoteOn() && sent[0].getNoteNumber() == 60 && sent[0].getVelocity() == 100);
    EXPECT_TRUE (sent[1].isNoteOff() && sent[1].getNoteNumber() == 60);
}

TEST_F (MidiOutputQueue, KeepsTheOrderOfBlocksAndDropsWhatDoesNotFit)
{
    juce::MidiBuffer block;

    for (int n = 0; n < 100; ++n)
        block.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 64), n);

    for (int k = 0; k < 2 * AuditionMidiOutput::capacity / 100; ++k)
        output.push (block, sampleRate, 10.0 * k);

    // The queue holds one event fewer than its room; the first ones in go out first.
    EXPECT_EQ (output.sendDue (std::numeric_limits<double>::max()), AuditionMidiOutput::capacity - 1);
    EXPECT_EQ (sent.front().getNoteNumber(), 0);
    EXPECT_EQ (sent[99].getNoteNumber(), 99);
    EXPECT_EQ (sent[100].getNoteNumber(), 0);

    sent.clear();
    output.push (block, sampleRate, 0.0);
    EXPECT_EQ (output.sendDue (std::numeric_limits<double>::max()), 100) << "room again once sent";
}

TEST (MidiOutput, ClosingSendsWhatIsLeftThenSilencesEveryChannel)
{
    std::vector<juce::MidiMessage> sent;
    {
        AuditionMidiOutput output ([&] (const juce::MidiMessage& m)
                                   { sent.push_back (m); });
        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::noteOff (1, 62), 0);
        output.push (block, sampleRate, juce::Time::getMillisecondCounterHiRes() + 60000.0);
    }

    ASSERT_EQ (sent.size(), 17u) << describe (sent);
    EXPECT_TRUE (sent[0].isNoteOff());

    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_TRUE (sent[(size_t) channel].isAllNotesOff() && sent[(size_t) channel].getChannel() == channel);
}

//==============================================================================
/** Receives what another program's port sends. */
struct Received final : public juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        const juce::ScopedLock lock (section);
        messages.push_back (m);
    }

    juce::CriticalSection section;
    std::vector<juce::MidiMessage> messages;
};

TEST (MidiOutput, AnotherProgramHearsTheVirtualPortOrItIsSkippedWithTheReason)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::String whyNot;
    auto output = AuditionMidiOutput::openVirtualPort ("Kandrel test port", whyNot);

    if (output == nullptr)
    {
        EXPECT_TRUE (whyNot.startsWith ("no MIDI output: ")) << whyNot;
        GTEST_SKIP() << whyNot;
    }

    Received received;
    std::unique_ptr<juce::MidiInput> input;

    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (device.name.contains ("Kandrel test port"))
            input = juce::MidiInput::openDevice (device.identifier, &received);

    ASSERT_NE (input, nullptr) << "the port is not listed for other programs";
    input->start();

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 0);
    output->push (block, sampleRate, juce::Time::getMillisecondCounterHiRes());

    for (int waited = 0; waited < 2000; waited += 10)
    {
        juce::Thread::sleep (10);
        const juce::ScopedLock lock (received.section);

        if (! received.messages.empty())
            break;
    }

    input->stop();
    const juce::ScopedLock lock (received.section);
    ASSERT_FALSE (received.messages.empty());
    EXPECT_TRUE (received.messages[0].isNoteOn() && received.messages[0].getNoteNumber() == 67);
}

TEST (MidiOutput, TheWindowOpensItOrSaysWhyNot)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::String whyNot;
    const auto available = AuditionMidiOutput::openVirtualPort ("Kandrel probe", whyNot) != nullptr;

    EditorComponent editor (false);
    EXPECT_EQ (editor.setMidiOutputOn (true), available);
    EXPECT_EQ (editor.isMidiOutputOn(), available);

    if (available)
    {
        EXPECT_TRUE (editor.getMessage().contains ("\"Kandrel Pattern Editor\"")) << editor.getMessage();
    }
    else
    {
        EXPECT_EQ (editor.getMessage(), whyNot);
    }

    EXPECT_TRUE (editor.setMidiOutputOn (false));
    EXPECT_FALSE (editor.isMidiOutputOn());
}
} // namespace
