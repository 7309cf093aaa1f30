#include "PluginHost.h"

#include "Vst3ParameterChanges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>

#if JUCE_LINUX || JUCE_BSD
    #include <dlfcn.h>
#endif

namespace
{
constexpr int numMidiChannels = 16;
const juce::String controllerParameterPrefix ("MIDI CC ");

Steinberg::Vst::ParamID toVstParamId (const juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return (Steinberg::Vst::ParamID) hosted->getParameterID().getLargeIntValue();

    return Steinberg::Vst::kNoParamId;
}

// The normalised values JUCE's hosting uses for the controllers that VST3 carries as
// parameters; the plug-in side turns them back into the same 7- or 14-bit values.
struct ControlChange
{
    int number;
    double value;
};

juce::Optional<ControlChange> toControlChange (const juce::MidiMessage& message)
{
    if (message.isController())
        return ControlChange { message.getControllerNumber(), message.getControllerValue() / 127.0 };

    if (message.isPitchWheel())
        return ControlChange { Steinberg::Vst::kPitchBend, message.getPitchWheelValue() / 16383.0 };

    if (message.isChannelPressure())
        return ControlChange { Steinberg::Vst::kAfterTouch, message.getChannelPressureValue() / 127.0 };

    return juce::nullopt;
}

void fillProcessContext (Steinberg::Vst::ProcessContext& context,
                         const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                         double sampleRate)
{
    using Steinberg::Vst::ProcessContext;

    context = {};
    context.sampleRate = sampleRate;

    if (! position.hasValue())
        return;

    context.projectTimeSamples = position->getTimeInSamples().orFallback (0);

    if (const auto bpm = position->getBpm())
    {
        context.state |= ProcessContext::kTempoValid;
        context.tempo = *bpm;
    }

    if (const auto loop = position->getLoopPoints())
    {
        context.state |= ProcessContext::kCycleValid;
        context.cycleStartMusic = loop->ppqStart;
        context.cycleEndMusic = loop->ppqEnd;
    }

    if (const auto signature = position->getTimeSignature())
    {
        context.state |= ProcessContext::kTimeSigValid;
        context.timeSigNumerator = signature->numerator;
        context.timeSigDenominator = signature->denominator;
    }

    if (const auto ppq = position->getPpqPosition())
    {
        context.state |= ProcessContext::kProjectTimeMusicValid;
        context.projectTimeMusic = *ppq;
    }

    if (const auto barStart = position->getPpqPositionOfLastBarStart())
    {
        context.state |= ProcessContext::kBarPositionValid;
        context.barPositionMusic = *barStart;
    }

    if (position->getIsPlaying())
        context.state |= ProcessContext::kPlaying;

    if (position->getIsRecording())
        context.state |= ProcessContext::kRecording;

    if (position->getIsLooping())
        context.state |= ProcessContext::kCycleActive;
}

//==============================================================================
// JUCE's VST3 client puts the controllers a host sends as parameter changes into the
// plug-in's buffer before the block's events, parameter by parameter in the order the
// host first named each one: an LV2 plug-in gets its input in that order too.
juce::MidiBuffer inVst3Order (const juce::MidiBuffer& input)
{
    struct Group
    {
        int channel, number;
    };

    std::vector<Group> groups;
    juce::MidiBuffer ordered;

    for (const auto metadata : input)
    {
        const auto message = metadata.getMessage();

        if (const auto control = toControlChange (message))
        {
            const Group group { message.getChannel(), control->number };

            if (std::none_of (groups.begin(), groups.end(), [&] (const Group& g)
                              { return g.channel == group.channel && g.number == group.number; }))
                groups.push_back (group);
        }
    }

    for (const auto& group : groups)
        for (const auto metadata : input)
        {
            const auto message = metadata.getMessage();
            const auto control = toControlChange (message);

            if (control.hasValue() && message.getChannel() == group.channel && control->number == group.number)
                ordered.addEvent (message, metadata.samplePosition);
        }

    for (const auto metadata : input)
        if (! toControlChange (metadata.getMessage()).hasValue())
            ordered.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    return ordered;
}

/** What an LV2 plug-in hears of the test play head, block by block. */
class Lv2PlayHead final : public juce::AudioPlayHead
{
public:
    explicit Lv2PlayHead (TestPlayHead& sourceToUse)
        : source (sourceToUse)
    {
    }

    void setOnlyOnChange (bool shouldSendOnlyOnChange) noexcept
    {
        onlyOnChange = shouldSendOnlyOnChange;
        restart();
    }

