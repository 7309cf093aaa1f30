#pragma once

#include "differential/reference/FixedList.h"
#include "differential/reference/MidiVoice.h"
#include "differential/reference/RhythmModule.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace kandrel::reference
{
//==============================================================================
/** One of the four modules: 16 voices that play its 32 rhythms, each voice for one note
    that the player holds.
*/
class SequencerModule final
{
public:
    static constexpr int numVoices = 16;
    static constexpr int numRhythms = 32;

    SequencerModule (int index, juce::AudioProcessorValueTreeState& state);

    /** Takes a note-on, a note-off or a sustain-pedal message; anything else is ignored. */
    void addMessage (juce::MidiMessage message);

    /** Plays one block and appends the module's events to midiMessages. */
    void renderBlock (juce::MidiBuffer& midiMessages, const juce::AudioPlayHead::CurrentPositionInfo& position, int n);

    /** Lays the active rhythms out one after another; returns the cycle length in bars. */
    float layOutRhythms();

    /** Returns every voice in use to the idle voices and forgets which note had which voice. */
    void releaseAllVoices();

    int moduleIndex;
    std::vector<std::unique_ptr<MidiVoice>> voices;
    FixedList<MidiVoice*, numVoices> activeVoices;
    FixedList<MidiVoice*, numVoices> freeVoices;
    std::array<MidiVoice*, 128> noteToVoice {};
    std::vector<std::unique_ptr<RhythmModule>> rhythms;
    std::atomic<float> barOffset { 0.0f };
    std::atomic<bool> moduleLoaded { false };
    bool sustainPedalDown = false;
    std::atomic<float>* onOffParameter = nullptr;

private:
    void startNote (const juce::MidiMessage& message, int noteNumber);
    void giveNoteToVoice (MidiVoice& voice, const juce::MidiMessage& message, int noteNumber);
    void playBeat (Beat& beat, float rhythmStart, juce::MidiBuffer& midiMessages);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerModule)
};
} // namespace kandrel::reference
