#include "audition/AuditionSynth.h"

#include <cmath>

namespace
{
struct AnyNote final : public juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

/** A sine with its octave, shaped by an ADSR; velocity sets the level. */
class PluckVoice final : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound* sound) override { return dynamic_cast<AnyNote*> (sound) != nullptr; }

    void startNote (int note, float velocity, juce::SynthesiserSound*, int) override
    {
        phase = 0.0;
        phaseStep = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / getSampleRate();
        level = 0.25f * velocity * velocity;
        envelope.setSampleRate (getSampleRate());
        envelope.setParameters ({ 0.003f, 0.25f, 0.35f, 0.08f });
        envelope.noteOn();
    }

    void stopNote (float, bool allowTailOff) override
    {
        if (allowTailOff)
        {
            envelope.noteOff();
        }
        else
        {
            envelope.reset();
            clearCurrentNote();
        }
    }

    using juce::SynthesiserVoice::renderNextBlock;

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples) override
    {
        if (! isVoiceActive())
            return;

        for (int i = start; i < start + numSamples; ++i)
        {
            const auto sample = level * envelope.getNextSample()
                                * (float) (std::sin (phase) + 0.3 * std::sin (2.0 * phase));
            phase += phaseStep;

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.addSample (channel, i, sample);

            if (! envelope.isActive())
            {
                clearCurrentNote();
                break;
            }
        }
    }

private:
    juce::ADSR envelope;
    double phase = 0.0, phaseStep = 0.0;
    float level = 0.0f;
};
} // namespace

AuditionSynth::AuditionSynth()
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new PluckVoice());

    synth.addSound (new AnyNote());
}

void AuditionSynth::prepare (double sampleRate)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
}

void AuditionSynth::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int numSamples)
{
    synth.renderNextBlock (buffer, midi, 0, numSamples);
}