    /** The next block carries the position whatever it is, as an LV2 host's first block
        after activating a plug-in does. */
    void restart() noexcept { previous = juce::nullopt; }

    /** Decides what the block about to run carries: JUCE's LV2 hosting writes a position
        whenever the play head has one. A VST3 plug-in without a host position sees a
        stopped transport and nothing else, which LV2 carries as a speed of 0.
    */
    void startBlock (int numSamples, double sampleRate)
    {
        const auto position = source.getPosition().orFallback (PositionInfo {});
        const auto movedOnOnly = onlyOnChange && previous.hasValue() && continues (*previous, position);
        current = movedOnOnly ? juce::nullopt : juce::makeOptional (position);

        if (current.hasValue())
            ++numSent;

        previous = movedOn (position, numSamples, sampleRate);
    }

    juce::Optional<PositionInfo> getPosition() const override { return current; }

    int getNumSent() const noexcept { return numSent; }

private:
    /** Where a transport that only runs on will be after a block. */
    static PositionInfo movedOn (PositionInfo position, int numSamples, double sampleRate)
    {
        if (! position.getIsPlaying())
            return position;

        if (const auto samples = position.getTimeInSamples())
            position.setTimeInSamples (*samples + numSamples);

        if (const auto ppq = position.getPpqPosition())
            position.setPpqPosition (*ppq + position.getBpm().orFallback (0.0) / 60.0 * numSamples / sampleRate);

        return position;
    }

    /** True if nothing the time:Position carries has changed but by the transport
        running on: no start, stop, jump, new tempo or new metre. */
    static bool continues (const PositionInfo& expected, const PositionInfo& actual)
    {
        const auto expectedPpq = expected.getPpqPosition();
        const auto actualPpq = actual.getPpqPosition();

        return expected.getIsPlaying() == actual.getIsPlaying()
               && expected.getBpm() == actual.getBpm()
               && expected.getTimeSignature() == actual.getTimeSignature()
               && expected.getTimeInSamples() == actual.getTimeInSamples()
               && expectedPpq.hasValue() == actualPpq.hasValue()
               && std::abs (expectedPpq.orFallback (0.0) - actualPpq.orFallback (0.0)) < 1.0e-6;
    }

