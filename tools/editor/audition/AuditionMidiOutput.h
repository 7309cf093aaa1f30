#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <functional>
#include <memory>

//==============================================================================
/** Sends the audition's MIDI to other programs as well: a virtual output port (an ALSA
    sequencer port on Linux) that a synthesiser or recorder can connect to.

    The audio thread queues each block's events with the time they are due, which is when
    the block is heard; a thread of its own sends each when it is due. Queueing never
    allocates, locks or waits; events past the queue's room are dropped. On closing, every
    channel gets all-notes-off, so that nothing hangs in a connected instrument.
*/
class AuditionMidiOutput final : private juce::Thread
{
public:
    using Send = std::function<void (const juce::MidiMessage&)>;

    /** Sends through the given function, from the thread once started (tests call
        sendDue themselves and never start it). */
    explicit AuditionMidiOutput (Send send);
    ~AuditionMidiOutput() override;

    /** A virtual port of that name, sending; or nothing, with why, where the system has no
        MIDI ports to offer (no ALSA sequencer, as in most containers and CI machines). */
    static std::unique_ptr<AuditionMidiOutput> openVirtualPort (const juce::String& name, juce::String& whyNot);

    /** Starts the thread that sends events when they are due. */
    void startSending();

    /** Queues a block's events (audio thread): an event at sample n is due n samples after
        blockStartMs (on Time::getMillisecondCounterHiRes's clock), plus the latency. */
    void push (const juce::MidiBuffer& block, double sampleRate, double blockStartMs);

    /** Sends every queued event due by nowMs, in order, each with the time it was due as
        its timestamp; gives how many were sent. */
    int sendDue (double nowMs);

    /** How long after its block starts an event goes out: a block's worth of audio is
        heard about this late too. */
    static constexpr double latencyMs = 10.0;

    static constexpr int capacity = 4096;

private:
    struct Event
    {
        double dueMs = 0.0;
        std::array<juce::uint8, 3> bytes {};
        int size = 0;
    };

    void run() override;

    Send send;
    std::unique_ptr<juce::MidiOutput> device;
    juce::AbstractFifo fifo { capacity };
    std::array<Event, (size_t) capacity> events;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionMidiOutput)
};
