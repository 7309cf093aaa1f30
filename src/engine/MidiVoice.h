#pragma once

#include "engine/MidiController.h"

#include <atomic>

//==============================================================================
/** A voice: plays its module's pattern with the pitch and velocity of one played note,
    and fades out over the module's release time once the key is let go.
*/
class MidiVoice final : public MidiController
{
public:
    explicit MidiVoice (std::atomic<float>* releaseTimeParameter, int poolCapacity = defaultPoolCapacity);

    /** A voice whose queues draw on a store shared with other voices; dueScratch as for
        TimedNoteOffQueue. */
    MidiVoice (std::atomic<float>* releaseTimeParameter, MessagePool& sharedStore, TimedNoteOffQueue::EntryNumber* dueScratch);

    void prepare (double rate);

    /** Starts or restarts the voice; the queues are flushed at the next window update. */
    void press (const juce::MidiMessage& noteOn, bool pedalDown);

    /** The key is let go: the release starts unless the pedal holds the voice. */
    void release (double timestamp);

    /** The pedal moved: letting it go starts the release of a voice whose key is up. */
    void setSustain (bool pedalDown, double timestamp);

    /** Sends at offset 0 every note-off owed, and one for the played note if the voice
        plays and the block has samples; then forgets the voice's state. With
        firstNoteOffsOnly, a note's repeated note-offs may be left out (see
        sendFirstOwedNoteOffsAndForget). */
    void flushEverything (BlockEvents& events, int n, bool firstNoteOffsOnly = false);

    void modifyMessage (juce::MidiMessage& message, int sampleOffset) override;

    /** Scales a note message's velocity by the played velocity, less the release fade;
        leaves its note number alone. */
    void scaleVelocity (juce::MidiMessage& message) const;

    /** The velocity byte a note of a template velocity byte is sent with for a key of the
        played velocity byte, less a release fade of releaseLevel (0 to 1): the rule
        scaleVelocity applies, for those who show what the engine will send. */
    static juce::uint8 scaledVelocity (juce::uint8 templateVelocity, juce::uint8 playedVelocity, float releaseLevel = 0.0f) noexcept;

    /** The note a beat with these settings plays for this voice's played note. */
    int transposedNote (float octaveInSemitones, float semitone) const noexcept;
    bool generateNewNotes() override { return active; }

    void advanceRelease (int n);
    void startRelease (double timestamp);
    void stopVoice (int offset);

    /** Forgets the cycle's anchor, the envelope and the flags. The queues are left alone:
        whoever calls this has sent, or will flush, what they hold. */
    void resetState();

    const juce::MidiMessage& getPlayedNoteOn() const noexcept { return playedNoteOn; }
    bool isActive() const noexcept { return active; }

private:
    // Tests that read the key and envelope state.
    friend struct MidiVoiceTestAccess;

    /** The level, 0 to 1, of which scaledVelocity is the byte. */
    static float scaledLevel (juce::uint8 templateVelocity, juce::uint8 playedVelocity, float releaseLevel) noexcept;

    juce::MidiMessage playedNoteOn { juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127) };
    bool active = false;
    bool keyDown = false;
    bool sustained = false;
    bool releasing = false;
    std::atomic<float>* releaseParameter = nullptr;
    float releaseLevel = 0.0f;
    double releaseLength = 0.0;
    double releaseElapsed = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiVoice)
};
