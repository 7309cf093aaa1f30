#pragma once

#include "TestPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

//==============================================================================
/** Loads a built VST3 bundle the way a host does and drives it block by block.

    The plug-in is created through JUCE's VST3 hosting, which also prepares it, keeps its
    buses, parameters and state. Blocks, however, are handed to the plug-in's VST3
    processor directly: JUCE's hosting moves every incoming controller message to the
    start of its block and keeps only its last value, while a host sends controllers
    (the sustain pedal above all) as parameter changes at their own sample offsets.
    Everything else a block carries (play head, MIDI, bypass) reaches the plug-in as
    any VST3 host sends it.

    All calls belong on the message thread.
*/
class PluginHost final
{
public:
    /** Loads the plug-in in the bundle; on failure returns nullptr and describes why. */
    static std::unique_ptr<PluginHost> load (const juce::File& bundle, juce::String& error);

    ~PluginHost();

    juce::AudioPluginInstance& getInstance() noexcept;
    const juce::PluginDescription& getDescription() const noexcept;
    TestPlayHead& getPlayHead() noexcept;

    //==============================================================================
    /** Asks the plug-in for a bus layout; only possible while not prepared. */
    bool setBusesLayout (const juce::AudioProcessor::BusesLayout& layout);

    /** Activates the plug-in; calling it again re-prepares it with the new settings. */
    void prepare (double sampleRate, int maximumBlockSize);
    void release();
    bool isPrepared() const noexcept;
    double getSampleRate() const noexcept;
    int getMaximumBlockSize() const noexcept;

    /** Runs one block with the play head's current position.

        midiIn's events (sample offsets within the block) go to the plug-in, midiOut is
        cleared and receives what the plug-in sent. A bypassed block goes through the
        plug-in's bypass, as a host's bypass switch does. Events at one offset reach the
        plug-in with controllers, pitch bend and channel pressure first.
    */
    void processBlock (int numSamples, const juce::MidiBuffer& midiIn, juce::MidiBuffer& midiOut, bool bypassed = false);

    /** The audio the plug-in left in the last block's output bus. */
    const juce::AudioBuffer<float>& getLastAudio() const noexcept;

    //==============================================================================
    /** The plug-in's own parameters, in its order: without the bypass switch and the
        MIDI-controller stand-ins that the VST3 wrapper adds.
    */
    juce::Array<juce::AudioProcessorParameter*> getPluginParameters() const;

    /** Finds one of the plug-in's parameters by its name (our parameters are named by ID). */
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;

    /** Sets a parameter (normalised 0 to 1) as host automation would; it reaches the
        processor at the start of the next block. Returns false for an unknown name.
    */
    bool setParameter (const juce::String& name, float normalisedValue);

    /** The names in the plug-in's VST3 program lists, read through its unit info as a
        host's program menu reads them (JUCE's hosting lists programs only where there
        are several).
    */
    juce::StringArray getProgramNames() const;

    //==============================================================================
    /** The whole VST3 state as JUCE's hosting saves it in a project. */
    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& state);

    /** The plug-in component's own state block, as the plug-in wrote it. */
    juce::MemoryBlock getComponentState();

    /** Restores a component state block (for example one built from module files). */
    void setComponentState (const juce::MemoryBlock& componentState);

    //==============================================================================
    /** Keeps Xlib from ending the process on an X error, and from calling an error
        handler that an unloaded plug-in left behind. Harmless without a display.
    */
    static void installLenientXErrorHandler();

private:
    struct Pimpl;
    explicit PluginHost (std::unique_ptr<Pimpl>);

    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHost)
};
