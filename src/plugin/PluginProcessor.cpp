#include "plugin/PluginProcessor.h"

#include "engine/MidiBytes.h"
#include "modulefiles/ModuleFile.h"
#include "modulefiles/ModuleSettingsReader.h"
#include "modulefiles/PlainXmlWriter.h"
#include "modulefiles/SafeXmlReader.h"
#include "modulefiles/StateTreeLayout.h"
#include "plugin/ModuleLibrary.h"
#include "plugin/ParameterIds.h"
#include "plugin/editor/PluginEditor.h"

#include <cstdlib>
#include <cstring>

namespace
{
using Parameter = juce::AudioProcessorValueTreeState::Parameter;
using Attributes = juce::AudioProcessorValueTreeStateParameterAttributes;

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
    return { 0.0f,
             10.0f,
             [] (float, float end, float normalised)
             { return end * normalised; },
             [] (float, float end, float value)
             { return value / end; },
             [] (float, float, float value)
             { return value; } };
}

} // namespace

//==============================================================================
KandrelAudioProcessor::KandrelAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , valueTreeState (*this, &undoManager, "state", createParameterLayout())
{
    auto state = valueTreeState.copyState();

    for (int i = 0; i < EngineConstants::numModules; ++i)
        state.addChild (juce::ValueTree (StateTreeLayout::emptyModuleTree (i)), i, nullptr);

    juce::ValueTree nameTree (StateTreeLayout::nameTree());
    setNameTree (nameTree);
    state.addChild (nameTree, StateTreeLayout::nameTreeIndex, nullptr);

    valueTreeState.replaceState (state);
}

KandrelAudioProcessor::~KandrelAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout KandrelAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeParameter (ParameterIds::loadSaveState, { 0.0f, 1.0f, 1.0f }, 0.0f, true, true));
    layout.add (makeParameter (ParameterIds::modeSelect, { RoutingMode::lowest, RoutingMode::highest, 1.0f }, EngineParameters::defaultMode, true, false));

    for (int i = 0; i < ParameterIds::numModuleParameterSets; ++i)
    {
        layout.add (makeParameter (ParameterIds::moduleOnOff (i), { 0.0f, 1.0f }, EngineParameters::defaultModuleOnOff, true, true));
        layout.add (makeParameter (ParameterIds::moduleNoteNumber (i), { 1.0f, 127.0f }, EngineParameters::defaultModuleNoteNumber (i), true, false));
        layout.add (makeParameter (ParameterIds::moduleRelease (i), makeReleaseRange(), EngineParameters::defaultModuleRelease, false, false));
    }

    return layout;
}

//==============================================================================
const juce::String KandrelAudioProcessor::getName() const { return "Kandrel"; }

void KandrelAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    sequencer.prepare (newSampleRate);
    hostRounding.forget();

    // The host's buffer takes one of these whenever it has no room (see processBlock).
    for (size_t i = 0; i < parkedBuffers.size(); ++i)
    {
        makeRoom (parkedBuffers[i]);
        ownStorage[i] = parkedBuffers[i].data.getRawDataPointer();
    }

    wasPlaying = false;
    allNotesOffPending = true;
}

void KandrelAudioProcessor::releaseResources()
{
    wasPlaying = false;
    allNotesOffPending = true;
}

void KandrelAudioProcessor::readTransport (int numSamples)
{
    lastPositionInfo = {};

    const auto rate = getSampleRate() > 0.0 ? getSampleRate()
                                            : (sampleRate > 0.0 ? sampleRate : EngineConstants::defaultSampleRate);

    // Under LV2 the bundle's entry point has completed the host's position for every
    // block before JUCE's client reads it (Lv2ControlInput).
    auto* head = getPlayHead();
    const auto position = head != nullptr ? head->getPosition() : juce::nullopt;

    if (position.hasValue())
    {
        readHostPosition (*position, numSamples, rate);
        return;
    }

    // Without a host position the plug-in runs on its own 120 bpm clock.
    hostRounding.forget();
    lastPositionInfo.bpm = EngineConstants::defaultBpm;
    lastPositionInfo.isPlaying = true;
    lastPositionInfo.ppqPosition = EngineConstants::defaultBpm / 60.0 / rate * (double) internalSamplePosition;
    internalSamplePosition += juce::jmax (numSamples, 0);
}

