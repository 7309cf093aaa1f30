#pragma once

#include "audition/AuditionEngine.h"
#include "audition/AuditionMidiOutput.h"
#include "audition/AuditionSynth.h"

#include <juce_audio_devices/juce_audio_devices.h>

//==============================================================================
/** Plays the audition engine through the built-in synthesiser on the default audio
    output. Without an output device it stays silent and says why; the engine can still
    be rendered offline.
*/
class AuditionPlayer final : private juce::AudioIODeviceCallback
{
public:
    explicit AuditionPlayer (AuditionEngine& engine);
    ~AuditionPlayer() override;

    /** Opens the default output; fails with why (no device, a server, CI). */
    juce::Result openDevice();

    bool hasDevice() const noexcept { return deviceOpen; }

    /** Where the engine's MIDI goes as well as to the synthesiser, or nowhere (nullptr);
        the output must outlive its use here, which ends when this returns. */
    void setMidiOutput (AuditionMidiOutput* output);

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    AuditionEngine& engine;
    AuditionSynth synth;
    juce::AudioDeviceManager deviceManager;
    juce::MidiBuffer events;
    AuditionMidiOutput* midiOutput = nullptr; // changed under the device's callback lock
    double sampleRate = EngineConstants::defaultSampleRate;
    bool deviceOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPlayer)
};
