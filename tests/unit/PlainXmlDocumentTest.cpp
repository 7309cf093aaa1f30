#include "modulefiles/PlainXmlDocument.h"
#include "modulefiles/ModuleFile.h"
#include "modulefiles/ModuleSettingsReader.h"
#include "modulefiles/SafeXmlReader.h"
#include "plugin/ParameterIds.h"
#include "support/ProcessorHarness.h"
#include "support/PropertyOrder.h"
#include "support/ReadingDifference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace kandrel::test;

namespace
{
std::string_view viewOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** The tree the full way gives: SafeXmlReader's checks, JUCE's parser, ValueTree::fromXml. */
juce::ValueTree fullReading (const juce::String& text)
{
    std::unique_ptr<juce::XmlElement> xml;

    if (SafeXmlReader::parseDocument (text, xml).failed())
        return {};

    return juce::ValueTree::fromXml (*xml);
}

void expectSameAsFullReading (const juce::String& text)
{
    SCOPED_TRACE (text.substring (0, 300).toStdString());
    const auto outline = PlainXmlDocument::read (viewOf (text));
    ASSERT_TRUE (outline.has_value());

    const auto expected = fullReading (text);
    ASSERT_TRUE (expected.isValid());

    const auto tree = outline->toValueTree (PlainXmlDocument::root);
    EXPECT_TRUE (tree.isEquivalentTo (expected)) << tree.toXmlString() << "\n---\n"
                                                 << expected.toXmlString();
    EXPECT_EQ (propertyOrder (tree), propertyOrder (expected));

    // The root read as a module, as a module file is read, and every child, as a restore
    // reads the first four.
    EXPECT_EQ (readingDifference (ModuleSettingsReader::read (*outline, PlainXmlDocument::root), ModuleSettingsReader::read (expected)), "");
    int index = 0;

    outline->forEachChild (PlainXmlDocument::root, [&] (int child)
                           { EXPECT_EQ (readingDifference (ModuleSettingsReader::read (*outline, child), ModuleSettingsReader::read (expected.getChild (index++))), "")
                                 << "child " << index - 1; });
}

/** Writes a state block of the state's text with a comment inside the root, which is not
    plain, so a restore takes the full way; false if the text has no root to put it in. */
bool writeFullWayBlock (const juce::String& stateText, juce::MemoryOutputStream& block)
{
    const auto unplain = stateText.replaceFirstOccurrenceOf ("<state>", "<state><!-- the full way -->");

    if (unplain == stateText || PlainXmlDocument::read (viewOf (unplain)).has_value())
        return false;

    block.writeInt (0x21324356);
    block.writeInt ((int) unplain.getNumBytesAsUTF8());
    block << unplain;
    block.writeByte (0);
    return true;
}
} // namespace

TEST (PlainXmlDocument, ReadsWhatJuceWritesAsJuceReadsIt)
{
    // The plug-in's own save, with modules from files and changed parameters.
    ProcessorHarness source;
    ASSERT_TRUE (source.processor.loadModuleFile (0, testData ("groove.kandrelk")));
    ASSERT_TRUE (source.processor.loadModuleFile (2, testData ("six-rhythms.kandrelm")));
    source.setParameter (ParameterIds::moduleRelease (4), 3.5f);
    const auto saved = source.saveState();
    expectSameAsFullReading (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9));

    // Module files as the tools write them: a declaration and a comment before the root.
    for (const auto& file : juce::File (KANDREL_EXAMPLES_DIR).findChildFiles (juce::File::findFiles, true, "*.kandrelk;*.kandrelm"))
        expectSameAsFullReading (file.loadFileAsString());
}

