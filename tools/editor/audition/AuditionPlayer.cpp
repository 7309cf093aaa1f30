#include "audition/AuditionPlayer.h"

namespace
{
constexpr int eventsRoom = 1 << 15;
}

AuditionPlayer::AuditionPlayer (AuditionEngine& e)
    : engine (e)
{
}

AuditionPlayer::~AuditionPlayer()
{
    deviceManager.removeAudioCallback (this);
    deviceManager.closeAudioDevice();
}

juce::Result AuditionPlayer::openDevice()
{
    const auto error = deviceManager.initialiseWithDefaultDevices (0, 2);

    if (error.isNotEmpty())
        return juce::Result::fail (error);

    if (deviceManager.getCurrentAudioDevice() == nullptr)
        return juce::Result::fail ("no audio output device");

    deviceManager.addAudioCallback (this);
    deviceOpen = true;
    return juce::Result::ok();
}

void AuditionPlayer::setMidiOutput (AuditionMidiOutput* output)
{
    const juce::ScopedLock lock (deviceManager.getAudioCallbackLock());
    midiOutput = output;
}

void AuditionPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    events.ensureSize (eventsRoom);
    sampleRate = device->getCurrentSampleRate();
    engine.prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
    synth.prepare (device->getCurrentSampleRate());
}

void AuditionPlayer::audioDeviceStopped() {}

void AuditionPlayer::audioDeviceIOCallbackWithContext (const float* const*,
                                                       int,
                                                       float* const* outputChannelData,
                                                       int numOutputChannels,
                                                       int numSamples,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    juce::AudioBuffer<float> output (outputChannelData, numOutputChannels, numSamples);
    output.clear();
    engine.renderBlock (events, numSamples);
    synth.render (output, events, numSamples);

    if (midiOutput != nullptr)
        midiOutput->push (events, sampleRate, juce::Time::getMillisecondCounterHiRes());
}