void KandrelAudioProcessor::readHostPosition (const juce::AudioPlayHead::PositionInfo& position, int numSamples, double rate)
{
    if (const auto bpm = position.getBpm(); bpm.hasValue() && *bpm > 0.0)
        lastPositionInfo.bpm = *bpm;

    if (const auto timeSig = position.getTimeSignature())
    {
        if (timeSig->numerator > 0)
            lastPositionInfo.timeSigNumerator = timeSig->numerator;

        if (timeSig->denominator > 0)
            lastPositionInfo.timeSigDenominator = timeSig->denominator;
    }

    if (const auto loop = position.getLoopPoints())
    {
        lastPositionInfo.ppqLoopStart = loop->ppqStart;
        lastPositionInfo.ppqLoopEnd = loop->ppqEnd;
    }

    lastPositionInfo.isPlaying = position.getIsPlaying();
    lastPositionInfo.isLooping = position.getIsLooping();

    const auto ppq = position.getPpqPosition();
    const auto sample = position.getTimeInSamples() ? std::optional<juce::int64> (*position.getTimeInSamples()) : std::nullopt;
    const auto counts = ppq.hasValue() && lastPositionInfo.isPlaying;

    if (ppq.hasValue())
        lastPositionInfo.ppqPosition = hostRounding.startOfBlock (*ppq, counts, lastPositionInfo.bpm, sample);

    hostRounding.blockPlayed (lastPositionInfo.ppqPosition, counts, lastPositionInfo.bpm, sample, numSamples, rate);
}

void KandrelAudioProcessor::makeRoom (juce::MidiBuffer& buffer)
{
    // Whatever storage the buffer holds (the host's, parked here, may be smaller) gives
    // way to exactly the room. MidiBuffer::ensureSize reserves half as much again as it
    // is asked for, and eight bytes: asked for two thirds, it reserves the room. Nothing
    // is written into it, so making it costs no more than the allocation.
    buffer.clear();
    buffer.data.minimiseStorageOverheads();
    buffer.ensureSize ((size_t) (eventRoom - 8) * 2 / 3);
}

bool KandrelAudioProcessor::isOwnStorage (const juce::MidiBuffer& buffer) const noexcept
{
    const auto* storage = buffer.data.getRawDataPointer();
    return storage != nullptr && (storage == ownStorage[0] || storage == ownStorage[1]);
}

juce::MidiBuffer* KandrelAudioProcessor::findParkedOwnStorage() noexcept
{
    for (auto& buffer : parkedBuffers)
        if (isOwnStorage (buffer))
            return &buffer;

    // Only a host that discards the buffers it was handed runs out of ours.
    return nullptr;
}

void KandrelAudioProcessor::takeOwnStorage (juce::MidiBuffer& midiMessages)
{
    if (isOwnStorage (midiMessages))
        return;

    // The host's storage is parked in exchange, emptied of the input already read.
    if (auto* own = findParkedOwnStorage())
    {
        midiMessages.swapWith (*own);
        own->clear();
    }
}

void KandrelAudioProcessor::carryOutAllNotesOff (int numSamples)
{
    // A block without samples cannot carry the note-offs; they stay owed until one can.
    if (numSamples <= 0)
    {
        allNotesOffPending = true;
        return;
    }

    // The note-offs wait in the engine's list for the block's other events.
    sequencer.allNotesOff (numSamples);
    allNotesOffPending = false;
}

