#pragma once

#include "differential/reference/FixedList.h"
#include "differential/reference/SequencerModule.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace kandrel::reference
{
//==============================================================================
/** The engine's front: routes each played note to a module, tracks the trigger notes
    that narrow that choice, silences everything on request and takes new module settings.
*/
class Sequencer final
{
public:
    static constexpr int numModules = 4;

    /** The highest rhythm index a grid module file can set. */
    static constexpr int lastGridRhythm = 4;
    using ModuleList = FixedList<SequencerModule*, (size_t) numModules>;

    explicit Sequencer (juce::AudioProcessorValueTreeState& state);

    bool isTriggerMessage (const juce::MidiMessage& message);
    void handleTriggerMessage (const juce::MidiMessage& message);
    void routeNoteOff (juce::MidiMessage message);
    void routeNoteOn (juce::MidiMessage message);
    void noteOnModeRandomSelection (juce::MidiMessage message);
    void noteOnModeRoundRobin (juce::MidiMessage message);
    void noteOnModeRandomHold (juce::MidiMessage message);
    ModuleList eligibleModules();
    void forceNoteOff (juce::MidiMessage message);
    void allNotesOff (juce::MidiBuffer& midiMessages, int n);
    void replaceModuleState (std::unordered_map<juce::String, float>& settings, int moduleIndex);

    /** Puts a module's settings back as they were at construction: not loaded, every
        rhythm and beat off. Like replaceModuleState, it only stores values and may run
        while blocks are processed. */
    void clearModuleState (int moduleIndex);

    /** Counts the samples of a block towards the two-second hold of mode 3; stops at the
        largest count instead of wrapping round to a negative one. */
    void advanceNoteOnTimer (int n);

    /** Restarts the random source from a known value, so that tests can repeat a run. */
    void seed (std::uint32_t value);

    bool isEligible (const SequencerModule& module) const;

    double sampleRate = 0.0;
    std::vector<std::unique_ptr<SequencerModule>> modules;
    std::unordered_map<int, SequencerModule*> noteToModule;
    juce::MidiKeyboardState keyboardState;
    ModuleList activeModules;
    std::random_device randomDevice { "/dev/urandom" };
    std::mt19937 generator { randomDevice() };
    std::uniform_real_distribution<float> distribution { 0.0f, 1.0f };
    std::atomic<float>* modeParameter = nullptr;
    std::vector<std::atomic<float>*> noteNumberParameters;
    int roundRobinIndex = 0;
    int samplesSinceNoteOn = 0;
    SequencerModule* lastChosenModule = nullptr;

private:
    /** The note's entry in noteToModule, or null for a note number it cannot hold. */
    SequencerModule** findModuleEntry (const juce::MidiMessage& message);
    SequencerModule* drawModule (const ModuleList& candidates);
    void sendToModule (SequencerModule& module, const juce::MidiMessage& message);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sequencer)
};
} // namespace kandrel::reference
