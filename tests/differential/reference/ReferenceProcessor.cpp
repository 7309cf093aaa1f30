/*
 * Consumes the incoming MIDI of each block and puts the modules' generated notes in its place.
 * While the transport runs, a block reads the position, trades buffers, pays any owed note-offs,
 * dispatches the events to the sequencer and then renders the modules. While it is stopped or
 * bypassed, events pass through and note-offs end what was sounding; the two flags wasPlaying and
 * allNotesOffPending carry that debt between blocks. Loading a project or a module file updates
 * both the sequencer and the value tree, which must stay in step.
 */
#include "differential/reference/ReferenceProcessor.h"

#include "differential/reference/ModuleTreeAnalysis.h"

#include <cstdlib>

namespace kandrel::reference
{
namespace
{
using Parameter = juce::AudioProcessorValueTreeState::Parameter;
using Attributes = juce::AudioProcessorValueTreeStateParameterAttributes;

// The id doubles as the parameter's name and label.
std::unique_ptr<Parameter> makeParameter (const juce::String& id,
                                          juce::NormalisableRange<float> range,
                                          float defaultValue,
                                          bool discrete,
                                          bool boolean)
{
    // The parameters are driven by the editor and the saved state only: hosts are told
    // that none of them can be automated.
    return std::make_unique<Parameter> (juce::ParameterID { id, 0 },
                                        id,
                                        range,
                                        defaultValue,
                                        Attributes().withLabel (id).withAutomatable (false).withDiscrete (discrete).withBoolean (boolean));
}

/** The release range maps linearly onto 0 to 10 seconds without snapping. */
juce::NormalisableRange<float> makeReleaseRange()
{
    // The functions convert from 0..1, convert to 0..1 and snap, in that order. A normalised 0.25
    // becomes 2.5 seconds, and 2.5 turns back into 0.25.
    return { 0.0f,
             10.0f,
             [] (float, float end, float normalised)
             { return end * normalised; },
             [] (float, float end, float value)
             { return value / end; },
             [] (float, float, float value)
             { return value; } };
}
/** True for a message whose bytes are all usable: a status byte first, then data
    bytes of 0 to 127 (a system-exclusive message may end with its end byte). */
bool hasValidDataBytes (const juce::uint8* data, int numBytes)
{
    // The length is tested first so that an empty message is never read. The bytes 90 3C 40 pass,
    // 3C 40 fails for want of a status byte, and 90 3C 80 fails on its last byte.
    if (numBytes <= 0 || data[0] < 0x80)
        return false;

    const auto last = (data[0] == 0xf0 && data[numBytes - 1] == 0xf7) ? numBytes - 1 : numBytes;

    for (int i = 1; i < last; ++i)
        if (data[i] >= 0x80)
            return false;

    return true;
}

// Matches controller 64 on any channel, as the mask drops the channel bits, and at any pedal
// value.
bool isSustainPedal (const juce::MidiMessage& m)
{
    const auto* data = m.getRawData();
    return m.getRawDataSize() >= 2 && (data[0] & 0xf0) == 0xb0 && data[1] == 64;
}

// A note-on with velocity 0 counts as a note-off, as MIDI defines it. The status is read before
// the length is tested, so the message needs at least one byte.
bool isNoteOff (const juce::MidiMessage& m)
{
    const auto* data = m.getRawData();
    const auto status = data[0] & 0xf0;
    return m.getRawDataSize() >= 3 && (status == 0x80 || (status == 0x90 && data[2] == 0));
}

bool isNoteOn (const juce::MidiMessage& m)
{
    const auto* data = m.getRawData();
    return m.getRawDataSize() >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0;
}

constexpr int numModules = 4;
// The name tree follows the module trees, which take child positions 0 to 3. Modules are found by
// position, so these places must not shift.
constexpr int nameTreeIndex = 4;
} // namespace

//==============================================================================
ReferenceProcessor::ReferenceProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , valueTreeState (*this, &undoManager, "state", createParameterLayout())
{
    // Puts a placeholder at every module position, so that loading a file later can replace the
    // child at that index without moving the others.
    auto state = valueTreeState.copyState();

    for (int i = 0; i < numModules; ++i)
        state.addChild (juce::ValueTree ("emptyTree" + juce::String (i)), i, nullptr);

    juce::ValueTree nameTree ("nameTree");
    setNameTree (nameTree);
    state.addChild (nameTree, nameTreeIndex, nullptr);

    valueTreeState.replaceState (state);
}

ReferenceProcessor::~ReferenceProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout ReferenceProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeParameter ("loadSaveState", { 0.0f, 1.0f, 1.0f }, 0.0f, true, true));
    layout.add (makeParameter ("modeSelect", { 1.0f, 4.0f, 1.0f }, 1.0f, true, false));

    // Only the default note differs from set to set: index 0 starts at note 1 and index 4 at note
    // 5.
    for (int i = 0; i <= 4; ++i)
    {
        layout.add (makeParameter ("moduleOnOff" + juce::String (i), { 0.0f, 1.0f }, 0.0f, true, true));
        layout.add (makeParameter ("moduleNoteNumber" + juce::String (i), { 1.0f, 127.0f }, (float) (i + 1), true, false));
        layout.add (makeParameter ("moduleRelease" + juce::String (i), makeReleaseRange(), 0.0f, false, false));
    }

    return layout;
}

