#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/** A small velocity-sensitive synthesiser for hearing a pattern: a few voices of a soft
    plucked tone with a short envelope. The envelope's release is short, so a held note's
    end is heard where the pattern puts its note-off.
*/
class AuditionSynth final
{
public:
    AuditionSynth();

    void prepare (double sampleRate);

    /** Adds the block's sound for the events in midi to buffer (audio thread, no allocation). */
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int numSamples);

private:
    juce::Synthesiser synth;

    static constexpr int numVoices = 12;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionSynth)
};
