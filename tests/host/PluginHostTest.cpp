#include "host/HostFormats.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

// What a VST3 or LV2 host sees of the built bundle: identity, MIDI in and out, parameters,
// buses and the state block.
namespace
{
using namespace kandrel::test;

juce::StringArray eventsOf (const juce::MidiBuffer& buffer)
{
    juce::StringArray events;

    for (const auto metadata : buffer)
        events.add (juce::String (metadata.samplePosition) + ": " + juce::String::toHexString (metadata.data, metadata.numBytes));

    return events;
}

juce::MidiBuffer midiFrom (const juce::StringArray& events)
{
    juce::MidiBuffer buffer;

    for (const auto& event : events)
    {
        juce::MemoryBlock bytes;
        bytes.loadFromHexString (event.fromFirstOccurrenceOf (":", false, false));
        buffer.addEvent (bytes.getData(), (int) bytes.getSize(), event.getIntValue());
    }

    return buffer;
}

juce::String hostIdOf (PluginHost::Format format, const juce::String& parameterId)
{
    // The VST3 client derives each parameter's ID from a hash of its string ID; projects
    // store automation and values under these numbers. LV2 names a parameter by a URI
    // under the plug-in's own.
    if (format == PluginHost::Format::lv2)
        return "des:" KANDREL_LV2_URI ":" + parameterId;

    return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
}

float realValue (juce::AudioProcessorParameter& parameter, float normalised)
{
    return parameter.getText (normalised, 64).getFloatValue();
}
class Identity : public EachFormat
{
};

class Parameters : public EachFormat
{
};

class State : public EachFormat
{
};
} // namespace

TEST_P (Identity, TheBundleHoldsKandrelByFennoway)
{
    auto host = loadKandrel (format());
    ASSERT_NE (host, nullptr);

    const auto& description = host->getDescription();
    EXPECT_EQ (description.name, "Kandrel");
    EXPECT_EQ (description.manufacturerName, "Fennoway");
    EXPECT_EQ (description.pluginFormatName, PluginHost::nameOf (format()));
    // The LV2 bundle is of the MIDI plug-in class, which hosts list apart.
    EXPECT_EQ (description.category, isLv2() ? "MIDI Plugin" : "Fx");
    // JUCE's LV2 hosting reads no version; the test host takes it from the bundle's Turtle.
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_FALSE (description.isInstrument);

    auto& instance = host->getInstance();
    EXPECT_EQ (instance.getName(), "Kandrel");
    EXPECT_TRUE (instance.acceptsMidi());
    EXPECT_TRUE (instance.producesMidi());
    EXPECT_TRUE (instance.hasEditor());
    EXPECT_EQ (instance.getTailLengthSeconds(), 0.0);
}

TEST_P (Identity, TheOneProgramHasAName)
{
    auto host = loadKandrel (format());
    ASSERT_NE (host, nullptr);

    EXPECT_EQ (host->getProgramNames(), juce::StringArray ("Default"));
}

TEST_P (Identity, LoadingAMissingBundleFailsWithAReason)
{
    juce::String error;
    const auto missing = bundleOf (format()).getSiblingFile ("Missing" + bundleOf (format()).getFileExtension());
    EXPECT_EQ (PluginHost::load (missing, error), nullptr);
    EXPECT_TRUE (error.contains (missing.getFileName())) << error;
}

KANDREL_FOR_BOTH_FORMATS (Identity);

//==============================================================================
// With the transport stopped the plug-in hands its input back untouched, which shows
// what arrives at which offset through the VST3 interface.
struct PassThroughCase
{
    const char* name;
    bool hasPosition;
    bool bypassed;
};

class MidiPassThrough : public ::testing::TestWithParam<std::tuple<PluginHost::Format, PassThroughCase>>
{
};

