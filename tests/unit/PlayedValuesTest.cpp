#include "modulefiles/PlayedValues.h"
#include "authoring/ModuleInspection.h"
#include "modulefiles/GridModuleRules.h"
#include "notation/PatternNotation.h"
#include "patterneditor/PatternDocument.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** A grid file of one layer of 33 steps: beat 1 loud, beat 2 on at velocity 0, beat 3 off
    at velocity 5, and a key of layer 2's beat 40, which no grid reading reads. */
const char* const thirtyThreeSteps = R"(<?xml version="1.0" encoding="UTF-8"?>
<MODULE>
  <PARAM id="RhythmOnOff0" value="1"/>
  <PARAM id="selectedNumberOfBeats0" value="33"/>
  <PARAM id="beatOnOff0B1" value="1"/>
  <PARAM id="velocityR0B1" value="1"/>
  <PARAM id="beatOnOff0B2" value="1"/>
  <PARAM id="velocityR0B2" value="0"/>
  <PARAM id="velocityR0B3" value="5"/>
  <PARAM id="beatOnOff2B40" value="1"/>
</MODULE>
)";

juce::File writeTemporary (const juce::TemporaryFile& file, const char* text)
{
    file.getFile().replaceWithText (text);
    return file.getFile();
}
} // namespace

TEST (PlayedValues, TheProcessorInspectAndTheEditorReadA33StepFileAlike)
{
    const juce::TemporaryFile temporary (".kandrelm");
    const auto file = writeTemporary (temporary, thirtyThreeSteps);

    // The plug-in: the file loaded through the processor plays 32 steps, each 1/33 bar;
    // beat 2 is compiled as a velocity-0 note.
    kandrel::test::ProcessorHarness h;
    ASSERT_TRUE (h.processor.loadModuleFile (0, file));
    const auto& pattern = h.processor.sequencer.getModule (0).currentPattern();
    ASSERT_EQ (pattern.steppedBeats[0], PlayedValues::maxSteps);
    ASSERT_EQ (pattern.numBeats, 2);
    EXPECT_EQ (pattern.beats[1].startInBars, 1.0f / 33.0f);
    EXPECT_EQ (pattern.beats[1].velocity, 0);

    // The rule, on the load button's own reading.
    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (file, contents).wasOk());
    const auto findings = PlayedValues::find (contents.reading);
    const auto described = PlayedValues::describe (findings);
    ASSERT_EQ (described.size(), 3) << described.joinIntoString ("\n");
    EXPECT_TRUE (described[0].startsWith ("rhythm 0 has 33 steps (\"selectedNumberOfBeats0\"): the engine steps over its first 32 only, each 1/33")) << described[0];
    EXPECT_EQ (described[1], "1 velocity is above 1 and plays as 1: \"velocityR0B3\"");
    EXPECT_EQ (described[2], "1 beat is on with velocity 0, which the engine sends as a note-off, so it sounds nothing: rhythm 0 beat 2");

    // Inspect warns with the same lines, and calls the key of beat 40 an unread key of a
    // layer, not one of a rhythm past the last layer.
    const auto inspection = ModuleInspection::analyse (contents.reading, file);

    for (const auto& line : described)
        EXPECT_TRUE (inspection.warnings.contains (line)) << line << "\nin\n"
                                                          << inspection.warnings.joinIntoString ("\n");

    EXPECT_TRUE (inspection.warnings.contains ("1 key is never read by the engine for a grid module file: \"beatOnOff2B40\""))
        << inspection.warnings.joinIntoString ("\n");

    // The editor opens it, as a pattern holds it, with the same warnings.
    PatternDocument document;
    juce::StringArray warnings;
    ASSERT_TRUE (document.open (file, warnings).wasOk());
    const auto& rhythm = document.getPattern().rhythms.at (0);
    EXPECT_EQ (rhythm.steps, 32);
    EXPECT_EQ (rhythm.selection, 32.0f);
    EXPECT_TRUE (rhythm.beats[1].on);
    EXPECT_EQ (rhythm.beats[1].velocity, 0.0f);
    EXPECT_EQ (rhythm.beats[2].velocity, 5.0f);

    // It says what it changed and what is silent; the velocity of 5 it keeps, as it plays.
    for (const auto& line : juce::StringArray { described[0], described[2] })
        EXPECT_TRUE (warnings.contains (line)) << line << "\nin\n"
                                               << warnings.joinIntoString ("\n");

    EXPECT_FALSE (warnings.contains (described[1])) << warnings.joinIntoString ("\n");

    EXPECT_FALSE (warnings.joinIntoString ("\n").contains ("layers 0 to 4")) << warnings.joinIntoString ("\n");
}