TEST (PlainXmlDocument, ReadsOddButPlainDocumentsAsJuceReadsThem)
{
    for (const auto& text : std::initializer_list<juce::String> {
             "<a/>",
             "  \r\n\t<a/> \n",
             "<?xml version=\"1.0\"?><a/>",
             "<?xml?><a/>",
             "<!-- one --> <!-- two -- still two --><a/>",
             "<a x=\"\" y=\" spaced  out \" z=\"a > b ' c\"/>",
             "<a\r\n\tx=\"1\"\t\ty=\"2\"   />",
             "<a.b-c:d_1 e.f=\"1\"></a.b-c:d_1>",
             "<r><m><PARAM id=\"VelocityR0B1\" value=\"0.5\"><deeper q=\"1\"/></PARAM></m><m/></r>",
             "<r><m x=\"1\"><PARAM id=\"k\" value=\"caf\xc3\xa9\"/></m></r>",
             // Readings of numbers as JUCE reads a property's text: repeats (the first wins),
             // a missing value, a first property that is not the key, text, spaces, exponents,
             // long numbers that differ only in their last digits, the kind as a child.
             "<m><PARAM id=\"VelocityR0B1\" value=\"0.25\"/><PARAM id=\"VelocityR0B1\" value=\"0.75\"/>"
             "<PARAM id=\"BeatOnOffR0B1\"/><PARAM value=\"1\" id=\"BeatOnOffR0B2\"/>"
             "<PARAM id=\"SemitoneR0B1\" value=\" 5x\"/><PARAM id=\"OctaveR0B1\" value=\"-1e1\"/>"
             "<PARAM id=\"noteLengthR0B1\" value=\"0.12345678901234567\"/><PARAM id=\"noteLengthR0B2\" value=\"0.12345678901234568\"/>"
             "<PARAM id=\"SustainR0B1\" value=\"nan\"/><PARAM id=\"numberOfBeats0\" value=\"\"/>"
             "<PARAM id=\"unknownKey\" value=\"3\"/><fileType fileType=\"0.7\"/></m>",
             "<m><PARAM id=\"fileType\" value=\"1\"/><PARAM id=\"RhythmOnOff7\" value=\"1\"/><PARAM id=\"beatOnOff0B1\" value=\"1\"/><fileType fileType=\"0\"/></m>",
         })
        expectSameAsFullReading (text);
}

// A tag that repeats the last one's text but for its values is read without its names;
// anything that differs from it, however little, must take the whole reading.
TEST (PlainXmlDocument, ReadsTagsLikeTheLastOneAsJuceReadsThem)
{
    const juce::String first = "<m>\n  <PARAM id=\"VelocityR0B1\" value=\"0.5\"/>";

    for (const auto* next : {
             "\n  <PARAM id=\"VelocityR0B2\" value=\"0.25\"/>", // the same shape
             "\n  <PARAM id=\"\" value=\"\"/>", // empty values
             "\n  <PARAM id=\"VelocityR0B2\" value=\"0.25\" />", // another closing
             "\n    <PARAM id=\"VelocityR0B2\" value=\"0.25\"/>", // more white space before it
             "<PARAM id=\"VelocityR0B2\" value=\"0.25\"/>", // none
             "\n  <PARAM id=\"VelocityR0B2\"  value=\"0.25\"/>", // wider between the values
             "\n  <PARAM id=\"VelocityR0B2\" value=\"0.25\" x=\"1\"/>", // a third attribute
             "\n  <PARAM id=\"VelocityR0B2\" valuex=\"0.25\"/>", // another second name
             "\n  <PARAMS id=\"VelocityR0B2\" value=\"0.25\"/>", // another element name
             "\n  <PARAM id=\"VelocityR0B2\" value=\"0.25\"><c/></PARAM>", // not self-closing
             "\n  <PARAM id=\"a > b\" value=\"it's\"/>", // characters only quotes end
         })
        expectSameAsFullReading (first + next + next + "</m>");

    for (const auto* next : {
             "\n  <PARAM id=\"Velocity&amp;\" value=\"0.25\"/>", // an entity in the first value
             "\n  <PARAM id=\"VelocityR0B2\" value=\"0&lt;\"/>", // and in the second
             "\n  <PARAM id=\"Velocity<R0B2\" value=\"0.25\"/>", // a tag's start in a value
             "\n  <PARAM id=\"VelocityR0B2\" id=\"0.25\"/>", // a repeated name
             "\n  <PARAM id=\"VelocityR0B2\" value=\"0.25\"", // the text ends in the tag
             "\n  <PARAM id=\"VelocityR0B2\" value=\"0.25", // or in a value
         })
    {
        const auto text = first + next + "</m>";
        EXPECT_FALSE (PlainXmlDocument::read (viewOf (text)).has_value()) << text;
    }
}

