#include "audition/AuditionEngine.h"

namespace
{
constexpr int auditionModule = 0;
constexpr int midiChannel = 1;
} // namespace

AuditionEngine::AuditionEngine()
    : mode (EngineParameters::defaultMode)
{
    EngineParameters parameters;
    parameters.mode = &mode;

    for (int i = 0; i < EngineConstants::numModules; ++i)
    {
        const auto index = (size_t) i;
        // The module that plays the pattern is switched on, as a loaded module is in a
        // render of the tool; every other value is the plug-in's own default.
        onOff[index] = i == auditionModule ? 1.0f : EngineParameters::defaultModuleOnOff;
        noteNumber[index] = EngineParameters::defaultModuleNoteNumber (i);
        release[index] = EngineParameters::defaultModuleRelease;
        parameters.moduleOnOff[index] = &onOff[index];
        parameters.moduleNoteNumber[index] = &noteNumber[index];
        parameters.moduleRelease[index] = &release[index];
    }

    sequencer = std::make_unique<Sequencer> (parameters);
}

void AuditionEngine::prepare (double rate, int)
{
    sampleRate = rate;
    sequencer->prepare (rate);
}

void AuditionEngine::setSettings (const ModuleSettings& settings)
{
    // Laid out here rather than read back from the module: only the rendering thread may
    // take the pattern the module publishes.
    cycleBars = CycleLayout::of (settings).cycleBars;
    sequencer->replaceModuleState (auditionModule, settings);
}

void AuditionEngine::setNote (int newPitch, int newVelocity)
{
    pitch = juce::jlimit (0, 127, newPitch);
    velocity = juce::jlimit (1, 127, newVelocity);
}

void AuditionEngine::setTempo (double newBpm)
{
    bpm = juce::jlimit (minBpm, maxBpm, newBpm);
}

void AuditionEngine::start()
{
    startRequested = true;
}

void AuditionEngine::stop()
{
    stopRequested = true;
}

void AuditionEngine::releaseNote (int offsetInNextBlock)
{
    releaseOffset = juce::jmax (0, offsetInNextBlock);
}

float AuditionEngine::getCycleBars() const noexcept
{
    return cycleBars.load();
}

void AuditionEngine::renderBlock (juce::MidiBuffer& midi, int numSamples)
{
    midi.clear();

    // As the plug-in does when the transport stops: every owed note-off at once.
    if (stopRequested.exchange (false) && playing.load())
    {
        sequencer->allNotesOff (midi, numSamples);
        heldPitch = -1;
        playing = false;
    }

    if (startRequested.exchange (false))
    {
        // The plug-in's first block after it starts playing carries its all-notes-off.
        sequencer->allNotesOff (midi, numSamples);

        ppqAtTempo = 0.0;
        samplesAtTempo = 0;
        tempoPlaying = bpm.load();
        heldPitch = pitch.load();
        playing = true;

        const auto noteOn = juce::MidiMessage::noteOn (midiChannel, heldPitch, (juce::uint8) velocity.load());
        sequencer->handleMessage (noteOn, sequencer->classify (noteOn));
    }

    if (! playing.load())
        return;

    // At its place in the block, as the processor hands the engine a host's note-off.
    if (const auto offset = releaseOffset.exchange (-1); offset >= 0 && heldPitch >= 0)
    {
        const auto noteOff = juce::MidiMessage::noteOff (midiChannel, heldPitch).withTimeStamp (juce::jmin (offset, juce::jmax (0, numSamples - 1)));
        sequencer->handleMessage (noteOff, sequencer->classify (noteOff));
        heldPitch = -1;
    }

    // The position is worked out from the samples played since the tempo last changed, as a
    // host's transport gives it, rather than summed block by block.
    if (const auto now = bpm.load(); now != tempoPlaying)
    {
        ppqAtTempo = positionAt (samplesAtTempo);
        samplesAtTempo = 0;
        tempoPlaying = now;
    }

    juce::AudioPlayHead::CurrentPositionInfo position;
    position.bpm = tempoPlaying;
    position.timeSigNumerator = beatsPerBar;
    position.timeSigDenominator = 4;
    position.ppqPosition = positionAt (samplesAtTempo);
    position.isPlaying = true;

    sequencer->renderBlock (midi, position, numSamples);

    samplesAtTempo += numSamples;
    positionInBars = positionAt (samplesAtTempo) / beatsPerBar;
}

double AuditionEngine::positionAt (juce::int64 samplesSinceTempo) const noexcept
{
    return ppqAtTempo + (double) samplesSinceTempo * tempoPlaying / 60.0 / sampleRate;
}