TEST (PlayedValues, LimitsOnlyWhatTheEngineCannotPlayAsStated)
{
    ModuleSettingsReader::Reading reading;
    auto& settings = reading.settings;
    settings.kind = ModuleSettings::Kind::detailed;
    settings.rhythms[0].numberOfBeats = 99999.0f;
    settings.rhythms[0].selectionOfBeats = 99999.0f;
    settings.rhythms[1].numberOfBeats = 16.0f;
    settings.rhythms[1].selectionOfBeats = 40.0f;
    settings.rhythms[2].numberOfBeats = 32.0f;
    settings.rhythms[2].selectionOfBeats = 32.0f;

    struct Velocity
    {
        float value, limited;
        bool on, silent;
    };

    // Beats of rhythm 3, from beat 1: velocities outside 0 to 1 (a pattern keeps the finite
    // ones), and the quietest velocities that do and do not round to a byte of 0.
    const Velocity velocities[] = { { 0.5f, 0.5f, true, false },
                                    { 1.0f, 1.0f, true, false },
                                    { 2.0f, 2.0f, true, false },
                                    { std::numeric_limits<float>::infinity(), 1.0f, true, false },
                                    { -1.0f, -1.0f, true, true },
                                    { std::numeric_limits<float>::quiet_NaN(), 0.0f, true, true },
                                    { 0.0f, 0.0f, true, true },
                                    { 0.003f, 0.003f, true, true },
                                    { 0.004f, 0.004f, true, false },
                                    { 0.0f, 0.0f, false, false },
                                    { 3.0f, 3.0f, false, false },
                                    { -std::numeric_limits<float>::infinity(), 0.0f, false, false } };

    for (size_t b = 0; b < std::size (velocities); ++b)
    {
        settings.rhythms[3].beats[b].on = velocities[b].on ? 1.0f : 0.0f;
        settings.rhythms[3].beats[b].velocity = velocities[b].value;
    }

    const auto findings = PlayedValues::find (reading);
    const auto limited = PlayedValues::limit (settings, findings);

    EXPECT_EQ (limited.rhythms[0].numberOfBeats, 32.0f);
    EXPECT_EQ (limited.rhythms[0].selectionOfBeats, 32.0f);
    EXPECT_EQ (limited.rhythms[1].numberOfBeats, 16.0f);
    EXPECT_EQ (limited.rhythms[1].selectionOfBeats, 32.0f);
    EXPECT_EQ (limited.rhythms[2].numberOfBeats, 32.0f);

    for (size_t b = 0; b < std::size (velocities); ++b)
    {
        const auto& v = velocities[b];
        EXPECT_EQ (limited.rhythms[3].beats[b].velocity, v.limited) << b;
        EXPECT_EQ (PlayedValues::isSilentNote (v.on, v.value), v.silent) << b;

        // What a pattern holds plays as the file's value does.
        EXPECT_EQ (CompiledPattern::velocityByte (v.limited), CompiledPattern::velocityByte (v.value)) << b;
    }

    const auto silent = std::count_if (findings.begin(), findings.end(), [] (const auto& f)
                                       { return f.what == PlayedValues::Finding::What::silentNote; });
    EXPECT_EQ (silent, 4);

    // Rhythm 2 holds nothing past what a pattern holds: no finding names it.
    EXPECT_TRUE (std::none_of (findings.begin(), findings.end(), [] (const auto& f)
                               { return f.rhythm == 2; }));
}

TEST (GridModuleRules, OnlyKeysOfRhythmsPastTheLastLayerArePastIt)
{
    struct Case
    {
        const char* key;
        int past;
    };

    for (const auto& [key, past] : { Case { "beatOnOff2B40", -1 }, Case { "beatOnOff4B1", -1 }, Case { "beatOnOff5B1", 5 }, Case { "velocityR7B40", 7 }, Case { "RhythmOnOff31", 31 }, Case { "selectedNumberOfBeats5", 5 }, Case { "RhythmOnOff5B1", -1 }, Case { "BeatOnOffR5B1", -1 }, Case { "beatOnOff5", -1 } })
        EXPECT_EQ (GridModuleRules::rhythmPastLastLayer (key), past) << key;
}