TEST_P (MidiPassThrough, EveryMessageComesBackAtItsOwnOffset)
{
    const auto& [format, passThrough] = GetParam();
    auto host = loadKandrel (format);
    ASSERT_NE (host, nullptr);
    host->prepare (48000.0, 512);

    if (passThrough.hasPosition)
        host->getPlayHead().setTransport ({});
    else
        host->getPlayHead().setNoPosition();

    // Controllers, pitch bend and channel pressure travel as parameter changes: two
    // sustain-pedal values in one block must both arrive, each where it was played.
    const juce::StringArray input {
        "10: 90 3c 64",
        "100: b0 40 7f",
        "200: e0 00 40",
        "250: d0 30",
        "300: a0 3c 20",
        "400: b0 40 00",
        "400: b1 07 64",
        "450: c0 05",
        "500: 80 3c 00",
        "511: 9f 7f 01",
    };

    juce::MidiBuffer out;
    host->processBlock (512, midiFrom (input), out, passThrough.bypassed);
    EXPECT_EQ (eventsOf (out), input);
}

INSTANTIATE_TEST_SUITE_P (Transport,
                          MidiPassThrough,
                          ::testing::Combine (bothFormats,
                                              ::testing::Values (PassThroughCase { "Stopped", true, false },
                                                                 PassThroughCase { "NoPosition", false, false },
                                                                 PassThroughCase { "Bypassed", true, true })),
                          [] (const auto& testCase)
                          { return formatName (std::get<0> (testCase.param)) + std::get<1> (testCase.param).name; });

class ZeroVelocity : public EachFormat
{
};

TEST_P (ZeroVelocity, ANoteOnWithoutVelocityArrivesAsTheFormatCarriesIt)
{
    auto host = loadKandrel (format());
    ASSERT_NE (host, nullptr);
    host->prepare (44100.0, 256);

    // VST3 carries typed note events, and JUCE turns this one into a note-off; LV2
    // carries the bytes as they were sent.
    juce::MidiBuffer out;
    host->processBlock (256, midiFrom ({ "7: 91 40 00" }), out);
    EXPECT_EQ (eventsOf (out), juce::StringArray (isLv2() ? "7: 91 40 00" : "7: 81 40 00"));
}

KANDREL_FOR_BOTH_FORMATS (ZeroVelocity);

//==============================================================================
TEST_P (Parameters, TheParametersAHostSeesWithTheirIdsRangesAndDefaults)
{
    auto host = loadKandrel (format());
    ASSERT_NE (host, nullptr);

    struct Expected
    {
        juce::String id;
        float start, end, defaultValue;
        int numSteps; // 0: continuous
    };

    // The internal loadSaveState switch is hidden from LV2 hosts: they neither show nor
    // set it (LV2 can say that; VST3 only that it is not automatable).
    std::vector<Expected> expected { { "modeSelect", 1.0f, 4.0f, 1.0f, 4 } };

    if (! isLv2())
        expected.insert (expected.begin(), { "loadSaveState", 0.0f, 1.0f, 0.0f, 2 });

    for (int i = 0; i <= 4; ++i)
    {
        const juce::String index (i);
        expected.push_back ({ "moduleOnOff" + index, 0.0f, 1.0f, 0.0f, 0 });
        expected.push_back ({ "moduleNoteNumber" + index, 1.0f, 127.0f, (float) (i + 1), 0 });
        expected.push_back ({ "moduleRelease" + index, 0.0f, 10.0f, 0.0f, 0 });
    }

    const auto parameters = host->getPluginParameters();
    ASSERT_EQ (parameters.size(), (int) expected.size());
    EXPECT_EQ (host->findParameter ("loadSaveState") == nullptr, isLv2());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id.toStdString());

        // An LV2 plug-in lists its parameters as an unordered set, and JUCE's LV2 hosting
        // gives them no label.
        auto* found = isLv2() ? host->findParameter (e.id) : parameters[(int) i];
        ASSERT_NE (found, nullptr);
        auto& parameter = *found;

        EXPECT_EQ (parameter.getName (128), e.id);
        EXPECT_EQ (parameter.getLabel(), isLv2() ? juce::String() : e.id);
        EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter&> (parameter).getParameterID(), hostIdOf (format(), e.id));

        // LV2 has no word for a parameter that is not to be automated: JUCE's LV2 hosting
        // calls every parameter automatable.
        EXPECT_EQ (parameter.isAutomatable(), isLv2());
        EXPECT_FLOAT_EQ (realValue (parameter, 0.0f), e.start);
        EXPECT_FLOAT_EQ (realValue (parameter, 1.0f), e.end);
        EXPECT_FLOAT_EQ (realValue (parameter, parameter.getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (parameter.getValue(), parameter.getDefaultValue());

        // Nor does LV2 have a valid word for a stepped parameter (see cmake/FixLv2Turtle.cmake).
        if (e.numSteps > 0 && ! isLv2())
        {
            EXPECT_EQ (parameter.getNumSteps(), e.numSteps);
        }
    }

    // The release knob maps linearly: a quarter of the way is 2.5 seconds.
    EXPECT_FLOAT_EQ (realValue (*host->findParameter (ParameterIds::moduleRelease (2)), 0.25f), 2.5f);
}