//==============================================================================
const juce::String ReferenceProcessor::getName() const { return "Kandrel"; }

void ReferenceProcessor::prepareToPlay (double newSampleRate, int newSamplesPerBlock)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;

    for (auto& module : sequencer.modules)
        for (auto& voice : module->voices)
            voice->prepare (newSampleRate);

    sequencer.sampleRate = newSampleRate;
    sequencer.samplesSinceNoteOn = 0;

    // The host's buffer and this one trade places every block (see processBlock), so both
    // carry output in turn; this one starts with room for a dense block's events.
    incomingEvents.ensureSize (1 << 15);

    wasPlaying = false;
    // Notes may still be sounding from before the restart, so the first block that can carry
    // note-offs sends them.
    allNotesOffPending = true;
}

// There is no MIDI buffer to write to here, so the note-offs are only noted as owed.
void ReferenceProcessor::releaseResources()
{
    wasPlaying = false;
    allNotesOffPending = true;
}

// Fills lastPositionInfo for the coming block, from the host if it reports a position and
// otherwise from an internal sample counter.
void ReferenceProcessor::readTransport (int numSamples)
{
    // Starting from defaults keeps a value the host leaves out this time from lingering from an
    // earlier block.
    lastPositionInfo = {};

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            // A tempo of zero or below is ignored and the default stays; the time signature below
            // is filtered the same way.
            if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
                lastPositionInfo.bpm = *bpm;

            if (const auto timeSig = position->getTimeSignature())
            {
                if (timeSig->numerator > 0)
                    lastPositionInfo.timeSigNumerator = timeSig->numerator;

                if (timeSig->denominator > 0)
                    lastPositionInfo.timeSigDenominator = timeSig->denominator;
            }

            if (const auto ppq = position->getPpqPosition())
                lastPositionInfo.ppqPosition = *ppq;

            if (const auto loop = position->getLoopPoints())
            {
                lastPositionInfo.ppqLoopStart = loop->ppqStart;
                lastPositionInfo.ppqLoopEnd = loop->ppqEnd;
            }

            lastPositionInfo.isPlaying = position->getIsPlaying();
            lastPositionInfo.isLooping = position->getIsLooping();
            // The internal clock does not advance while the host supplies positions, so it later
            // resumes where it stopped.
            return;
        }
    }

    // Without a host position the plug-in runs on its own 120 bpm clock.
    const auto rate = getSampleRate() > 0.0 ? getSampleRate()
                                            : (sampleRate > 0.0 ? sampleRate : 44100.0);
    lastPositionInfo.bpm = 120.0;
    lastPositionInfo.isPlaying = true;
    // At 120 bpm two quarter notes pass each second: with a rate of 48000, sample 24000 is at
    // quarter note 1.
    lastPositionInfo.ppqPosition = (2.0 / rate) * (double) internalSamplePosition;
    // Advanced only after the position is worked out, so that the block gets the position of its
    // first sample.
    internalSamplePosition += juce::jmax (numSamples, 0);
}

// Settles or keeps the debt of note-offs. The flag is cleared only once they have been written.
void ReferenceProcessor::carryOutAllNotesOff (juce::MidiBuffer& midiMessages, int numSamples)
{
    // A block without samples cannot carry the note-offs; they stay owed until one can.
    if (numSamples <= 0)
    {
        allNotesOffPending = true;
        return;
    }

    sequencer.allNotesOff (midiMessages, numSamples);
    allNotesOffPending = false;
}