    TestPlayHead& source;
    bool onlyOnChange = false;
    juce::Optional<PositionInfo> current { PositionInfo {} }, previous;
    int numSent = 0;
};

/** The URI of the plug-in a bundle's manifest declares. */
juce::String lv2UriOf (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    const auto declaration = manifest.indexOf ("a lv2:Plugin");

    if (declaration < 0)
        return {};

    const auto head = manifest.substring (0, declaration);
    const auto start = head.lastIndexOfChar ('<');
    const auto end = head.lastIndexOfChar ('>');
    return start >= 0 && end > start ? head.substring (start + 1, end) : juce::String();
}

/** The release a bundle's Turtle names (doap:revision), which JUCE's LV2 hosting does not
    read: empty when there is none. */
juce::String lv2VersionOf (const juce::File& bundle)
{
    for (const auto& turtle : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
    {
        const auto text = turtle.loadFileAsString();
        const auto at = text.indexOf ("doap:revision \"");

        if (at >= 0)
            return text.substring (at).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    }

    return {};
}

// The block JUCE's VST3 client hands the plug-in: a component block without the private
// data JUCE appends (8 zero bytes, the data, its size and an identifier).
juce::MemoryBlock withoutVst3Trailer (const juce::MemoryBlock& component)
{
    static const juce::String identifier ("JUCEPrivateData");
    const auto idSize = (size_t) identifier.length();
    const auto size = component.getSize();
    const auto* bytes = static_cast<const char*> (component.getData());

    if (size < idSize + 2 * sizeof (juce::uint64) || juce::String (bytes + size - idSize, idSize) != identifier)
        return component;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, bytes + size - idSize - sizeof (juce::uint64), sizeof (privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

    if (privateSize + idSize + 2 * sizeof (juce::uint64) > size)
        return component;

    return { bytes, (size_t) (size - privateSize - idSize - 2 * sizeof (juce::uint64)) };
}

/** CPU time of the calling thread, the clock the benchmarks time with. */
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

#if JUCE_LINUX || JUCE_BSD
int ignoreXError (void*, void*)
{
    return 0;
}
#endif
} // namespace

//==============================================================================
struct PluginHost::Pimpl
{
    Format format = Format::vst3;
    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    TestPlayHead playHead;
    Lv2PlayHead lv2PlayHead { playHead };
    juce::String lv2Uri;
    juce::File lv2Home;

    bool prepared = false;
    double sampleRate = 0.0;
    double lastProcessCpuSeconds = 0.0;
    int maximumBlockSize = 0;

    std::array<std::array<Steinberg::Vst::ParamID, Steinberg::Vst::kCountCtrlNumber>, numMidiChannels> controllerIds;
    Steinberg::Vst::ParamID bypassId = Steinberg::Vst::kNoParamId;

    struct PendingChange
    {
        Steinberg::Vst::ParamID id;
        double value;
    };

    std::vector<PendingChange> pendingChanges;

    juce::AudioBuffer<float> audio;
    juce::MidiBuffer eventsForPlugin;
    Vst3ParameterChanges inputChanges, outputChanges;
    juce::VSTComSmartPtr<juce::MidiEventList> inputEvents { new juce::MidiEventList() };
    juce::VSTComSmartPtr<juce::MidiEventList> outputEvents { new juce::MidiEventList() };
    Steinberg::Vst::ProcessContext context {};

    ~Pimpl()
    {
        if (processor != nullptr)
            processor->release();

        if (instance != nullptr && prepared)
            instance->releaseResources();

        instance.reset();
        PluginHost::installLenientXErrorHandler();

        if (lv2Home != juce::File())
            lv2Home.deleteRecursively (false);
    }

    juce::AudioPlayHead* playHeadForPlugin() noexcept
    {
        return format == Format::lv2 ? static_cast<juce::AudioPlayHead*> (&lv2PlayHead) : &playHead;
    }

    /** JUCE's LV2 hosting reads every bundle in ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2
        when it starts, and lilv keeps the first plug-in it meets under a URI: an installed
        copy would hide the bundle asked for. So the hosting starts with a home folder whose
        ~/.lv2 holds only that bundle.
    */
    juce::AudioPluginFormat* createLv2Format (const juce::File& bundle)
    {
        // A name of its own: hosts in processes side by side (ctest runs them so) must never
        // pick the same folder, since each deletes its own when it goes.
        lv2Home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-lv2-home-" + juce::Uuid().toString());
        const auto folder = lv2Home.getChildFile (".lv2");

        if (! folder.createDirectory()
            || ! bundle.createSymbolicLink (folder.getChildFile (bundle.getFileName()), true))
            return nullptr;

        const auto* home = std::getenv ("HOME");
        const juce::String realHome (home != nullptr ? home : "");
        setenv ("HOME", lv2Home.getFullPathName().toRawUTF8(), 1);
        auto* lv2 = new juce::LV2PluginFormat();

        if (home != nullptr)
            setenv ("HOME", realHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");

        return lv2;
    }

    void mapHiddenParameters()
    {
        for (auto& channel : controllerIds)
            channel.fill (Steinberg::Vst::kNoParamId);

        for (auto* parameter : instance->getParameters())
        {
            const auto name = parameter->getName (128);

            if (! name.startsWith (controllerParameterPrefix))
                continue;

            const auto numbers = name.substring (controllerParameterPrefix.length());
            const auto channel = numbers.upToFirstOccurrenceOf ("|", false, false).getIntValue();
            const auto controller = numbers.fromFirstOccurrenceOf ("|", false, false).getIntValue();

            if (juce::isPositiveAndBelow (channel, numMidiChannels)
                && juce::isPositiveAndBelow (controller, (int) Steinberg::Vst::kCountCtrlNumber))
                controllerIds[(size_t) channel][(size_t) controller] = toVstParamId (*parameter);
        }

        if (auto* bypass = instance->getBypassParameter())
            bypassId = toVstParamId (*bypass);
    }

    juce::MemoryBlock lv2StateBlock()
    {
        // lilv writes the state string as one Turtle literal under the plug-in's own
        // property; JUCE's base-64 alphabet needs no escaping.
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        const auto turtle = saved.toString();
        const auto property = turtle.indexOf ("<" + lv2Uri + ":StateString>");
        const auto open = turtle.indexOfChar (property, '"');
        const auto close = open >= 0 ? turtle.indexOfChar (open + 1, '"') : -1;

        juce::MemoryBlock block;

        if (property >= 0 && close > open)
            block.fromBase64Encoding (turtle.substring (open + 1, close));

        return block;
    }

    void setLv2StateBlock (const juce::MemoryBlock& block)
    {
        const auto turtle = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                            "<"
                            + lv2Uri + "/savedState>\n"
                                       "\ta pset:Preset ;\n"
                                       "\tlv2:appliesTo <"
                            + lv2Uri + "> ;\n"
                                       "\tstate:state [\n"
                                       "\t\t<"
                            + lv2Uri + ":StateString> \"" + block.toBase64Encoding() + "\"\n"
                                                                                       "\t] .\n";
        instance->setStateInformation (turtle.toRawUTF8(), (int) turtle.getNumBytesAsUTF8());
    }

    bool isPluginParameter (juce::AudioProcessorParameter* parameter) const
    {
        return parameter != instance->getBypassParameter()
               && ! parameter->getName (128).startsWith (controllerParameterPrefix);
    }
};

//==============================================================================
PluginHost::PluginHost (std::unique_ptr<Pimpl> p)
    : pimpl (std::move (p))
{
}

PluginHost::~PluginHost() = default;

PluginHost::Format PluginHost::formatOf (const juce::File& bundle)
{
    return bundle.hasFileExtension ("lv2") ? Format::lv2 : Format::vst3;
}

juce::String PluginHost::nameOf (Format format)
{
    return format == Format::lv2 ? "LV2" : "VST3";
}

std::unique_ptr<PluginHost> PluginHost::load (const juce::File& bundle, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    auto pimpl = std::make_unique<Pimpl>();
    pimpl->format = formatOf (bundle);
    const auto formatName = nameOf (pimpl->format);
    juce::OwnedArray<juce::PluginDescription> found;

    if (pimpl->format == Format::lv2)
    {
        pimpl->lv2Uri = lv2UriOf (bundle);
        auto* format = pimpl->lv2Uri.isNotEmpty() ? pimpl->createLv2Format (bundle) : nullptr;

        if (format != nullptr)
        {
            pimpl->formatManager.addFormat (format);
            format->findAllTypesForFile (found, pimpl->lv2Uri);
        }
    }
    else
    {
        auto* format = new juce::VST3PluginFormat();
        pimpl->formatManager.addFormat (format);
        format->findAllTypesForFile (found, bundle.getFullPathName());
    }

    if (found.isEmpty())
    {
        error = "no " + formatName + " plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    pimpl->description = *found.getFirst();

    if (pimpl->format == Format::lv2 && pimpl->description.version.isEmpty())
        pimpl->description.version = lv2VersionOf (bundle);

    // A real host creates plug-ins with its own settings and prepares them later.
    pimpl->instance = pimpl->formatManager.createPluginInstance (pimpl->description, 44100.0, 512, error);
    installLenientXErrorHandler();

    if (pimpl->instance == nullptr)
    {
        if (error.isEmpty())
            error = "the " + formatName + " plug-in in " + bundle.getFullPathName() + " could not be created";

        return nullptr;
    }

    if (pimpl->format == Format::vst3)
    {
        struct ComponentFinder final : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

            Steinberg::Vst::IComponent* component = nullptr;
        };

        ComponentFinder finder;
        pimpl->instance->getExtensions (finder);
        auto* component = finder.component;

        if (component == nullptr
            || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &pimpl->processor) != Steinberg::kResultOk
            || pimpl->processor == nullptr)
        {
            pimpl->processor = nullptr;
            error = "the plug-in in " + bundle.getFullPathName() + " has no VST3 audio processor";
            return nullptr;
        }

        pimpl->component = component;
        pimpl->mapHiddenParameters();
    }

    pimpl->instance->setPlayHead (pimpl->playHeadForPlugin());
    return std::unique_ptr<PluginHost> (new PluginHost (std::move (pimpl)));
}

PluginHost::Format PluginHost::getFormat() const noexcept
{
    return pimpl->format;
}

juce::StringArray PluginHost::getProgramNames() const
{
    juce::StringArray names;

    if (pimpl->format == Format::lv2)
    {
        for (int i = 0; i < pimpl->instance->getNumPrograms(); ++i)
            names.add (pimpl->instance->getProgramName (i));

        return names;
    }

    Steinberg::Vst::IUnitInfo* unitInfo = nullptr;

    if (pimpl->component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &unitInfo) != Steinberg::kResultOk
        || unitInfo == nullptr)
        return names;

    for (Steinberg::int32 list = 0; list < unitInfo->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};

        if (unitInfo->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;

        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            Steinberg::Vst::String128 name {};

            if (unitInfo->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }

    unitInfo->release();
    return names;
}

juce::AudioPluginInstance& PluginHost::getInstance() noexcept
{
    return *pimpl->instance;
}

const juce::PluginDescription& PluginHost::getDescription() const noexcept
{
    return pimpl->description;
}

TestPlayHead& PluginHost::getPlayHead() noexcept
{
    return pimpl->playHead;
}

void PluginHost::setLv2PositionOnlyOnChange (bool shouldSendOnlyOnChange) noexcept
{
    pimpl->lv2PlayHead.setOnlyOnChange (shouldSendOnlyOnChange);
}

int PluginHost::getNumLv2PositionsSent() const noexcept
{
    return pimpl->lv2PlayHead.getNumSent();
}

//==============================================================================
bool PluginHost::setBusesLayout (const juce::AudioProcessor::BusesLayout& layout)
{
    if (pimpl->prepared)
        return false;

    return pimpl->instance->setBusesLayout (layout);
}

void PluginHost::prepare (double sampleRate, int maximumBlockSize)
{
    auto& p = *pimpl;

    if (p.prepared)
        p.instance->releaseResources();

    p.instance->setPlayHead (p.playHeadForPlugin());
    p.instance->prepareToPlay (sampleRate, maximumBlockSize);
    p.lv2PlayHead.restart();
    p.prepared = true;
    p.sampleRate = sampleRate;
    p.maximumBlockSize = maximumBlockSize;
    p.audio.setSize (juce::jmax (1, p.instance->getTotalNumOutputChannels()), juce::jmax (1, maximumBlockSize));
    p.eventsForPlugin.ensureSize (4096);
}

void PluginHost::release()
{
    if (pimpl->prepared)
        pimpl->instance->releaseResources();

    pimpl->prepared = false;
}

bool PluginHost::isPrepared() const noexcept
{
    return pimpl->prepared;
}

double PluginHost::getSampleRate() const noexcept
{
    return pimpl->sampleRate;
}

int PluginHost::getMaximumBlockSize() const noexcept
{
    return pimpl->maximumBlockSize;
}

void PluginHost::processBlock (int numSamples, const juce::MidiBuffer& midiIn, juce::MidiBuffer& midiOut, bool bypassed)
{
    using namespace Steinberg;
    auto& p = *pimpl;
    jassert (p.prepared);
    midiOut.clear();

    if (! p.prepared)
        return;

    numSamples = juce::jmax (0, numSamples);
    p.audio.setSize (p.audio.getNumChannels(), numSamples, false, false, true);
    p.audio.clear();

    if (p.format == Format::lv2)
    {
        // JUCE's LV2 hosting sends parameter values, the enabled switch, the position and
        // the MIDI bytes at their offsets; the plug-in's MIDI comes back in the same buffer.
        if (auto* bypass = p.instance->getBypassParameter())
            if (bypass->getValue() != (bypassed ? 1.0f : 0.0f))
                bypass->setValue (bypassed ? 1.0f : 0.0f);

        midiOut = inVst3Order (midiIn);
        p.lv2PlayHead.startBlock (numSamples, p.sampleRate);
        const auto start = threadCpuSeconds();
        p.instance->processBlock (p.audio, midiOut);
        p.lastProcessCpuSeconds = threadCpuSeconds() - start;
        return;
    }

    p.inputChanges.clear();
    p.outputChanges.clear();

    for (const auto& change : p.pendingChanges)
        p.inputChanges.addChange (change.id, 0, change.value);

    p.pendingChanges.clear();

    // The bypass switch goes with every block, not only when it changes: a restored state
    // carries a bypass value of its own in JUCE's private data, which would otherwise
    // leave the plug-in bypassed (or not) against what this block asks for.
    if (p.bypassId != Vst::kNoParamId)
        p.inputChanges.addChange (p.bypassId, 0, bypassed ? 1.0 : 0.0);

    p.eventsForPlugin.clear();

    for (const auto metadata : midiIn)
    {
        const auto message = metadata.getMessage();
        const auto control = toControlChange (message);

        if (! control.hasValue())
        {
            // VST3 carries typed events, not bytes: a host cannot send a channel message
            // cut short, and JUCE's conversion would fill it up with bytes of its own (or,
            // for unterminated system-exclusive data, announce a negative length).
            const auto* raw = message.getRawData();
            const auto size = message.getRawDataSize();
            const auto truncated = message.isSysEx() ? size < 2 || raw[size - 1] != 0xf7
                                                     : size < juce::MidiMessage::getMessageLengthFromFirstByte (raw[0]);

            if (truncated)
                continue;

            p.eventsForPlugin.addEvent (message, metadata.samplePosition);
            continue;
        }

        const auto channel = juce::jlimit (1, numMidiChannels, message.getChannel()) - 1;
        const auto id = p.controllerIds[(size_t) channel][(size_t) control->number];

        if (id != Vst::kNoParamId)
            p.inputChanges.addChange (id, (int32) metadata.samplePosition, control->value);
    }

    p.inputEvents->clear();
    p.outputEvents->clear();
    juce::MidiEventList::pluginToHostEventList (*p.inputEvents, p.eventsForPlugin);

    fillProcessContext (p.context, p.playHead.getPosition(), p.sampleRate);

    Vst::AudioBusBuffers outputBus;
    outputBus.numChannels = p.audio.getNumChannels();
    outputBus.silenceFlags = 0;
    outputBus.channelBuffers32 = const_cast<Vst::Sample32**> (p.audio.getArrayOfWritePointers());

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = (int32) numSamples;
    data.numInputs = 0;
    data.numOutputs = p.instance->getBusCount (false) > 0 ? 1 : 0;
    data.inputs = nullptr;
    data.outputs = data.numOutputs > 0 ? &outputBus : nullptr;
    data.inputParameterChanges = &p.inputChanges;
    data.outputParameterChanges = &p.outputChanges;
    data.inputEvents = p.inputEvents;
    data.outputEvents = p.outputEvents;
    data.processContext = &p.context;

    const auto start = threadCpuSeconds();
    p.processor->process (data);
    p.lastProcessCpuSeconds = threadCpuSeconds() - start;

    juce::MidiEventList::toMidiBuffer (midiOut, *p.outputEvents);
}

double PluginHost::getLastProcessCpuSeconds() const noexcept
{
    return pimpl->lastProcessCpuSeconds;
}

const juce::AudioBuffer<float>& PluginHost::getLastAudio() const noexcept
{
    return pimpl->audio;
}

//==============================================================================
juce::Array<juce::AudioProcessorParameter*> PluginHost::getPluginParameters() const
{
    juce::Array<juce::AudioProcessorParameter*> result;

    for (auto* parameter : pimpl->instance->getParameters())
        if (pimpl->isPluginParameter (parameter))
            result.add (parameter);

    return result;
}

juce::AudioProcessorParameter* PluginHost::findParameter (const juce::String& name) const
{
    for (auto* parameter : pimpl->instance->getParameters())
        if (pimpl->isPluginParameter (parameter) && parameter->getName (128) == name)
            return parameter;

    return nullptr;
}

bool PluginHost::setParameter (const juce::String& name, float normalisedValue)
{
    auto* parameter = findParameter (name);

    if (parameter == nullptr)
        return false;

    parameter->setValue (normalisedValue);

    if (pimpl->format == Format::vst3)
        pimpl->pendingChanges.push_back ({ toVstParamId (*parameter), (double) normalisedValue });

    return true;
}

//==============================================================================
juce::MemoryBlock PluginHost::getState()
{
    juce::MemoryBlock state;
    pimpl->instance->getStateInformation (state);
    return state;
}

void PluginHost::setState (const juce::MemoryBlock& state)
{
    pimpl->pendingChanges.clear();
    pimpl->instance->setStateInformation (state.getData(), (int) state.getSize());
}

juce::MemoryBlock PluginHost::getComponentState()
{
    if (pimpl->format == Format::lv2)
        return pimpl->lv2StateBlock();

    const auto state = getState();
    juce::MemoryBlock component;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

void PluginHost::setComponentState (const juce::MemoryBlock& componentState)
{
    if (pimpl->format == Format::lv2)
    {
        pimpl->pendingChanges.clear();
        pimpl->setLv2StateBlock (withoutVst3Trailer (componentState));
        return;
    }

    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    setState (block);
}

juce::MemoryBlock PluginHost::getPluginState()
{
    return withoutVst3Trailer (getComponentState());
}

//==============================================================================
void PluginHost::installLenientXErrorHandler()
{
#if JUCE_LINUX || JUCE_BSD
    // Only if some JUCE copy has loaded Xlib already: this must not open a display.
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler (ignoreXError);

        dlclose (xlib);
    }
#endif
}