void KandrelAudioProcessor::sendKeptEventsAfterHostEvents (juce::MidiBuffer& midiMessages)
{
    // The note-offs go in where addEvent would put them: into the host's buffer itself if
    // it holds our storage with room beside its events, else, beside a copy of the host's
    // events, into our storage, which the host's buffer takes in exchange.
    const auto keptBytes = sequencer.getKeptEventBytes();

    if (keptBytes == 0 || (isOwnStorage (midiMessages) && eventRoom - midiMessages.data.size() >= keptBytes))
    {
        sequencer.sendKeptEvents (midiMessages);
        return;
    }

    if (auto* own = findParkedOwnStorage())
    {
        sequencer.sendKeptEvents (midiMessages, *own, eventRoom);
        midiMessages.swapWith (*own);
        own->clear();
        return;
    }

    sequencer.sendKeptEvents (midiMessages);
}

void KandrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    buffer.clear();
    const auto numSamples = buffer.getNumSamples();

    readTransport (numSamples);

    if (! lastPositionInfo.isPlaying)
    {
        followPassedInput (midiMessages);

        const auto owed = allNotesOffPending || wasPlaying;
        allNotesOffPending = false;
        wasPlaying = false;

        if (owed)
        {
            carryOutAllNotesOff (numSamples);
            sendKeptEventsAfterHostEvents (midiMessages);
        }

        return;
    }

    if (allNotesOffPending)
        carryOutAllNotesOff (numSamples);

    wasPlaying = true;

    for (const auto metadata : midiMessages)
    {
        if (! MidiBytes::hasCleanDataBytes (metadata.data, metadata.numBytes))
            continue;

        // The instrument had this key's note-on from us while we passed input through;
        // it needs the note-off as well, whatever the engine makes of it.
        if (passThroughNotes.takeNoteOff (metadata.data, metadata.numBytes))
            sequencer.passEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

        // Only the first bytes of a long message can matter to the dispatch; keeping
        // them spares a heap copy of system-exclusive data.
        const juce::MidiMessage message (metadata.data, juce::jmin (metadata.numBytes, 3), (double) metadata.samplePosition);
        sequencer.handleMessage (message, sequencer.classify (message));
    }

    // The input is read; the same buffer carries the output, in storage with room for it.
    takeOwnStorage (midiMessages);
    midiMessages.clear();

    sequencer.renderBlock (midiMessages, lastPositionInfo, numSamples);
}

void KandrelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    buffer.clear();
    followPassedInput (midiMessages);
    wasPlaying = false;
    carryOutAllNotesOff (buffer.getNumSamples());
    sendKeptEventsAfterHostEvents (midiMessages);
}

void KandrelAudioProcessor::followPassedInput (const juce::MidiBuffer& midiMessages)
{
    for (const auto metadata : midiMessages)
        passThroughNotes.followPassedEvent (metadata.data, metadata.numBytes);
}

double KandrelAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KandrelAudioProcessor::acceptsMidi() const { return true; }
bool KandrelAudioProcessor::producesMidi() const { return true; }
bool KandrelAudioProcessor::isMidiEffect() const { return true; }

juce::AudioProcessorEditor* KandrelAudioProcessor::createEditor() { return new KandrelAudioProcessorEditor (*this); }
bool KandrelAudioProcessor::hasEditor() const { return true; }

int KandrelAudioProcessor::getNumPrograms() { return 1; }
int KandrelAudioProcessor::getCurrentProgram() { return 0; }
void KandrelAudioProcessor::setCurrentProgram (int) {}
// Hosts list programs by name, and treat a nameless one as an error.
const juce::String KandrelAudioProcessor::getProgramName (int index) { return index == 0 ? "Default" : juce::String(); }
void KandrelAudioProcessor::changeProgramName (int, const juce::String&) {}

bool KandrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet().isDisabled();
}

//==============================================================================
void KandrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (stateLock);
    const auto state = valueTreeState.copyState();

    if (! state.isValid())
        return;

    // What copyXmlToBinary writes of copyState(): the text's length, the text, a zero.
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt ((int) stateBlockMagic);
        out.writeInt (0);
        writeState (state, out);
        out.writeByte (0);
    }

    static_cast<juce::uint32*> (destData.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) destData.getSize() - 9);
}

