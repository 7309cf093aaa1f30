#pragma once

#include "TestPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

//==============================================================================
/** Loads a built VST3 or LV2 bundle the way a host does and drives it block by block.

    The plug-in is created through JUCE's VST3 or LV2 hosting, which also prepares it,
    keeps its buses, parameters and state. VST3 blocks, however, are handed to the
    plug-in's VST3 processor directly: JUCE's hosting moves every incoming controller
    message to the start of its block and keeps only its last value, while a host sends
    controllers (the sustain pedal above all) as parameter changes at their own sample
    offsets. LV2 carries MIDI as timed bytes, so LV2 blocks go through JUCE's hosting.

    Both formats get the same input and transport: events at one offset in the order a
    VST3 plug-in receives them, and a block without a host position as a VST3 plug-in sees
    one (stopped, nothing else known). LV2 has no loop points, so those never reach an
    LV2 plug-in.

    All calls belong on the message thread.
*/
class PluginHost final
{
public:
    enum class Format
    {
        vst3,
        lv2
    };

    /** The format of a bundle, by its name: a .lv2 folder is LV2, anything else VST3. */
    static Format formatOf (const juce::File& bundle);
    static juce::String nameOf (Format format);

    /** Loads the plug-in in the bundle; on failure returns nullptr and describes why. */
    static std::unique_ptr<PluginHost> load (const juce::File& bundle, juce::String& error);

    ~PluginHost();

    Format getFormat() const noexcept;

    juce::AudioPluginInstance& getInstance() noexcept;
    const juce::PluginDescription& getDescription() const noexcept;
    TestPlayHead& getPlayHead() noexcept;

    /** Makes the LV2 plug-in hear the play head as some LV2 hosts tell it: a position only
        in a block where the transport did more than run on from the last block (it started,
        stopped, jumped or changed tempo or metre), none in the others. By default, and
        always for VST3, every block carries the position.
    */
    void setLv2PositionOnlyOnChange (bool shouldSendOnlyOnChange) noexcept;

    /** How many LV2 blocks have carried a position so far. */
    int getNumLv2PositionsSent() const noexcept;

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

    /** The CPU time, in seconds, the calling thread spent in the plug-in's own processing
        call during the last block: for VST3 the processor's process(), without the
        host's conversions of the events on either side of it; for LV2 JUCE's hosted
        processBlock. For benchmarks of what the plug-in costs a host. */
    double getLastProcessCpuSeconds() const noexcept;

    /** The audio the plug-in left in the last block's output bus. */
    const juce::AudioBuffer<float>& getLastAudio() const noexcept;

    //==============================================================================
    /** The plug-in's own parameters, in its order: without the bypass switch, and without
        the MIDI-controller stand-ins that the VST3 wrapper adds.
    */
    juce::Array<juce::AudioProcessorParameter*> getPluginParameters() const;

    /** Finds one of the plug-in's parameters by its name (our parameters are named by ID). */
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;

    /** Sets a parameter (normalised 0 to 1) as host automation would; it reaches the
        processor at the start of the next block. Returns false for an unknown name.
    */
    bool setParameter (const juce::String& name, float normalisedValue);

    /** The names in the plug-in's program lists as a host's program menu reads them: for
        VST3 through its unit info (JUCE's hosting lists programs only where there are
        several), for LV2 its presets.
    */
    juce::StringArray getProgramNames() const;

    //==============================================================================
    /** The whole state as JUCE's hosting saves it in a project: for VST3 an XML document
        around the component block, for LV2 the plug-in's state as Turtle.
    */
    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& state);

    /** The state block the format carries for the plug-in: for VST3 the component block
        (the plug-in's own block with JUCE's private trailer), for LV2 the block inside
        the state string.
    */
    juce::MemoryBlock getComponentState();

    /** Restores a state block (for example one built from module files) as the format
        carries it; a block saved by either format restores in both.
    */
    void setComponentState (const juce::MemoryBlock& componentState);

    /** The plug-in's own state block, as its getStateInformation wrote it: the same in
        both formats for the same state.
    */
    juce::MemoryBlock getPluginState();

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
