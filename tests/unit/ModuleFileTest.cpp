#include "modulefiles/ModuleFile.h"
#include "notation/PatternNotation.h"
#include "support/ProcessorHarness.h"

using namespace kandrel::test;

// The module-file library: what it writes the load button reads back exactly.

TEST (ModuleFile, NumbersAreWrittenInTheFewestDigitsThatReadBackAsTheSameFloat)
{
    const std::pair<float, const char*> cases[] = {
        { 1.0f, "1" },
        { 0.55f, "0.55" },
        { 0.999f, "0.999" },
        { 1.0f / 3.0f, "0.33333334" },
        { 100.0f / 127.0f, "0.78740156" },
        { -0.5f, "-0.5" },
        { 1.0e-5f, "1e-05" },
        { 0.0f, "0" },
        { 20.0f, "20" },
        { 100.0f, "100" },
        { 30000002.0f, "30000002" },
        { -4000.0f, "-4000" },
        { 1.0e20f, "1e+20" },
    };

    for (const auto& [value, text] : cases)
    {
        EXPECT_EQ (ModuleFile::formatNumber (value), text);
        EXPECT_EQ ((float) juce::String (text).getDoubleValue(), value) << text;
    }
}

TEST (ModuleFile, ADescriptionIsKeptAsAReaderGivesItBack)
{
    juce::String longRun;

    for (int i = 0; i < 40000; ++i)
        longRun << "-\n";

    const std::pair<juce::String, juce::String> cases[] = {
        { "  a \t\r\n b  ", "a b" },
        { "a\x01"
          "b",
          "a b" },
        { juce::String::fromUTF8 ("a\xc2\x85"
                                  "b"),
          "a b" }, // a C1 control is space too
        { "a--b", "a- -b" },
        { "---", "- - -" },
        { "a - - b", "a - - b" },
        { "<?xml", "< ?xml" },
        { juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x80\x94 ok"), juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x80\x94 ok") },
        { "", "" },
        { " \n ", "" },
        // As long as a file may be: 40,000 hyphens, each on a line of its own.
        { longRun, juce::String::repeatedString ("- ", 39999) + "-" },
    };

    for (const auto& [description, expected] : cases)
    {
        const auto kept = ModuleFile::canonicalDescription (description);
        EXPECT_EQ (kept, expected) << description.substring (0, 40);
        EXPECT_EQ (ModuleFile::canonicalDescription (kept), kept) << "applied twice";
    }
}

TEST (ModuleFile, AWrittenDocumentIsLoadedWithEveryValueAndItsDescription)
{
    const std::vector<ModuleFile::Entry> entries { { "barOffset", 0.5f }, { "moduleTurnedOn0", 1.0f }, { "numberOfBeats0", 3.0f }, { "numberOfBars0", 1.0f / 3.0f }, { "selectionOfBeats0", 3.0f }, { "BeatOnOffR0B1", 1.0f }, { "VelocityR0B1", 100.0f / 127.0f }, { "noteLengthR0B1", 2.75f } };
    const auto text = ModuleFile::createDocument (ModuleFile::Kind::detailed, entries, "Odd -- names - are kept-");

    juce::TemporaryFile temp (".kandrelk");
    ASSERT_TRUE (temp.getFile().replaceWithText (text));

    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::read (temp.getFile(), contents).wasOk()) << text;
    EXPECT_EQ (contents.fileType, 0);
    // A comment may hold neither "--" nor a final "-"; the rest of the text survives.
    EXPECT_EQ (contents.description, "Odd - - names - are kept-");

    for (const auto& [key, value] : entries)
        EXPECT_EQ (ModuleSettingsReader::findSetting (contents.tree, key), std::optional<float> (value)) << key;

    const auto& settings = contents.reading.settings;
    EXPECT_EQ (settings.kind, ModuleSettings::Kind::detailed);
    EXPECT_EQ (settings.barOffset, 0.5f);
    EXPECT_EQ (settings.rhythms[0].numberOfBars, 1.0f / 3.0f);
    EXPECT_EQ (settings.rhythms[0].beats[0].velocity, 100.0f / 127.0f);
    EXPECT_EQ (settings.rhythms[0].beats[0].noteLength, 2.75f);

    ProcessorHarness h;
    ASSERT_TRUE (h.processor.loadModuleFile (0, temp.getFile()));
    const auto& pattern = h.processor.sequencer.getModule (0).currentPattern();
    ASSERT_EQ (pattern.numBeats, 1);
    EXPECT_EQ (pattern.cycleBars, 0.5f + 1.0f / 3.0f / 3.0f * 3.0f);
    EXPECT_EQ (pattern.beats[0].startInBars, 0.5f);
    EXPECT_EQ (pattern.beats[0].velocity, 100);
}