void KandrelAudioProcessor::writeState (const juce::ValueTree& state, juce::OutputStream& out) const
{
    // A value only JUCE's writer can write (a state's slots can hold anything restored
    // through the full way) sends the whole state there.
    if (! PlainXmlWriter::canWrite (state))
    {
        auto copy = state.createCopy();
        addUnbuiltModules (copy);
        copy.createXml()->writeTo (out, juce::XmlElement::TextFormat().singleLine());
        return;
    }

    PlainXmlWriter writer (out);
    writer.writeDeclaration();
    writer.writeStartTag (state, state.getNumChildren() > 0);

    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        if (i < EngineConstants::numModules && ! keptModules[(size_t) i].isEmpty())
            keptModules[(size_t) i].write (writer, state.getChild (i));
        else
            writer.writeElement (state.getChild (i));
    }

    if (state.getNumChildren() > 0)
        writer.writeEndTag (state);
}

juce::ValueTree KandrelAudioProcessor::copyState()
{
    const juce::ScopedLock sl (stateLock);
    auto state = valueTreeState.copyState();
    addUnbuiltModules (state);
    return state;
}

std::string_view KandrelAudioProcessor::readStateBlock (const void* data, int sizeInBytes)
{
    // The text is checked before any parser sees it, since a project file is outside input
    // like any other.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateBlockMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* bytes = static_cast<const char*> (data) + 8;
    const auto numBytes = (size_t) juce::jmin (sizeInBytes - 8, length);

    if (! SafeXmlReader::isValidUtf8 (bytes, numBytes))
        return {};

    return { bytes, numBytes };
}

void KandrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto block = readStateBlock (data, sizeInBytes);

    if (block.empty())
        return;

    // A block this plug-in saved is plain XML, read in one pass; anything else takes the
    // checked way through JUCE's parser, with the same result for what both can read.
    // Both read the text up to its first zero byte, where a juce::String's text ends.
    juce::MemoryBlock text (block.data(), block.size());
    const std::string_view kept (static_cast<const char*> (text.getData()), block.size());

    if (const auto outline = PlainXmlDocument::read (kept.substr (0, kept.find ('\0'))))
    {
        restoreState (*outline, std::move (text));
        return;
    }

    std::unique_ptr<juce::XmlElement> xml;

    if (SafeXmlReader::parseDocument (juce::String::fromUTF8 (block.data(), (int) block.size()), xml).failed())
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    if (state.isValid())
        restoreState (state);
}

void KandrelAudioProcessor::restoreState (juce::ValueTree& state)
{
    const juce::ScopedLock sl (stateLock);

    for (int i = 0; i < EngineConstants::numModules; ++i)
        loadModuleState (state, i);

    keptModules = {};
    valueTreeState.replaceState (state);
    signalEditorRefresh();
}

void KandrelAudioProcessor::restoreState (const PlainXmlDocument& outline, juce::MemoryBlock&& text)
{
    auto state = outline.toValueTreeWithoutChildren (PlainXmlDocument::root);
    std::array<ModuleSettings, (size_t) EngineConstants::numModules> settings {};
    std::array<std::string_view, (size_t) EngineConstants::numModules> unbuilt {};
    int index = 0;

    outline.forEachChild (PlainXmlDocument::root, [&] (int child)
                          {
                              const auto& element = outline.getElement (child);

                              if (index < EngineConstants::numModules)
                              {
                                  settings[(size_t) index] = ModuleSettingsReader::read (outline, child).settings;

                                  if (element.end > child + 1)
                                      unbuilt[(size_t) index] = element.text();
                              }

                              const auto keptAsText = index < EngineConstants::numModules && ! unbuilt[(size_t) index].empty();
                              state.appendChild (keptAsText ? outline.toValueTreeWithoutChildren (child) : outline.toValueTree (child), nullptr);
                              ++index; });

    const juce::ScopedLock sl (stateLock);

    for (int i = 0; i < EngineConstants::numModules; ++i)
        applyModuleState (state, i, settings[(size_t) i]);

    const auto block = std::make_shared<const juce::MemoryBlock> (std::move (text));

    for (size_t i = 0; i < keptModules.size(); ++i)
        keptModules[i] = unbuilt[i].empty() ? KeptModuleText() : KeptModuleText (block, unbuilt[i]);

    valueTreeState.replaceState (state);
    signalEditorRefresh();
}