TEST_P (Parameters, OnlyTheWrappersOwnParametersComeOnTop)
{
    auto host = loadKandrel (format());
    ASSERT_NE (host, nullptr);

    // The bypass switch (LV2's enabled port) and, in VST3, one stand-in per MIDI
    // controller, channel pressure and pitch bend on each of the 16 channels, which the
    // host must tell apart from ours.
    const auto all = host->getInstance().getParameters().size();
    EXPECT_EQ (all, (isLv2() ? 16 : 17) + 1 + (isLv2() ? 0 : 16 * 130));
    EXPECT_NE (host->getInstance().getBypassParameter(), nullptr);
    EXPECT_EQ (host->findParameter ("MIDI CC 0|64"), nullptr);
    EXPECT_EQ (host->findParameter ("noSuchParameter"), nullptr);
    EXPECT_FALSE (host->setParameter ("noSuchParameter", 1.0f));
}

KANDREL_FOR_BOTH_FORMATS (Parameters);

//==============================================================================
struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input, output;
    bool accepted;
};

class Buses : public ::testing::TestWithParam<std::tuple<PluginHost::Format, LayoutCase>>
{
};

// An LV2 plug-in's ports are fixed in its Turtle: the stereo output the plug-in starts
// with is the only layout an LV2 host can ask for.
TEST_P (Buses, OnlyAMonoOrStereoOutputWithoutInputIsAccepted)
{
    const auto& [format, layoutCase] = GetParam();
    const auto accepted = layoutCase.accepted && (format == PluginHost::Format::vst3 || layoutCase.output == juce::AudioChannelSet::stereo());
    auto host = loadKandrel (format);
    ASSERT_NE (host, nullptr);

    auto& instance = host->getInstance();
    EXPECT_EQ (instance.getBusCount (true), 0);
    ASSERT_EQ (instance.getBusCount (false), 1);
    EXPECT_EQ (instance.getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

    juce::AudioProcessor::BusesLayout layout;

    if (! layoutCase.input.isDisabled())
        layout.inputBuses.add (layoutCase.input);

    layout.outputBuses.add (layoutCase.output);

    EXPECT_EQ (host->setBusesLayout (layout), accepted);
    const auto expectedOutput = accepted ? layoutCase.output : juce::AudioChannelSet::stereo();
    EXPECT_EQ (instance.getChannelLayoutOfBus (false, 0), expectedOutput);

    // Whatever layout it ends up with, the plug-in runs and answers with MIDI.
    host->prepare (48000.0, 128);
    juce::MidiBuffer out;
    host->processBlock (128, midiFrom ({ "3: 90 40 40" }), out);
    EXPECT_EQ (eventsOf (out), juce::StringArray ("3: 90 40 40"));
    EXPECT_EQ (host->getLastAudio().getNumChannels(), expectedOutput.size());
    EXPECT_EQ (host->getLastAudio().getMagnitude (0, 128), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          Buses,
                          ::testing::Combine (bothFormats,
                                              ::testing::Values (LayoutCase { "StereoOut", {}, juce::AudioChannelSet::stereo(), true },
                                                                 LayoutCase { "MonoOut", {}, juce::AudioChannelSet::mono(), true },
                                                                 LayoutCase { "SurroundOut", {}, juce::AudioChannelSet::create5point1(), false },
                                                                 LayoutCase { "MonoInStereoOut", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false })),
                          [] (const auto& testCase)
                          { return formatName (std::get<0> (testCase.param)) + std::get<1> (testCase.param).name; });

//==============================================================================
TEST_P (State, ASavedProjectRestoresByteForByte)
{
    auto first = loadKandrel (format());
    ASSERT_NE (first, nullptr);
    first->prepare (48000.0, 512);

    // Values a user might have set, sent as automation reaches a processor.
    EXPECT_TRUE (first->setParameter (ParameterIds::modeSelect, 2.0f / 3.0f));
    EXPECT_TRUE (first->setParameter (ParameterIds::moduleOnOff (1), 1.0f));
    EXPECT_TRUE (first->setParameter (ParameterIds::moduleNoteNumber (3), 59.0f / 126.0f));
    EXPECT_TRUE (first->setParameter (ParameterIds::moduleRelease (4), 0.35f));
    juce::MidiBuffer out;
    first->processBlock (512, {}, out);

    const auto saved = first->getState();

    auto second = loadKandrel (format());
    ASSERT_NE (second, nullptr);
    second->setState (saved);
    EXPECT_EQ (second->getState(), saved);

    // JUCE's LV2 hosting learns restored values from the plug-in's next block.
    second->prepare (48000.0, 512);
    second->processBlock (512, {}, out);
    EXPECT_FLOAT_EQ (realValue (*second->findParameter (ParameterIds::modeSelect), second->findParameter (ParameterIds::modeSelect)->getValue()), 3.0f);
    EXPECT_FLOAT_EQ (second->findParameter (ParameterIds::moduleRelease (4))->getValue(), 0.35f);

    // The plug-in's own block: header, the state tree with its module trees, names and values.
    const auto component = second->getPluginState();
    ASSERT_GT (component.getSize(), 8u);
    EXPECT_EQ (juce::String (static_cast<const char*> (component.getData()), 4), "VC2!");

    const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("state"));
    juce::StringArray firstChildren;

    for (int i = 0; i < 5; ++i)
        firstChildren.add (xml->getChildElement (i)->getTagName());

    EXPECT_EQ (firstChildren, juce::StringArray ({ "emptyTree0", "emptyTree1", "emptyTree2", "emptyTree3", "nameTree" }));

    const auto* mode = xml->getChildByAttribute ("id", ParameterIds::modeSelect);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->getDoubleAttribute ("value"), 3.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", ParameterIds::moduleNoteNumber (3))->getDoubleAttribute ("value"), 60.0);
}

TEST_P (State, AComponentBlockRestoresThroughTheHost)
{
    auto host = loadKandrel (format());
    ASSERT_NE (host, nullptr);

    auto xml = juce::AudioProcessor::getXmlFromBinary (host->getComponentState().getData(), (int) host->getComponentState().getSize());
    ASSERT_NE (xml, nullptr);
    xml->getChildByName ("nameTree")->setAttribute ("module2", "Groove");
    xml->getChildByAttribute ("id", ParameterIds::moduleOnOff (2))->setAttribute ("value", 1.0);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    host->setComponentState (block);

    host->prepare (48000.0, 512);
    juce::MidiBuffer out;
    host->processBlock (512, {}, out);
    EXPECT_EQ (host->findParameter (ParameterIds::moduleOnOff (2))->getValue(), 1.0f);
    const auto restored = juce::AudioProcessor::getXmlFromBinary (host->getComponentState().getData(), (int) host->getComponentState().getSize());
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getChildByName ("nameTree")->getStringAttribute ("module2"), "Groove");
}

KANDREL_FOR_BOTH_FORMATS (State);