// Takes one of two paths. A stopped transport leaves the incoming events in the buffer; a running
// one empties it and fills it with the modules' output.
void ReferenceProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    buffer.clear();
    const auto numSamples = buffer.getNumSamples();

    readTransport (numSamples);

    if (! lastPositionInfo.isPlaying)
    {
        // These events leave unchanged, and passThroughKeys is shown each of them. Once the
        // transport runs, takeNoteOff decides which events still go out as they came.
        for (const auto metadata : midiMessages) // intended difference 3
            passThroughKeys.passed (metadata.data, metadata.numBytes);

        // Worked out before both flags are reset. carryOutAllNotesOff raises the pending flag
        // again if the block has no samples, so the debt is not lost.
        const auto owed = allNotesOffPending || wasPlaying;
        allNotesOffPending = false;
        wasPlaying = false;

        if (owed)
            carryOutAllNotesOff (midiMessages, numSamples);

        return;
    }

    // Emptied before the swap because this buffer becomes the output; anything left in it would be
    // sent to the host.
    incomingEvents.clear();
    incomingEvents.swapWith (midiMessages);

    // Done before any new event is dispatched, so that the clean-up concerns earlier notes and not
    // those this block starts.
    if (allNotesOffPending)
        carryOutAllNotesOff (midiMessages, numSamples);

    wasPlaying = true;

    for (const auto metadata : incomingEvents)
    {
        // A malformed event is dropped altogether: it is neither passed on nor dispatched.
        if (! hasValidDataBytes (metadata.data, metadata.numBytes))
            continue;

        // An event passed on here is still dispatched below; the two do not exclude each other.
        if (passThroughKeys.takeNoteOff (metadata.data, metadata.numBytes)) // intended difference 3
            midiMessages.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

        // Only the first bytes of a long message can matter to the dispatch; keeping
        // them spares a heap copy of system-exclusive data.
        dispatch (juce::MidiMessage (metadata.data,
                                     juce::jmin (metadata.numBytes, 3),
                                     (double) metadata.samplePosition));
    }

    incomingEvents.clear();

    // Rendering waits until every event has been dispatched, so each module sees the whole block's
    // input, and all of them append to the same output buffer.
    for (auto& module : sequencer.modules)
        module->renderBlock (midiMessages, lastPositionInfo, numSamples);

    sequencer.advanceNoteOnTimer (juce::jmax (numSamples, 0));
}

// Sends an event down the first branch that fits, so the order matters: a trigger message is never
// routed as an ordinary note as well. The pedal goes to every module, and anything that fits no
// branch is ignored.
void ReferenceProcessor::dispatch (const juce::MidiMessage& message)
{
    if (isSustainPedal (message))
    {
        for (auto& module : sequencer.modules)
            module->addMessage (message);
    }
    else if (sequencer.isTriggerMessage (message))
    {
        sequencer.handleTriggerMessage (message);
    }
    else if (isNoteOff (message))
    {
        sequencer.routeNoteOff (message);
    }
    else if (isNoteOn (message))
    {
        sequencer.routeNoteOn (message);
    }
}

void ReferenceProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    buffer.clear();

    for (const auto metadata : midiMessages) // intended difference 3
        passThroughKeys.passed (metadata.data, metadata.numBytes);

    // Clearing this keeps a stopped block after the bypass from sending the note-offs again; if
    // this block has no samples, the pending flag still records them.
    wasPlaying = false;
    carryOutAllNotesOff (midiMessages, buffer.getNumSamples());
}

double ReferenceProcessor::getTailLengthSeconds() const { return 0.0; }
bool ReferenceProcessor::acceptsMidi() const { return true; }
bool ReferenceProcessor::producesMidi() const { return true; }
bool ReferenceProcessor::isMidiEffect() const { return true; }

juce::AudioProcessorEditor* ReferenceProcessor::createEditor() { return nullptr; }
bool ReferenceProcessor::hasEditor() const { return false; }

int ReferenceProcessor::getNumPrograms() { return 1; }
int ReferenceProcessor::getCurrentProgram() { return 0; }
void ReferenceProcessor::setCurrentProgram (int) {}
const juce::String ReferenceProcessor::getProgramName (int) { return {}; }
void ReferenceProcessor::changeProgramName (int, const juce::String&) {}

// Accepts a mono or stereo output and requires the main input to be disabled, since the audio is
// always silent.
bool ReferenceProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet().isDisabled();
}

//==============================================================================
void ReferenceProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = valueTreeState.copyState();

    if (! state.isValid())
        return;

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> ReferenceProcessor::parseStateBlock (const void* data, int sizeInBytes)
{
    // The block layout that copyXmlToBinary writes; the text is checked before JUCE's
    // parser sees it, since a project file is outside input like any other.
    constexpr juce::uint32 magic = 0x21324356;

    // The header is four bytes of magic and four of length. A block of 8 bytes or fewer has no
    // text, and testing the size first keeps the header reads inside the data.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    // A stored length with its top bit set turns negative in the cast and is refused with zero.
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    // The shorter of the stored and the actual length wins: a 108-byte block that claims 500 bytes
    // of text is read for 100.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                              juce::jmin (sizeInBytes - 8, length));

    if (! ModuleTreeAnalysis::isSafeToParse (text))
        return {};

    return juce::parseXML (text);
}