void KandrelAudioProcessor::addUnbuiltModules (juce::ValueTree& copy) const
{
    // Into a copy, never into the live tree: the parameters' timer writes to that tree
    // under the parameter state's own lock, on the message thread, which on Linux is a
    // thread of the plug-in's own until an editor opens, while hosts save from theirs.
    // A copy is also bound to no parameter, so a slot holding a parameter's element
    // (a state's module slots can hold anything) is saved exactly as it was restored.
    for (int i = 0; i < EngineConstants::numModules; ++i)
    {
        auto module = copy.getChild (i);
        keptModules[(size_t) i].appendChildrenTo (module);
    }
}

void KandrelAudioProcessor::loadModuleState (juce::ValueTree& state, int moduleIndex)
{
    applyModuleState (state, moduleIndex, ModuleSettingsReader::read (state.getChild (moduleIndex)).settings);
}

void KandrelAudioProcessor::applyModuleState (const juce::ValueTree& state, int moduleIndex, const ModuleSettings& settings)
{
    const juce::ScopedLock sl (stateLock);
    ++moduleRevisions[(size_t) moduleIndex];
    const auto names = state.getChildWithName (StateTreeLayout::nameTree());
    moduleNames[(size_t) moduleIndex] = names.getProperty (StateTreeLayout::moduleName (moduleIndex)).toString();

    if (settings.kind != ModuleSettings::Kind::none)
        sequencer.replaceModuleState (moduleIndex, settings);
    else
        sequencer.clearModuleState (moduleIndex); // the restored project never loaded this module
}

void KandrelAudioProcessor::signalEditorRefresh()
{
    // Read by the editor's paint; deliberately not a host-visible parameter change.
    if (auto* flag = valueTreeState.getRawParameterValue (ParameterIds::loadSaveState))
        flag->store (1.0f);
}

//==============================================================================
void KandrelAudioProcessor::setNameTree (juce::ValueTree& nameTree)
{
    if (! nameTree.isValid())
        return;

    const juce::ScopedLock sl (stateLock);

    StateTreeLayout::writeNames (nameTree, moduleNames);
}

std::vector<juce::String> KandrelAudioProcessor::getPresetNames() const
{
    const juce::ScopedLock sl (stateLock);
    return { moduleNames[0], moduleNames[1], moduleNames[2], moduleNames[3] };
}

juce::File KandrelAudioProcessor::getModuleFileFolder()
{
    return ModuleLibrary::getUserFolder();
}

void KandrelAudioProcessor::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    const auto folder = getModuleFileFolder();
    folder.createDirectory();

    const auto moduleIndex = std::atoi (button->getName().toRawUTF8());

    if (moduleIndex < 0 || moduleIndex >= EngineConstants::numModules)
        return;

    // JUCE's own dialog (used where the system has none) needs a screen to centre on; a
    // host running without a display has nothing to show it on.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    // Modal loops hang hosts, so the chooser runs asynchronously and the load
    // continues in its callback.
    fileChooser = std::make_unique<juce::FileChooser> ("load from file", folder, ModuleFile::filePatterns);

    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    fileChooser->launchAsync (flags, [this, moduleIndex] (const juce::FileChooser& chooser)
                              {
                                  const auto file = chooser.getResult();

                                  if (file != juce::File() && loadModuleFile (moduleIndex, file))
                                      ModuleLibrary::addRecentFile (file); });
}

