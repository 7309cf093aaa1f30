#pragma once

#include "engine/BlockEvents.h"
#include "engine/Sequencer.h"
#include "modulefiles/KeptModuleText.h"
#include "modulefiles/ModuleFile.h"
#include "modulefiles/PlainXmlDocument.h"
#include "modulefiles/StateTreeLayout.h"
#include "plugin/HostRounding.h"
#include "plugin/ParameterIds.h"
#include "plugin/PassThroughNotes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

//==============================================================================
/** The plug-in: four pattern modules driven by the notes the host sends.

    Owns the parameters and their state tree, the pattern engine and the names of
    the loaded module files, and answers the host's fixed questions.
*/
class KandrelAudioProcessor final : public juce::AudioProcessor, public juce::Button::Listener
{
public:
    KandrelAudioProcessor();
    ~KandrelAudioProcessor() override;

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

    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void setNameTree (juce::ValueTree& nameTree);
    void loadModuleState (juce::ValueTree& state, int moduleIndex);

    /** A copy of the whole state tree, as the next save will write it. Reach the module
        trees through this rather than the parameters' own state, where a module restored
        from a saved block is never built. */
    juce::ValueTree copyState();

    /** Loads a module file into a module: everything that follows the user's choice in
        the load dialog. Returns false, changing nothing, when the file cannot be used.
    */
    bool loadModuleFile (int moduleIndex, const juce::File& file);

    /** Plays and keeps an edit of a module's pattern, given as the text of the module file
        it would be saved as, of the kind the extension names: loaded as a file of that text
        would be, under the module's name marked as edited. Returns false, changing
        nothing, when the text is not a module file the plug-in reads.
    */
    bool loadEditedModule (int moduleIndex, const juce::String& documentText, const juce::String& extension);

    /** Empties a module as a fresh instance has it: no pattern, the name "empty". */
    void unloadModule (int moduleIndex);

    /** A module's tree as the next save writes it (an invalid tree for no such module). */
    juce::ValueTree getModuleTree (int moduleIndex);

    /** Counts every change of a module's tree (a load, an edit, an unload, a restore), so
        that a view of the module can tell that it no longer shows what plays. */
    int getModuleRevision (int moduleIndex) const;

    /** A module's name with the mark of an edit, given once however often it is edited. */
    static juce::String editedName (const juce::String& name);

    /** The name without the mark of an edit. */
    static juce::String uneditedName (const juce::String& name);

    std::vector<juce::String> getPresetNames() const;

    /** The folder the load dialog opens in; created on demand. */
    static juce::File getModuleFileFolder();

    //==============================================================================
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState valueTreeState;
    Sequencer sequencer { ParameterIds::bindEngine (valueTreeState) };

    juce::AudioPlayHead::CurrentPositionInfo lastPositionInfo;
    std::array<juce::String, (size_t) EngineConstants::numModules> moduleNames { StateTreeLayout::emptyModuleName, StateTreeLayout::emptyModuleName, StateTreeLayout::emptyModuleName, StateTreeLayout::emptyModuleName };

    // 64 bits, so that the free-running clock never wraps round however long it runs.
    std::int64_t internalSamplePosition = 0;
    double sampleRate = 0.0;
    bool wasPlaying = false;
    bool allNotesOffPending = false;

private:
    void readTransport (int numSamples);
    void readHostPosition (const juce::AudioPlayHead::PositionInfo& position, int numSamples, double rate);
    void carryOutAllNotesOff (int numSamples);
    void sendKeptEventsAfterHostEvents (juce::MidiBuffer& midiMessages);
    void takeOwnStorage (juce::MidiBuffer& midiMessages);
    juce::MidiBuffer* findParkedOwnStorage() noexcept;
    void signalEditorRefresh();

    /** Puts a module's tree and name into the state, as every load, edit and unload does;
        the caller hands the engine the module's settings under the state lock. */
    void installModule (int moduleIndex, const juce::ValueTree& moduleTree, const juce::String& name, const KeptModuleText& kept = {});

    /** Plays and keeps a module file's text under the file's name, or for an edit under the
        module's name marked as edited; false, changing nothing, for a text the plug-in does
        not read, or an edit of no known kind. */
    bool loadModuleText (int moduleIndex, const juce::String& text, const juce::String& extension, const juce::String& fileName, bool isEdit);
    void followPassedInput (const juce::MidiBuffer& midiMessages);

    /** The checked UTF-8 text of a state block, or nothing for a block that is not one. */
    static std::string_view readStateBlock (const void* data, int sizeInBytes);

    void restoreState (const PlainXmlDocument& outline, juce::MemoryBlock&& text);
    void restoreState (juce::ValueTree& state);
    void applyModuleState (const juce::ValueTree& state, int moduleIndex, const ModuleSettings& settings);
    void addUnbuiltModules (juce::ValueTree& copy) const;
    void writeState (const juce::ValueTree& state, juce::OutputStream& out) const;

    /** The block layout that copyXmlToBinary writes and getXmlFromBinary reads. */
    static constexpr juce::uint32 stateBlockMagic = 0x21324356;

    // A load from the editor and a restore from the host may run on two threads at once.
    // Each holds this throughout, as do the reads that save the state or show the names,
    // so that the engine, the saved tree and the names always describe the same modules.
    // Never taken on the audio thread.
    mutable juce::CriticalSection stateLock;

    // A restore of a saved block, and a load or edit of a plain module file, read the
    // module's settings straight from its text and leave the module's tree without its
    // children in the state, keeping the text: building thousands of small trees is most
    // of the work, a host opening a project asks for none of them, and a save writes the
    // modules from their text. Copies of the state (copyState) get the children built.
    std::array<KeptModuleText, (size_t) EngineConstants::numModules> keptModules {};
    std::array<int, (size_t) EngineConstants::numModules> moduleRevisions {};

    // What the plug-in writes into a block's buffer goes into storage of ours, made with
    // room for it before the first block, so that a buffer never grows on the audio
    // thread, however small the host's was: the host's buffer takes one of these two in
    // exchange whenever it holds the host's own storage (JUCE's buffers tell no one their
    // room), which is parked here (never freed here). A host that hands over the same
    // buffer every block, as JUCE's wrappers do, keeps one of ours from then on.
    //
    // `eventRoom` bytes suffice for anything the plug-in writes, whatever the host sends:
    // into a buffer it writes at most maxEventsPerBlock events of its own, of at most
    // three bytes each (the engine's output, and an all-notes-off, each cut to what a
    // host takes); keys held across Play end through the engine's own list of the block's
    // events, never through a buffer; and a stop's all-notes-off beside the host's events
    // takes its room before theirs, the two cut to what a host takes.
    static constexpr int eventRoom = 1 << 15;
    static_assert (eventRoom >= EngineConstants::maxEventsPerBlock * BlockEvents::maxBytesPerEvent,
                   "a buffer of ours holds a block's most events with room over");
    std::array<juce::MidiBuffer, 2> parkedBuffers;
    std::array<const juce::uint8*, 2> ownStorage {};
    bool isOwnStorage (const juce::MidiBuffer& buffer) const noexcept;
    static void makeRoom (juce::MidiBuffer& buffer);

    // Kept across prepares, restores and all-notes-offs: a key held through any of them
    // is still held on the instrument.
    PassThroughNotes passThroughNotes;

    // Where the last block ended, so that a host's rounding of its position never plays
    // a note twice or skips one at a block boundary.
    HostRounding hostRounding;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KandrelAudioProcessor)
};