// Data that cannot be parsed returns early and leaves the current project as it was.
void ReferenceProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseStateBlock (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    if (! state.isValid())
        return;

    // Each module is taken from the new tree by position before that tree becomes the current
    // state.
    for (int i = 0; i < numModules; ++i)
        loadModuleState (state, i);

    valueTreeState.replaceState (state);
    signalEditorRefresh();
}

void ReferenceProcessor::loadModuleState (juce::ValueTree& state, int moduleIndex)
{
    const auto names = state.getChildWithName ("nameTree");
    // A project without a name tree, or without this property, gives an empty name.
    moduleNames[(size_t) moduleIndex] = names.getProperty ("module" + juce::String (moduleIndex)).toString();

    // A missing child yields an invalid tree with nothing to walk, so its file type comes out as
    // -1 and the module is cleared below.
    auto moduleTree = state.getChild (moduleIndex);
    SettingsMap settings;
    analyseParameterTree (moduleTree, settings);

    // analyse always stores this key, so the lookup does not invent a 0 that would pass for a
    // detailed file.
    const auto fileType = settings["fileType"];

    if (fileType == 0.0f || fileType == 1.0f)
        sequencer.replaceModuleState (settings, moduleIndex);
    else
        sequencer.clearModuleState (moduleIndex); // the restored project never loaded this module
}

void ReferenceProcessor::analyseParameterTree (juce::ValueTree& moduleTree, SettingsMap& settings)
{
    ModuleTreeAnalysis::analyse (moduleTree, settings);
}

void ReferenceProcessor::signalEditorRefresh()
{
    // Read by the editor's paint; deliberately not a host-visible parameter change.
    if (auto* flag = valueTreeState.getRawParameterValue ("loadSaveState"))
        flag->store (1.0f);
}

//==============================================================================
void ReferenceProcessor::setNameTree (juce::ValueTree& nameTree)
{
    if (! nameTree.isValid())
        return;

    for (int i = 0; i < 4; ++i)
        nameTree.setProperty ("module" + juce::String (i), moduleNames[(size_t) i], nullptr);
}

std::vector<juce::String> ReferenceProcessor::getPresetNames() const
{
    return { moduleNames[0], moduleNames[1], moduleNames[2], moduleNames[3] };
}

// Replaces one module with the contents of a file. All checks that can fail come before the first
// change, so a false result means that sequencer, names and state are untouched.
bool ReferenceProcessor::loadModuleFile (int moduleIndex, const juce::File& file)
{
    if (moduleIndex < 0 || moduleIndex >= numModules || ! file.existsAsFile())
        return false;

    // Tested on the file itself, so that an oversized one is never read into memory.
    if (file.getSize() > (juce::int64) ModuleTreeAnalysis::maxDocumentBytes)
        return false;

    const auto text = file.loadFileAsString();

    if (! ModuleTreeAnalysis::isSafeToParse (text))
        return false;

    const auto xml = juce::parseXML (text);

    if (xml == nullptr)
        return false;

    auto moduleTree = juce::ValueTree::fromXml (*xml);

    if (! moduleTree.isValid())
        return false;

    juce::ValueTree fileTypeTree ("fileType");

    // Without a known extension the child stays empty, and the analysis skips a child that has no
    // properties.
    if (const auto fileType = ModuleTreeAnalysis::fileTypeForExtension (file.getFileExtension()))
        fileTypeTree.setProperty ("fileType", *fileType, nullptr);

    // Appended last because the last file-type child wins, so the extension overrides such a child
    // already in the file.
    moduleTree.appendChild (fileTypeTree, nullptr);

    SettingsMap settings;
    analyseParameterTree (moduleTree, settings);

    // Names belong in the state's own name tree, so a copy inside the file is left out of the
    // module.
    moduleTree.removeChild (moduleTree.getChildWithName ("nameTree"), nullptr);

    auto state = valueTreeState.copyState();
    // Removing and inserting at the same index keeps the other modules and the name tree in their
    // places.
    state.removeChild (moduleIndex, nullptr);
    state.addChild (moduleTree, moduleIndex, nullptr);

    sequencer.replaceModuleState (settings, moduleIndex);
    // Must come before setNameTree, which copies the names from this array into the new tree.
    moduleNames[(size_t) moduleIndex] = file.getFileNameWithoutExtension();

    juce::ValueTree nameTree ("nameTree");
    setNameTree (nameTree);
    state.removeChild (nameTreeIndex, nullptr);
    state.addChild (nameTree, nameTreeIndex, nullptr);

    valueTreeState.replaceState (state);
    signalEditorRefresh();
    return true;
}
} // namespace kandrel::reference
