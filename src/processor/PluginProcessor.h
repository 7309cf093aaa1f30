/*
 * Declares the processor that a host drives through JUCE's callbacks: prepareToPlay comes before
 * playback, then each block goes to processBlock or, under bypass, to processBlockBypassed. The
 * transport and timing fields are members rather than locals, so what one block leaves in them is
 * there for the next.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <unordered_map>
#include <vector>

//==============================================================================
/** The plug-in: four pattern modules driven by the notes the host sends.

    Owns the parameters and their state tree, the pattern engine and the names of
    the loaded module files, and answers the host's fixed questions.
*/
class KandrelAudioProcessor final : public juce::AudioProcessor, public juce::Button::Listener
{
public:
    using SettingsMap = std::unordered_map<juce::String, float>;

    KandrelAudioProcessor();
    ~KandrelAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    // The parameters carry a "new" prefix because plain sampleRate and samplesPerBlock would hide
    // the members of those names.
    void prepareToPlay (double newSampleRate, int newSamplesPerBlock) override;
    void releaseResources() override;
    // Overriding only the float forms would hide the base class's double overloads, hence the
    // using declarations below.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    // The caller takes ownership of the returned editor and deletes it.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    // Reads back what getStateInformation wrote, so a format change in one must be matched in the
    // other.
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // A ValueTree is a reference-counted handle, so edits made through it reach every other holder
    // of the same tree.
    void setNameTree (juce::ValueTree& nameTree);

    std::vector<juce::String> getPresetNames() const;

    //==============================================================================
    juce::UndoManager undoManager;
    // Members are built in declaration order, so undoManager must stay above this to exist first
    // and be destroyed last.
    juce::AudioProcessorValueTreeState valueTreeState;

    juce::AudioPlayHead::CurrentPositionInfo lastPositionInfo;
    // Indices run from 0 to 3.
    std::array<juce::String, 4> moduleNames { "empty", "empty", "empty", "empty" };
    int internalSamplePosition = 0;
    double sampleRate = 0.0;
    int samplesPerBlock = 0;
    bool wasPlaying = false;
    bool allNotesOffPending = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KandrelAudioProcessor)
};