bool KandrelAudioProcessor::loadModuleFile (int moduleIndex, const juce::File& file)
{
    if (moduleIndex < 0 || moduleIndex >= EngineConstants::numModules)
        return false;

    // Any extension is loaded: one of no known kind gives a "fileType" child without a
    // value, which the engine ignores while the module still takes the file's name.
    juce::String text;

    if (ModuleFile::readText (file, text).failed())
        return false;

    return loadModuleText (moduleIndex, text, file.getFileExtension(), file.getFileNameWithoutExtension(), false);
}

bool KandrelAudioProcessor::loadModuleText (int moduleIndex, const juce::String& text, const juce::String& extension, const juce::String& fileName, bool isEdit)
{
    // A plain file is kept as its text; anything else is read into a tree the full way.
    // An edit must play, and takes the module's name with the mark of an edit.
    const auto install = [&] (const ModuleSettingsReader::Reading& reading, const juce::ValueTree& tree, const KeptModuleText& kept)
    {
        if (isEdit && reading.settings.kind == ModuleSettings::Kind::none)
            return false;

        const juce::ScopedLock sl (stateLock);
        sequencer.replaceModuleState (moduleIndex, reading.settings);
        installModule (moduleIndex, tree, isEdit ? editedName (moduleNames[(size_t) moduleIndex]) : fileName, kept);
        return true;
    };

    if (const auto loaded = KeptModuleText::fromModuleFile (text, extension))
        return install (loaded->reading, loaded->tree, loaded->kept);

    ModuleFile::Contents contents;

    if (ModuleFile::parse (text, extension, contents).failed())
        return false;

    return install (contents.reading, contents.tree, {});
}

bool KandrelAudioProcessor::loadEditedModule (int moduleIndex, const juce::String& documentText, const juce::String& extension)
{
    if (moduleIndex < 0 || moduleIndex >= EngineConstants::numModules)
        return false;

    // Read as the same text saved to a file would be, so that what plays now is what a
    // save of the edit and a later load of that file play.
    return loadModuleText (moduleIndex, documentText, extension, {}, true);
}

void KandrelAudioProcessor::unloadModule (int moduleIndex)
{
    if (moduleIndex < 0 || moduleIndex >= EngineConstants::numModules)
        return;

    const juce::ScopedLock sl (stateLock);
    sequencer.clearModuleState (moduleIndex);
    installModule (moduleIndex, juce::ValueTree (StateTreeLayout::emptyModuleTree (moduleIndex)), StateTreeLayout::emptyModuleName);
}

void KandrelAudioProcessor::installModule (int moduleIndex, const juce::ValueTree& moduleTree, const juce::String& name, const KeptModuleText& kept)
{
    const juce::ScopedLock sl (stateLock);
    auto state = valueTreeState.copyState();
    keptModules[(size_t) moduleIndex] = kept;
    moduleNames[(size_t) moduleIndex] = name;
    ++moduleRevisions[(size_t) moduleIndex];

    StateTreeLayout::placeModule (state, moduleIndex, moduleTree, moduleNames);
    valueTreeState.replaceState (state);
    signalEditorRefresh();
}

int KandrelAudioProcessor::getModuleRevision (int moduleIndex) const
{
    const juce::ScopedLock sl (stateLock);
    return juce::isPositiveAndBelow (moduleIndex, EngineConstants::numModules) ? moduleRevisions[(size_t) moduleIndex] : 0;
}

juce::ValueTree KandrelAudioProcessor::getModuleTree (int moduleIndex)
{
    return copyState().getChild (moduleIndex);
}

namespace
{
constexpr const char* editMark = " (edited)";
}

juce::String KandrelAudioProcessor::editedName (const juce::String& name)
{
    if (name.endsWith (editMark))
        return name;

    return (name == StateTreeLayout::emptyModuleName ? juce::String ("untitled") : name) + editMark;
}

juce::String KandrelAudioProcessor::uneditedName (const juce::String& name)
{
    return name.endsWith (editMark) ? name.dropLastCharacters ((int) std::strlen (editMark)) : name;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KandrelAudioProcessor();
}
