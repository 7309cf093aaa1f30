#pragma once

#include "differential/reference/MidiController.h"

#include <atomic>

namespace kandrel::reference
{
//==============================================================================
/** A voice: plays its module's pattern with the pitch and velocity of one played note,
    and fades out over the module's release time once the key is let go.
*/
class MidiVoice final : public MidiController
{
public:
    explicit MidiVoice (std::atomic<float>* releaseTimeParameter, int poolCapacity = defaultPoolCapacity);

    void prepare (double rate);

    /** Starts or restarts the voice; the queues are flushed at the next window update. */
    void addNoteOn (juce::MidiMessage message, bool sustainPedalDown);

    void modifyMessage (juce::MidiMessage& message, int sampleOffset) override;
    bool generateNewNotes() override { return active; }

    void advanceRelease (int n);
    void startRelease (double timestamp);
    void stopVoice (int offset);

    /** Forgets the cycle's anchor, the envelope and the flags. The queues are left alone:
        whoever calls this has sent, or will flush, what they hold. */
    void resetState();

    juce::MidiMessage playedNoteOn { juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127) };
    bool active = false;
    bool keyDown = false;
    bool sustained = false;
    bool releasing = false;
    std::atomic<float>* releaseParameter = nullptr;
    float releaseLevel = 0.0f;
    double releaseLength = 0.0;
    double releaseElapsed = 0.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiVoice)
};
} // namespace kandrel::reference
