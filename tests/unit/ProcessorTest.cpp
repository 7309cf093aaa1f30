#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct ParameterRow
{
    const char* id;
    float start, end, interval, defaultValue;
    bool discrete, boolean;
};

// Registration order, ranges, steps and defaults as hosts and saved projects see them.
const ParameterRow expectedParameters[] = {
    { "loadSaveState", 0, 1, 1, 0, true, true },
    { "modeSelect", 1, 4, 1, 1, true, false },
    { "moduleOnOff0", 0, 1, 0, 0, true, true },
    { "moduleNoteNumber0", 1, 127, 0, 1, true, false },
    { "moduleRelease0", 0, 10, 0, 0, false, false },
    { "moduleOnOff1", 0, 1, 0, 0, true, true },
    { "moduleNoteNumber1", 1, 127, 0, 2, true, false },
    { "moduleRelease1", 0, 10, 0, 0, false, false },
    { "moduleOnOff2", 0, 1, 0, 0, true, true },
    { "moduleNoteNumber2", 1, 127, 0, 3, true, false },
    { "moduleRelease2", 0, 10, 0, 0, false, false },
    { "moduleOnOff3", 0, 1, 0, 0, true, true },
    { "moduleNoteNumber3", 1, 127, 0, 4, true, false },
    { "moduleRelease3", 0, 10, 0, 0, false, false },
    { "moduleOnOff4", 0, 1, 0, 0, true, true },
    { "moduleNoteNumber4", 1, 127, 0, 5, true, false },
    { "moduleRelease4", 0, 10, 0, 0, false, false },
};

juce::RangedAudioParameter& parameter (KandrelAudioProcessor& p, const juce::String& id)
{
    auto* param = p.valueTreeState.getParameter (id);
    jassert (param != nullptr);
    return *param;
}
} // namespace

TEST (Processor, ParametersAreRegisteredInOrderWithTheirRangesAndDefaults)
{
    KandrelAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = expectedParameters[i];
        SCOPED_TRACE (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getName (100), row.id);
        EXPECT_EQ (ranged->getLabel(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_FALSE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->isDiscrete(), row.discrete);
        EXPECT_EQ (ranged->isBoolean(), row.boolean);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);

        EXPECT_FLOAT_EQ (range.convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

TEST (Processor, ReleaseRangeIsLinearWithoutSnapping)
{
    KandrelAudioProcessor p;
    const auto& range = parameter (p, ParameterIds::moduleRelease (2)).getNormalisableRange();

    EXPECT_FLOAT_EQ (range.convertFrom0to1 (0.25f), 2.5f);
    EXPECT_FLOAT_EQ (range.convertTo0to1 (7.0f), 0.7f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (3.33f), 3.33f);

    parameter (p, ParameterIds::moduleRelease (2)).setValueNotifyingHost (range.convertTo0to1 (3.33f));
    EXPECT_NEAR (p.valueTreeState.getRawParameterValue (ParameterIds::moduleRelease (2))->load(), 3.33f, 1.0e-5f);
}

TEST (Processor, TriggerNoteAcceptsFractionalValues)
{
    KandrelAudioProcessor p;
    auto& note = parameter (p, ParameterIds::moduleNoteNumber (1));
    note.setValueNotifyingHost (note.convertTo0to1 (60.5f));
    EXPECT_NEAR (p.valueTreeState.getRawParameterValue (ParameterIds::moduleNoteNumber (1))->load(), 60.5f, 1.0e-4f);
}

TEST (Processor, ConstantHostAnswers)
{
    KandrelAudioProcessor p;
    EXPECT_EQ (p.getName(), "Kandrel");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_TRUE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);

    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (5), juce::String());
    p.changeProgramName (0, "renamed");
    EXPECT_EQ (p.getProgramName (0), "Default");
}

TEST (Processor, StartsWithNoInputAndAStereoOutput)
{
    KandrelAudioProcessor p;
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
}

TEST (Processor, AcceptsOnlyMonoOrStereoOutputWithoutInput)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* name;
        juce::Array<Set> inputs, outputs;
        bool accepted;
    };

    const Case cases[] = {
        { "stereo out", {}, { Set::stereo() }, true },
        { "mono out", {}, { Set::mono() }, true },
        { "disabled input, stereo out", { Set::disabled() }, { Set::stereo() }, true },
        { "5.1 out", {}, { Set::create5point1() }, false },
        { "mono in, stereo out", { Set::mono() }, { Set::stereo() }, false },
        { "no output bus", {}, {}, false },
        { "disabled output", {}, { Set::disabled() }, false },
    };

    KandrelAudioProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (Processor, InitialStateHoldsEmptyModuleTreesAndNamesBeforeTheParameters)
{
    KandrelAudioProcessor p;
    const auto state = p.copyState();

    EXPECT_EQ (state.getType().toString(), "state");
    ASSERT_EQ (state.getNumChildren(), 5 + 17);

    for (int i = 0; i < 4; ++i)
    {
        const auto child = state.getChild (i);
        EXPECT_EQ (child.getType().toString(), "emptyTree" + juce::String (i));
        EXPECT_EQ (child.getNumProperties(), 0);
        EXPECT_EQ (child.getNumChildren(), 0);
    }

    const auto names = state.getChild (4);
    EXPECT_EQ (names.getType().toString(), "nameTree");
    ASSERT_EQ (names.getNumProperties(), 4);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (names.getPropertyName (i).toString(), "module" + juce::String (i));
        EXPECT_EQ (names.getProperty (names.getPropertyName (i)).toString(), "empty");
    }

    // JUCE's parameter state keeps its entries sorted by ID.
    juce::StringArray ids;
    for (int i = 5; i < state.getNumChildren(); ++i)
    {
        EXPECT_EQ (state.getChild (i).getType().toString(), "PARAM");
        ids.add (state.getChild (i)["id"].toString());
    }

    auto sorted = ids;
    sorted.sort (false);
    EXPECT_EQ (ids, sorted);
    EXPECT_EQ (ids[0], ParameterIds::loadSaveState);
    EXPECT_EQ (ids[1], ParameterIds::modeSelect);

    EXPECT_EQ (p.getPresetNames(), (std::vector<juce::String> { "empty", "empty", "empty", "empty" }));
}

TEST (Processor, CreatesAFixedSizeEditor)
{
    KandrelAudioProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 515);
    EXPECT_EQ (editor->getHeight(), 319);
}
