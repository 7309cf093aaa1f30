#pragma once

#include "differential/IntendedDifferences.h"
#include "differential/reference/Sequencer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kandrel::reference
{
//==============================================================================
/** The plug-in as it stepped its blocks before patterns were compiled, kept as the
    yardstick that the differential test holds the real processor to. A faithful copy:
    only the editor and the file dialog are left out.
*/
class ReferenceProcessor final : public juce::AudioProcessor
{
public:
    using SettingsMap = std::unordered_map<juce::String, float>;

    ReferenceProcessor();
    ~ReferenceProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int newSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void analyseParameterTree (juce::ValueTree& moduleTree, SettingsMap& settings);
    void setNameTree (juce::ValueTree& nameTree);
    void loadModuleState (juce::ValueTree& state, int moduleIndex);

    /** Loads a module file into a module: everything that follows the user's choice in
        the load dialog. Returns false, changing nothing, when the file cannot be used.
    */
    bool loadModuleFile (int moduleIndex, const juce::File& file);

    std::vector<juce::String> getPresetNames() const;

    //==============================================================================
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState valueTreeState;
    Sequencer sequencer { valueTreeState };

    juce::AudioPlayHead::CurrentPositionInfo lastPositionInfo;
    std::array<juce::String, 4> moduleNames { "empty", "empty", "empty", "empty" };

    // 64 bits, so that the free-running clock never wraps round however long it runs.
    std::int64_t internalSamplePosition = 0;
    double sampleRate = 0.0;
    int samplesPerBlock = 0;
    bool wasPlaying = false;
    bool allNotesOffPending = false;

private:
    void readTransport (int numSamples);
    void dispatch (const juce::MidiMessage& message);
    void carryOutAllNotesOff (juce::MidiBuffer& midiMessages, int numSamples);
    void signalEditorRefresh();

    static std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);

    // Incoming events are swapped into this buffer rather than copied out of the host's,
    // so that taking them costs no allocation once both buffers have grown.
    juce::MidiBuffer incomingEvents;
    intended::PassThroughKeys passThroughKeys; // intended difference 3

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceProcessor)
};
} // namespace kandrel::reference