//==============================================================================
TEST (PatternNumbers, EveryValueReadsBackAsTheSameFloat)
{
    // Values of every kind of step and rhythm field a float can hold, among them those a
    // printer in six digits or a length split over ties would change.
    const float values[] = { 0.1f, 0.55f, 1.0f / 3.0f, 2.0f / 3.0f, 1e-5f, 0.999f, 1.0f - 1e-7f, 16777217.0f, 30000002.0f, 123456.789f, 3.14159274f, std::numeric_limits<float>::max(), std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(), -2.5f, 1e20f };

    for (const auto value : values)
    {
        EXPECT_EQ (std::strtof (ModuleFile::formatNumber (value).toRawUTF8(), nullptr), value) << ModuleFile::formatNumber (value);

        ModulePattern pattern;
        ModulePattern::Rhythm rhythm;
        rhythm.steps = 4;
        rhythm.selection = 4.0f;
        rhythm.bars = std::abs (value);
        rhythm.beats[0] = { true, value, std::abs (value), false, value, value };
        rhythm.beats[2] = { true, 0.7f, std::abs (value), true, 0.0f, 0.0f };
        pattern.barOffset = value;
        pattern.rhythms.push_back (rhythm);

        const auto text = PatternNotation::print (pattern);
        ModulePattern readBack;
        ASSERT_TRUE (PatternNotation::parse (text, readBack).wasOk()) << text;
        ASSERT_EQ (readBack.rhythms.size(), 1u);
        EXPECT_EQ (readBack.barOffset, value) << text;
        EXPECT_EQ (readBack.rhythms[0].bars, std::abs (value)) << text;
        EXPECT_TRUE (readBack.rhythms[0].beats == rhythm.beats) << text;
    }
}

TEST (PatternNumbers, ANumberNoModuleFileHoldsIsRefusedWithTheLineAndWhy)
{
    struct Case
    {
        const char* text;
        const char* error;
    };

    const Case cases[] = {
        { "detailed\noffset 1e38/.1\nrhythm 0\n x", "line 2: offset takes one number of bars, as in \"offset 1\": \"1e38/.1\" is larger than a module file holds (3.4028235e+38 at most)" },
        { "detailed\nrhythm 0\n x(v=1e38/.1)", "line 3: \"v=1e38/.1\" is not name=number (v, l, st or oct): \"1e38/.1\" is larger than a module file holds (3.4028235e+38 at most)" },
        { "detailed\nrhythm 0\n x(l=1e39)", "line 3: \"l=1e39\" is not name=number (v, l, st or oct): \"1e39\" is larger than a module file holds (3.4028235e+38 at most)" },
        { "detailed\nrhythm 0\n x(st=1e-50)", "line 3: \"st=1e-50\" is not name=number (v, l, st or oct): \"1e-50\" is nearer 0 than a module file holds (1e-45 at least, or 0)" },
        { "detailed\nrhythm 0 bars 1e-30/1e30\n x", "line 2: bars needs a number: \"1e-30/1e30\" is nearer 0 than a module file holds (1e-45 at least, or 0)" },
        { "detailed\nrhythm 0 bars 1/0\n x", "line 2: bars needs a number: \"1/0\" divides by 0" },
        { "detailed\nrhythm 0 play 1e39/1\n x", "line 2: play needs a number: \"1e39/1\": \"1e39\" is larger than a module file holds (3.4028235e+38 at most)" },
        { "detailed\nrhythm 0\n x(v=loud)", "line 3: \"v=loud\" is not name=number (v, l, st or oct): \"loud\" is not a number" },
    };

    for (const auto& [text, error] : cases)
    {
        ModulePattern pattern;
        EXPECT_EQ (PatternNotation::parse (text, pattern).getErrorMessage(), error) << text;
    }

    // Zeros are zeros, however written.
    for (const auto* zero : { "0", "-0", "0e5", "0.000", "0/3" })
        EXPECT_EQ (PatternNotation::parseNumber (zero), std::optional<float> (0.0f)) << zero;
}

TEST (PatternNumbers, AModuleFileIsNeverWrittenWithANumberThatIsNotFinite)
{
    const juce::TemporaryFile file (".kandrelk");

    for (const auto value : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        const auto written = ModuleFile::write (file.getFile(), ModuleFile::Kind::detailed, { { "VelocityR0B1", value } }, {});
        EXPECT_TRUE (written.getErrorMessage().contains ("\"VelocityR0B1\" is " + ModuleFile::formatNumber (value) + ": a module file holds finite numbers only"))
            << written.getErrorMessage();
        EXPECT_FALSE (file.getFile().exists());
    }
}