TEST (PlainXmlDocument, ReadsSettingsInAnyOrderAsJuceReadsThem)
{
    // The reading expects each key to follow the one before it as the tools write them;
    // in any other order it finds each by its hash. A few repeats test the first-wins rule.
    std::vector<ModuleFile::Entry> entries;

    for (int r = 0; r < 32; r += 5)
        for (int b = 1; b <= 32; b += 3)
            for (const auto* stem : { "BeatOnOffR", "VelocityR", "SustainR" })
                entries.push_back ({ stem + juce::String (r) + "B" + juce::String (b), (float) (r + b) / 64.0f });

    entries.push_back ({ "VelocityR5B4", 0.125f });
    std::mt19937 random (20261217);

    // Near misses: each second key is as long as the key that follows the first in the
    // written order, and differs from it in one digit.
    const std::vector<ModuleFile::Entry> nearMisses { { "numberOfBars0", 2.0f }, { "selectionOfBeats1", 3.0f }, { "VelocityR0B9", 0.5f }, { "noteLengthR1B9", 0.75f } };

    for (int round = 0; round < 3; ++round)
    {
        std::shuffle (entries.begin(), entries.end(), random);
        auto document = nearMisses;
        document.insert (document.end(), entries.begin(), entries.end());
        expectSameAsFullReading (ModuleFile::createDocument (ModuleFile::Kind::detailed, document, {}));
    }
}

TEST (PlainXmlDocument, RemembersNoValueForAnotherText)
{
    // Enough distinct short values to fill every remembered slot many times over, each read
    // straight after a neighbour that might share its slot.
    std::vector<ModuleFile::Entry> entries { { "fileType", 0.0f } };

    for (int r = 0; r < 32; ++r)
        for (int b = 1; b <= 32; ++b)
            entries.push_back ({ "VelocityR" + juce::String (r) + "B" + juce::String (b), (float) (r * 32 + b) / 1024.0f });

    const auto text = ModuleFile::createDocument (ModuleFile::Kind::detailed, entries, {});
    const auto outline = PlainXmlDocument::read (viewOf (text));
    ASSERT_TRUE (outline.has_value());
    const auto reading = ModuleSettingsReader::read (*outline, PlainXmlDocument::root);
    EXPECT_EQ (readingDifference (reading, ModuleSettingsReader::read (fullReading (text))), "");

    for (int r = 0; r < 32; ++r)
        for (int b = 1; b <= 32; ++b)
            ASSERT_EQ (reading.settings.rhythms[(size_t) r].beats[(size_t) b - 1].velocity, (float) (r * 32 + b) / 1024.0f);
}

TEST (PlainXmlDocument, LeavesEverythingElseToTheFullWay)
{
    juce::String deep;

    for (int i = 0; i < SafeXmlReader::maxNestingDepth + 1; ++i)
        deep << "<a>";

    for (int i = 0; i < SafeXmlReader::maxNestingDepth + 1; ++i)
        deep << "</a>";

    for (const auto& text : std::initializer_list<juce::String> {
             juce::String(),
             juce::String ("   "),
             juce::String ("<a x=\"&amp;\"/>"), // an entity
             juce::String ("<a x='1'/>"), // single quotes
             juce::String ("<a>text</a>"),
             juce::String ("<a><![CDATA[x]]></a>"),
             juce::String ("<a><!-- inside --></a>"),
             juce::String ("<a/><!-- after -->"),
             juce::String ("<a/>trailing"),
             juce::String ("<a><b></c></a>"), // JUCE closes with any close tag
             juce::String ("<a></a >"),
             juce::String ("<a x=\"1\"y=\"2\"/>"), // JUCE needs no space between attributes
             juce::String ("<a x = \"1\"/>"),
             juce::String ("<a x=\"1\" x=\"2\"/>"), // refused by the full way
             juce::String ("<a base64:x=\"AAAA\"/>"), // JUCE decodes it under another name
             juce::String ("< a/>"),
             juce::String ("<caf\xc3\xa9/>"),
             juce::String ("<a x=\"1\"\f/>"),
             juce::String ("<?xml version=\"1.0\"?><?pi?><a/>"),
             juce::String ("<?xmlfoo?><a/>"),
             juce::String ("<!DOCTYPE a><a/>"),
             juce::String ("<!--> --><a/>"), // the check and JUCE's parser end this comment apart
             juce::String ("<!---><!DOCTYPE a> --><a/>"), // so do they this one: a doctype the check must see
             juce::String ("<!-- <? --><a/>"),
             juce::String ("<a><b/>"), // unterminated
             juce::String ("<a x=\"1/>"),
             deep,
         })
        EXPECT_FALSE (PlainXmlDocument::read (viewOf (text)).has_value()) << text;
}

