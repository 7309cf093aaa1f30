#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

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

    for (int i = 0; i < 4; ++i)
        state.addChild (juce::ValueTree ("emptyTree" + juce::String (i)), i, nullptr);

    juce::ValueTree nameTree ("nameTree");
    setNameTree (nameTree);
    state.addChild (nameTree, 4, nullptr);

    valueTreeState.replaceState (state);
}

KandrelAudioProcessor::~KandrelAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout KandrelAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeParameter ("loadSaveState", { 0.0f, 1.0f, 1.0f }, 0.0f, true, true));
    layout.add (makeParameter ("modeSelect", { 1.0f, 4.0f, 1.0f }, 1.0f, true, false));

    for (int i = 0; i <= 4; ++i)
    {
        layout.add (makeParameter ("moduleOnOff" + juce::String (i), { 0.0f, 1.0f }, 0.0f, true, true));
        layout.add (makeParameter ("moduleNoteNumber" + juce::String (i), { 1.0f, 127.0f }, (float) (i + 1), true, false));
        layout.add (makeParameter ("moduleRelease" + juce::String (i), makeReleaseRange(), 0.0f, false, false));
    }

    return layout;
}

//==============================================================================
const juce::String KandrelAudioProcessor::getName() const { return "Kandrel"; }

void KandrelAudioProcessor::prepareToPlay (double newSampleRate, int newSamplesPerBlock)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    wasPlaying = false;
    allNotesOffPending = true;
}

void KandrelAudioProcessor::releaseResources()
{
    wasPlaying = false;
    allNotesOffPending = true;
}

void KandrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

void KandrelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    wasPlaying = false;
    allNotesOffPending = false;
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
const juce::String KandrelAudioProcessor::getProgramName (int) { return {}; }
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
    const auto state = valueTreeState.copyState();

    if (! state.isValid())
        return;

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KandrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
void KandrelAudioProcessor::setNameTree (juce::ValueTree& nameTree)
{
    if (! nameTree.isValid())
        return;

    for (int i = 0; i < 4; ++i)
        nameTree.setProperty ("module" + juce::String (i), moduleNames[(size_t) i], nullptr);
}

std::vector<juce::String> KandrelAudioProcessor::getPresetNames() const
{
    return { moduleNames[0], moduleNames[1], moduleNames[2], moduleNames[3] };
}

void KandrelAudioProcessor::buttonClicked (juce::Button*) {}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KandrelAudioProcessor();
}
