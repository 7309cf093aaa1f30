#include "audition/AuditionMidiOutput.h"

#include <limits>

namespace
{
constexpr int pollMs = 1;
constexpr int stopTimeoutMs = 1000;
} // namespace

AuditionMidiOutput::AuditionMidiOutput (Send s)
    : juce::Thread ("Kandrel MIDI output")
    , send (std::move (s))
{
}

AuditionMidiOutput::~AuditionMidiOutput()
{
    stopThread (stopTimeoutMs);
    sendDue (std::numeric_limits<double>::max());

    for (int channel = 1; channel <= 16; ++channel)
        send (juce::MidiMessage::allNotesOff (channel));
}

std::unique_ptr<AuditionMidiOutput> AuditionMidiOutput::openVirtualPort (const juce::String& name, juce::String& whyNot)
{
    auto device = juce::MidiOutput::createNewDevice (name);

    if (device == nullptr)
    {
#if JUCE_LINUX
        whyNot = "no MIDI output: the ALSA sequencer (/dev/snd/seq) cannot be opened";
#else
        whyNot = "no MIDI output: this system offers no virtual MIDI ports";
#endif
        return nullptr;
    }

    auto* port = device.get();
    auto output = std::make_unique<AuditionMidiOutput> ([port] (const juce::MidiMessage& message)
                                                        { port->sendMessageNow (message); });
    output->device = std::move (device);
    output->startSending();
    return output;
}

void AuditionMidiOutput::startSending()
{
    startThread();
}

void AuditionMidiOutput::push (const juce::MidiBuffer& block, double sampleRate, double blockStartMs)
{
    for (const auto metadata : block)
    {
        // Channel messages only: nothing the engine plays is longer.
        if (metadata.numBytes > 3 || metadata.numBytes < 1)
            continue;

        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (1, start1, size1, start2, size2);

        if (size1 + size2 == 0)
            return;

        auto& event = events[(size_t) (size1 > 0 ? start1 : start2)];
        event.dueMs = blockStartMs + latencyMs + 1000.0 * metadata.samplePosition / sampleRate;
        event.size = metadata.numBytes;
        std::copy (metadata.data, metadata.data + metadata.numBytes, event.bytes.begin());
        fifo.finishedWrite (1);
    }
}

int AuditionMidiOutput::sendDue (double nowMs)
{
    int sent = 0;

    for (;;)
    {
        // A look at the oldest event first: it stays queued until it is due.
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (1, start1, size1, start2, size2);

        if (size1 + size2 == 0)
            break;

        const auto& event = events[(size_t) (size1 > 0 ? start1 : start2)];

        if (event.dueMs > nowMs)
            break;

        send (juce::MidiMessage (event.bytes.data(), event.size, event.dueMs));
        fifo.finishedRead (1);
        ++sent;
    }

    return sent;
}

void AuditionMidiOutput::run()
{
    while (! threadShouldExit())
    {
        sendDue (juce::Time::getMillisecondCounterHiRes());
        wait (pollMs);
    }
}