// A state's first four children are its module slots, whatever they hold; one that holds a
// parameter's element with children of its own is left unbuilt by a restore like any module.
// Building it when the state is saved must not bind the parameter again, which would add a
// value the saved state did not have.
TEST (PlainXmlDocument, AModuleSlotHoldingAParameterSurvivesARoundTrip)
{
    ProcessorHarness source;
    const auto saved = source.saveState();
    auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    const auto slotted = text.replaceFirstOccurrenceOf ("<emptyTree1/>", "<PARAM id=\"loadSaveState\"><PARAM id=\"moduleRelease4\" value=\"0.0\"/></PARAM>");
    ASSERT_NE (slotted, text);

    // First read the full way, as a host might hand it over; its save is plain and is read
    // back the one-pass way.
    juce::MemoryOutputStream block;
    ASSERT_TRUE (writeFullWayBlock (slotted, block));

    ProcessorHarness first;
    first.processor.setStateInformation (block.getData(), (int) block.getDataSize());
    const auto firstSave = first.saveState();

    ProcessorHarness second;
    second.processor.setStateInformation (firstSave.getData(), (int) firstSave.getSize());
    const auto secondSave = second.saveState();

    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (firstSave.getData()) + 8, (int) firstSave.getSize() - 8),
               juce::String::fromUTF8 (static_cast<const char*> (secondSave.getData()) + 8, (int) secondSave.getSize() - 8));
    EXPECT_TRUE (firstSave == secondSave);
}

TEST (PlainXmlDocument, ARestoreGivesTheStateAndTheEngineTheFullWayGives)
{
    ProcessorHarness source;
    ASSERT_TRUE (source.processor.loadModuleFile (0, testData ("groove.kandrelk")));
    ASSERT_TRUE (source.processor.loadModuleFile (3, testData ("six-rhythms.kandrelm")));
    source.setParameter (ParameterIds::modeSelect, 2.0f); // in turn: the random modes draw differently per instance

    for (const auto& module : { ParameterIds::moduleOnOff (0), ParameterIds::moduleOnOff (3) })
        source.setParameter (module, 1.0f);
    const auto saved = source.saveState();
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);

    juce::MemoryOutputStream block;
    ASSERT_TRUE (writeFullWayBlock (text, block));

    ProcessorHarness plainWay, fullWay;
    plainWay.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    fullWay.processor.setStateInformation (block.getData(), (int) block.getDataSize());

    const std::vector<Event> notes { noteOn (0, 60, 100), noteOn (3000, 64, 90) };
    const auto played = plainWay.play (40, notes);
    EXPECT_FALSE (played.empty());
    EXPECT_EQ (played, fullWay.play (40, notes));

    EXPECT_TRUE (plainWay.processor.copyState().isEquivalentTo (fullWay.processor.copyState()));
    EXPECT_EQ (plainWay.saveState(), fullWay.saveState());
    EXPECT_EQ (plainWay.saveState(), saved);
}

TEST (PlainXmlDocument, AModuleLoadedAfterARestoreLeavesTheOthersAsRestored)
{
    ProcessorHarness source;
    ASSERT_TRUE (source.processor.loadModuleFile (0, testData ("groove.kandrelk")));
    ASSERT_TRUE (source.processor.loadModuleFile (1, testData ("six-rhythms.kandrelm")));
    const auto saved = source.saveState();

    ProcessorHarness restored;
    restored.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (restored.processor.loadModuleFile (1, testData ("groove.kandrelk")));

    ProcessorHarness expected;
    ASSERT_TRUE (expected.processor.loadModuleFile (0, testData ("groove.kandrelk")));
    ASSERT_TRUE (expected.processor.loadModuleFile (1, testData ("six-rhythms.kandrelm")));
    ASSERT_TRUE (expected.processor.loadModuleFile (1, testData ("groove.kandrelk")));

    EXPECT_TRUE (restored.processor.copyState().isEquivalentTo (expected.processor.copyState()));
    EXPECT_EQ (restored.saveState(), expected.saveState());
}