TEST (ModuleFile, TheNameTreeIsDroppedOnlyAfterTheReading)
{
    // An entry-like name tree counts in the settings of that load, as it always has, but
    // the stored tree never keeps it.
    ModuleFile::Contents contents;
    ASSERT_TRUE (ModuleFile::parse (R"(<m><nameTree id="barOffset" value="2"/><PARAM id="barOffset" value="1"/></m>)", ".kandrelk", contents).wasOk());
    EXPECT_EQ (contents.reading.settings.barOffset, 2.0f);
    EXPECT_FALSE (contents.tree.getChildWithName ("nameTree").isValid());
    EXPECT_EQ (contents.tree.getChild (contents.tree.getNumChildren() - 1).getType().toString(), "fileType");
}

TEST (ModuleFile, BytesThatAreNotUtf8AreRefusedBeforeTheyBecomeText)
{
    juce::TemporaryFile temp (".kandrelm");
    const char latin1[] = "<gridModule><PARAM id=\"RhythmOnOff0\" value=\"1\"/><!-- Caf\xe9 --></gridModule>";
    ASSERT_TRUE (temp.getFile().replaceWithData (latin1, sizeof (latin1) - 1));

    ModuleFile::Contents contents;
    const auto read = ModuleFile::read (temp.getFile(), contents);
    EXPECT_TRUE (read.getErrorMessage().endsWith ("refused by the plug-in (not UTF-8 text)")) << read.getErrorMessage();

    ProcessorHarness h;
    EXPECT_FALSE (h.processor.loadModuleFile (0, temp.getFile()));
    EXPECT_EQ (h.processor.getPresetNames()[0], "empty");
}

//==============================================================================
TEST (PatternNotation, ReadsEveryPartOfAStep)
{
    ModulePattern pattern;
    const auto result = PatternNotation::parse ("detailed\nrhythm 0 bars 3/4\n  X--x~(v=0.25,st=-2,oct=1) o(l=1.5)- .(v=0.3)\n", pattern);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (pattern.rhythms.size(), 1u);

    const auto& rhythm = pattern.rhythms[0];
    EXPECT_EQ (rhythm.steps, 7);
    EXPECT_EQ (rhythm.bars, 0.75f);
    EXPECT_EQ (rhythm.selection, 7.0f);

    const auto& beats = rhythm.beats;
    EXPECT_EQ (beats[0].length, 2.5f);
    EXPECT_EQ (beats[0].velocity, PatternNotation::loudVelocity);
    EXPECT_TRUE (beats[1].isEmpty());
    EXPECT_TRUE (beats[3].sustain);
    EXPECT_EQ (beats[3].velocity, 0.25f);
    EXPECT_EQ (beats[3].semitone, -2.0f);
    EXPECT_EQ (beats[3].octave, 1.0f);
    EXPECT_EQ (beats[4].length, 2.5f);
    EXPECT_FALSE (beats[6].on);
    EXPECT_EQ (beats[6].velocity, 0.3f);
    EXPECT_TRUE (beats[7].isEmpty());
}

TEST (PatternNotation, RefusesWhatAGridCannotHoldNamingTheLine)
{
    const std::pair<const char*, const char*> cases[] = {
        { "grid\nrhythm 0\n  x~\n", "line 3: a grid module has no sustain choice" },
        { "grid\nrhythm 0 bars 2\n  x\n", "line 2: a grid layer always spans one bar" },
        { "grid\nrhythm 0 play 2\n  xx\n", "line 2: a grid layer always plays all its steps" },
        { "grid\noffset 1\n", "line 2: a grid module has no bar offset" },
        { "grid\nrhythm 0\n  x(st=1)\n", "line 3: a grid module has only on/off and velocity per step, not \"st\"" },
        { "grid\nrhythm 5\n  x\n", "line 2: a grid module has at most five layers" },
        { "detailed\nrhythm 0 steps 40\n", "line 2: steps 40: a rhythm has 1 to 32 steps" },
        { "detailed\nrhythm 2\n x\nrhythm 1\n x\n", "line 4: rhythm 1 comes after rhythm 2" },
        { "detailed\n  x.x.\n", "line 2: \"x.x.\" is not a statement" },
        { "# only a comment\n", "the pattern is empty" },
        { "detailed\nrhythm 0\n  -x\n", "line 3: a tie \"-\" must follow a note" },
    };

    for (const auto& [text, message] : cases)
    {
        ModulePattern pattern;
        const auto result = PatternNotation::parse (text, pattern);
        EXPECT_TRUE (result.failed()) << text;
        EXPECT_TRUE (result.getErrorMessage().contains (message)) << text << " gave " << result.getErrorMessage();
    }
}
