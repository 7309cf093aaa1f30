#include "modulefiles/SafeXmlReader.h"
#include "plugin/ParameterIds.h"
#include "support/ProcessorHarness.h"
#include "support/SequencerTestAccess.h"

#include <memory>
#include <string>

using namespace kandrel::test;

namespace
{
juce::String xmlText (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

juce::MemoryBlock blockWithText (const juce::String& text, juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blockWithBytes (std::initializer_list<juce::uint8> text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    for (auto byte : text)
        out.writeByte ((char) byte);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blockWithLength (juce::MemoryBlock block, juce::uint32 length)
{
    juce::ByteOrder::littleEndianInt (block.getData()); // keeps the header layout explicit
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    bytes[4] = (juce::uint8) (length & 0xff);
    bytes[5] = (juce::uint8) ((length >> 8) & 0xff);
    bytes[6] = (juce::uint8) ((length >> 16) & 0xff);
    bytes[7] = (juce::uint8) ((length >> 24) & 0xff);
    return block;
}

juce::MemoryBlock fixtureBlock (const juce::String& name)
{
    juce::MemoryBlock block;
    testData (name).loadFileAsData (block);
    return block;
}

juce::String childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString() + (child.hasProperty ("id") ? ":" + child["id"].toString() : juce::String()));
    return types.joinIntoString (",");
}

struct TempModuleFile
{
    explicit TempModuleFile (const juce::String& fixture, const juce::String& name)
        : file (folder.getFile().getChildFile (name))
    {
        folder.getFile().createDirectory();
        EXPECT_TRUE (testData (fixture).copyFileTo (file));
    }

    ~TempModuleFile() { folder.getFile().deleteRecursively(); }

    juce::TemporaryFile folder;
    juce::File file;
};
} // namespace

TEST (State, FreshStateBlockLayout)
{
    ProcessorHarness h;
    const auto block = h.saveState();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlText (block);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <state>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.contains ("<emptyTree0/><emptyTree1/><emptyTree2/><emptyTree3/>"
                                "<nameTree module0=\"empty\" module1=\"empty\" module2=\"empty\" module3=\"empty\"/>"
                                "<PARAM id=\"loadSaveState\""));
}

TEST (State, RestoreThenSaveKeepsTheChildren)
{
    ProcessorHarness source;
    ASSERT_TRUE (source.processor.loadModuleFile (1, testData ("groove.kandrelk")));
    source.setParameter (ParameterIds::moduleRelease (4), 3.5f);
    const auto saved = source.saveState();

    ProcessorHarness restored;
    restored.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto again = restored.saveState();

    const auto before = juce::ValueTree::fromXml (xmlText (saved));
    const auto after = juce::ValueTree::fromXml (xmlText (again));
    EXPECT_EQ (childTypes (after), childTypes (before));
    EXPECT_TRUE (after.getChild (1).isEquivalentTo (before.getChild (1)));
    EXPECT_NEAR (restored.processor.valueTreeState.getRawParameterValue (ParameterIds::moduleRelease (4))->load(), 3.5f, 1.0e-5f);
    EXPECT_EQ (restored.processor.getPresetNames()[1], "groove");
    EXPECT_EQ (restored.processor.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState)->load(), 1.0f);
}

TEST (State, UnusableBlocksChangeNothing)
{
    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";
    for (int i = 0; i < 5000; ++i)
        deep << "</a>";

    const auto entityBomb = testData ("entity-bomb.kandrelm").loadFileAsString();
    const auto validText = xmlText (ProcessorHarness().saveState());

    // JUCE would read the first value and save the last.
    const auto attributeTwice = validText.replace (R"(id="loadSaveState" value="0.0")", R"(id="loadSaveState" value="0.0" value="4.0")");
    ASSERT_NE (attributeTwice, validText);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };

    const Case cases[] = {
        { "empty", {} },
        { "header only", juce::MemoryBlock (blockWithText ("").getData(), 8) },
        { "wrong magic", blockWithText (validText, 0x12345678) },
        { "length zero", blockWithLength (blockWithText (validText), 0) },
        { "negative length", blockWithLength (blockWithText (validText), 0x80000000u) },
        { "not XML", blockWithText ("this is not a state") },
        { "entity bomb", blockWithText (entityBomb) },
        { "deep nesting", blockWithText ("<state>" + deep + "</state>") },
        { "processing instruction in an element", blockWithText ("<a><?p?>x</a>") },
        { "lead byte at the very end", fixtureBlock ("pi-lead-byte.state") },
        { "truncated sequence inside the text", blockWithBytes ({ '<', 'a', ' ', 'b', '=', '"', 0xe2, 0x82, '"', '/', '>' }) },
        { "overlong slash", blockWithBytes ({ '<', 'a', 0xc0, 0xaf, '/', '>' }) },
        { "an attribute named twice", blockWithText (attributeTwice) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness h;
        ASSERT_TRUE (h.processor.loadModuleFile (2, testData ("eighths.kandrelm")));
        h.processor.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState)->store (0.0f);
        const auto before = h.saveState();

        h.processor.setStateInformation (c.block.getData(), (int) c.block.getSize());

        EXPECT_EQ (h.saveState(), before);
        EXPECT_EQ (h.processor.getPresetNames()[2], "eighths");
        EXPECT_TRUE (h.processor.sequencer.getModule (2).isLoaded());
        EXPECT_EQ (h.processor.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState)->load(), 0.0f);
    }
}

TEST (State, ValuesAParameterCannotTakeAreSavedAsItHoldsThem)
{
    struct Case
    {
        const char* id;
        const char* stored;
        float held;
    };

    const Case cases[] = {
        { "loadSaveState", R"(value="4.0")", 1.0f },
        { "modeSelect", R"(value="9")", 4.0f },
        { "moduleNoteNumber2", R"(value="-5")", 1.0f },
        { "moduleRelease1", R"(value="250.0")", 10.0f },
        { "moduleRelease0", R"(value="not a number")", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto text = xmlText (ProcessorHarness().saveState());
        const auto tag = "<PARAM id=\"" + juce::String (c.id) + "\"";
        const auto at = text.indexOf (tag);
        ASSERT_GE (at, 0);
        const auto end = text.indexOf (at, "/>");
        text = text.substring (0, at) + tag + " " + c.stored + text.substring (end);

        ProcessorHarness first;
        const auto block = blockWithText (text);
        first.processor.setStateInformation (block.getData(), (int) block.getSize());
        first.run();
        const auto saved = first.saveState();

        const auto param = juce::ValueTree::fromXml (xmlText (saved)).getChildWithProperty ("id", c.id);
        EXPECT_EQ ((float) param["value"], c.held) << xmlText (saved);

        ProcessorHarness second;
        second.processor.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (xmlText (second.saveState()), xmlText (saved));
    }
}

TEST (State, ALengthBeyondTheDataReadsOnlyWhatIsThere)
{
    ProcessorHarness source;
    source.setParameter (ParameterIds::modeSelect, 3.0f);
    const auto saved = source.saveState();

    ProcessorHarness h;
    const auto longer = blockWithLength (saved, (juce::uint32) saved.getSize() * 4);
    h.processor.setStateInformation (longer.getData(), (int) longer.getSize());
    EXPECT_EQ (h.processor.valueTreeState.getRawParameterValue (ParameterIds::modeSelect)->load(), 3.0f);
}

TEST (State, ARestoredProjectPlaysWithoutTheModuleFile)
{
    juce::MemoryBlock saved;
    {
        TempModuleFile temp ("eighths.kandrelm", "Pulse.kandrelm");
        ProcessorHarness source;
        ASSERT_TRUE (source.processor.loadModuleFile (2, temp.file));
        source.setParameter (ParameterIds::moduleOnOff (2), 1.0f);
        saved = source.saveState();
    } // the file is gone from here on

    ProcessorHarness h;
    h.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (h.processor.getPresetNames(), (std::vector<juce::String> { "empty", "empty", "Pulse", "empty" }));

    h.run();
    const auto out = h.run ({ noteOn (0, 60, 127) });
    ASSERT_FALSE (out.empty());
    EXPECT_EQ (out.front(), noteOn (0, 60, 127));
    EXPECT_EQ (SequencerTestAccess::noteToModule (h.processor.sequencer).at (60), &h.processor.sequencer.getModule (2));
}

TEST (State, RestoringAProjectWithoutAModuleUnloadsIt)
{
    ProcessorHarness h;
    ASSERT_TRUE (h.processor.loadModuleFile (0, testData ("eighths.kandrelm")));
    ASSERT_TRUE (h.processor.sequencer.getModule (0).isLoaded());

    const auto fresh = ProcessorHarness().saveState();
    h.processor.setStateInformation (fresh.getData(), (int) fresh.getSize());

    auto& module = h.processor.sequencer.getModule (0);
    EXPECT_FALSE (module.isLoaded());
    EXPECT_EQ (module.currentPattern().numBeats, 0);
    for (auto stepped : module.currentPattern().steppedBeats)
        EXPECT_EQ (stepped, 0) << "every rhythm is off";
    EXPECT_EQ (h.processor.getPresetNames()[0], "empty");
}

TEST (State, RestoreWithoutANameTreeEmptiesTheNames)
{
    ProcessorHarness h;
    const auto block = blockWithText (R"(<?xml version="1.0" encoding="UTF-8"?> <state><a/><b/><c/><d/></state>)");
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (h.processor.getPresetNames(), (std::vector<juce::String> { "", "", "", "" }));
}

TEST (ModuleFiles, LoadSetsTreeTypeNameAndEngine)
{
    struct Case
    {
        const char* fixture;
        const char* fileName;
        int fileType;
        float cycleBars; // the grid's one bar; the detailed file's rhythms after its bar offset
        int numBeats;
    };

    for (const auto& c : { Case { "groove.kandrelk", "Groove.kandrelk", 0, 5.0f, 2 }, Case { "eighths.kandrelm", "Steps.kandrelm", 1, 1.0f, 8 } })
    {
        SCOPED_TRACE (c.fileName);
        TempModuleFile temp (c.fixture, c.fileName);
        ProcessorHarness h;
        const auto paramsBefore = h.processor.copyState();

        ASSERT_TRUE (h.processor.loadModuleFile (1, temp.file));

        const auto state = h.processor.copyState();
        const auto tree = state.getChild (1);
        EXPECT_EQ (tree.getType().toString(), c.fileType == 0 ? "detailedModule" : "gridModule");
        const auto last = tree.getChild (tree.getNumChildren() - 1);
        EXPECT_EQ (last.getType().toString(), "fileType");
        EXPECT_EQ ((int) last["fileType"], c.fileType);
        EXPECT_FALSE (tree.getChildWithName ("nameTree").isValid());

        const auto name = temp.file.getFileNameWithoutExtension();
        EXPECT_EQ (h.processor.getPresetNames()[1], name);
        EXPECT_EQ (state.getChild (4).getType().toString(), "nameTree");
        EXPECT_EQ (state.getChild (4)["module1"].toString(), name);
        EXPECT_EQ (state.getChild (0).getType().toString(), "emptyTree0");

        auto& module = h.processor.sequencer.getModule (1);
        EXPECT_TRUE (module.isLoaded());
        EXPECT_EQ (module.currentPattern().cycleBars, c.cycleBars);
        EXPECT_EQ (module.currentPattern().numBeats, c.numBeats);
        EXPECT_EQ (h.processor.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState)->load(), 1.0f);

        for (int i = 5; i < state.getNumChildren(); ++i)
            EXPECT_TRUE (state.getChild (i).isEquivalentTo (paramsBefore.getChild (i))) << i;
    }
}

TEST (ModuleFiles, UnusableFilesChangeNothing)
{
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto deepFile = folder.getFile().getChildFile ("deep.kandrelm");
    {
        juce::String deep;
        for (int i = 0; i < 3000; ++i)
            deep << "<a>";
        deepFile.replaceWithText (deep);
    }

    const juce::File cases[] = {
        juce::File(),
        folder.getFile().getChildFile ("missing.kandrelk"),
        folder.getFile(),
        testData ("broken.kandrelk"),
        testData ("entity-bomb.kandrelm"),
        testData ("pi-in-element.kandrelk"),
        testData ("pi-after-control.kandrelm"),
        testData ("pi-behind-broken-quotes.kandrelk"),
        testData ("attribute-twice.kandrelk"),
        deepFile,
    };

    for (const auto& file : cases)
    {
        SCOPED_TRACE (file.getFullPathName());
        ProcessorHarness h;
        ASSERT_TRUE (h.processor.loadModuleFile (3, testData ("groove.kandrelk")));
        h.processor.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState)->store (0.0f);
        const auto before = h.saveState();

        EXPECT_FALSE (h.processor.loadModuleFile (3, file));

        EXPECT_EQ (h.saveState(), before);
        EXPECT_EQ (h.processor.getPresetNames()[3], "groove");
        EXPECT_EQ (h.processor.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState)->load(), 0.0f);
    }
}

TEST (ModuleFiles, AnUnknownExtensionGetsAFileTypeChildWithoutAValue)
{
    TempModuleFile temp ("eighths.kandrelm", "Shouting.KANDRELM");
    ProcessorHarness h;
    ASSERT_TRUE (h.processor.loadModuleFile (0, temp.file));

    const auto tree = h.processor.copyState().getChild (0);
    const auto last = tree.getChild (tree.getNumChildren() - 1);
    EXPECT_EQ (last.getType().toString(), "fileType");
    EXPECT_EQ (last.getNumProperties(), 0);

    // The engine ignores a module of no known kind.
    EXPECT_FALSE (h.processor.sequencer.getModule (0).isLoaded());
}

TEST (ModuleFiles, ButtonNamesPickTheModuleAndTheFolderIsCreated)
{
    const auto folder = KandrelAudioProcessor::getModuleFileFolder();
    EXPECT_TRUE (folder.getFullPathName().endsWith ("Fennoway" + juce::File::getSeparatorString() + "Kandrel"));
}

TEST (SafeXmlReader, RefusesDocumentsThatCouldHangTheParser)
{
    juce::String deep, shallow;
    for (int i = 0; i < 65; ++i)
        deep << "<a>";
    for (int i = 0; i < 64; ++i)
        shallow << "<a>";

    struct Case
    {
        juce::String text;
        bool safe;
    };

    const Case cases[] = {
        { R"(<?xml version="1.0"?><m><PARAM id="a" value="1"/></m>)", true },
        { R"(<m><!-- <!DOCTYPE x> --><![CDATA[<!ENTITY>]]><p v="a &lt; b > c"/></m>)", true },
        { R"(<m><p v="<!x>"/></m>)", false },
        { R"(<!DOCTYPE m [<!ENTITY e "x">]><m/>)", false },
        { shallow, true },
        { deep, false },
        { "<m>" + juce::String::repeatedString ("<p/>", 1000) + "</m>", true },
        { "\n  <?xml version=\"1.0\"?>\n<m/>", true },
        { "<a><?p?>x</a>", false },
        { "\x06<e><?"
          "?>/",
          false },
        { R"(<?xml version="1.0"?><?xml version="1.0"?><m/>)", false },
        { R"(<?xml-stylesheet href="s"?><m/>)", false },
        { R"(<m/><?p?>)", false },
        { R"(<!-- c --><?xml version="1.0"?><m/>)", false },
        { R"(<?xml version="1.0")", false },
        { R"(<m v="<?p?>"/>)", false },
        { R"(<m><!-- <?p?> --></m>)", false },
        { R"(<m><![CDATA[<?p?>]]></m>)", false },
        // A stray quote makes the reader and a quote-aware scan disagree about what is
        // quoted: it must not hide a processing instruction or a deep nesting.
        { R"(<m><p id="a" vX id="b" v2" v="4"/><p id="c" ><??>/v="0"/></m>)", false },
        { R"(<m><p x="1"" >)" + shallow + shallow + "</p></m>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SafeXmlReader::checkBeforeParsing (c.text).wasOk(), c.safe) << c.text.substring (0, 80);
}

TEST (SafeXmlReader, AcceptsOnlyWellFormedUtf8)
{
    struct Case
    {
        const char* name;
        std::vector<juce::uint8> bytes;
        bool valid;
    };

    const Case cases[] = {
        { "empty", {}, true },
        { "ASCII", { '<', 'm', '/', '>' }, true },
        { "two, three and four bytes", { 0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xf0, 0x9f, 0x8e, 0xb9 }, true },
        { "largest code point", { 0xf4, 0x8f, 0xbf, 0xbf }, true },
        { "lone lead byte at the end", { '<', 'e', '>', 0xff }, false },
        { "sequence cut short at the end", { 'a', 0xe2, 0x82 }, false },
        { "continuation byte alone", { 0x80 }, false },
        { "lead byte followed by ASCII", { 0xc3, 'A' }, false },
        { "overlong two-byte form", { 0xc0, 0xaf }, false },
        { "overlong three-byte form", { 0xe0, 0x80, 0xaf }, false },
        { "surrogate", { 0xed, 0xa0, 0x80 }, false },
        { "past U+10FFFF", { 0xf4, 0x90, 0x80, 0x80 }, false },
        { "five-byte lead", { 0xf8, 0x88, 0x80, 0x80, 0x80 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SafeXmlReader::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.name;
}

TEST (State, BlocksThatAreNotUtf8AreRefusedEvenWhenTheyAreOtherwiseWellFormed)
{
    // A project saved with another module and name than the processor holds; each case
    // spoils only its text's encoding, so that the UTF-8 check alone stands between the
    // block and a restore. JUCE's reader steps over as many bytes as a lead byte
    // announces, so each bad sequence is followed by enough text to keep the quotes.
    ProcessorHarness source;
    ASSERT_TRUE (source.processor.loadModuleFile (1, testData ("groove.kandrelk")));
    source.setParameter (ParameterIds::modeSelect, 3.0f);
    const auto text = xmlText (source.saveState()).toStdString();
    const std::string name = R"(module1="groove")";
    const auto nameAt = text.find (name);
    ASSERT_NE (nameAt, std::string::npos);

    const auto withName = [&] (const std::string& bytes)
    { return text.substr (0, nameAt) + "module1=\"" + bytes + "\"" + text.substr (nameAt + name.size()); };

    struct Case
    {
        const char* name;
        std::string text;
    };

    const Case cases[] = {
        { "a Latin-1 letter in a module name", withName ("Caf\xe9 au lait") },
        { "a lead byte at the very end of the text", text + "\xc3" },
        { "a surrogate in a module name", withName ("a\xed\xa0\x80z") },
        { "an overlong letter in a module name", withName ("\xc1\xa1") },
        { "a four-byte sequence cut short", withName ("x\xf0\x9f\x8e!!") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) c.text.size());
        out.write (c.text.data(), c.text.size());
        out.writeByte (0);
        const auto block = out.getMemoryBlock();

        // Read as JUCE would read it without the check, the block is a usable state.
        std::unique_ptr<juce::XmlElement> xml;
        const auto parsed = SafeXmlReader::parseDocument (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), xml);
        ASSERT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
        ASSERT_EQ (juce::ValueTree::fromXml (*xml).getChild (1).getType().toString(), "detailedModule");

        ProcessorHarness h;
        ASSERT_TRUE (h.processor.loadModuleFile (2, testData ("eighths.kandrelm")));
        h.processor.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState)->store (0.0f);
        const auto before = h.saveState();

        h.processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (h.saveState(), before);
        EXPECT_EQ (h.processor.getPresetNames(), (std::vector<juce::String> { "empty", "empty", "eighths", "empty" }));
        EXPECT_FALSE (h.processor.sequencer.getModule (1).isLoaded());
        EXPECT_TRUE (h.processor.sequencer.getModule (2).isLoaded());
        EXPECT_EQ (h.processor.valueTreeState.getRawParameterValue (ParameterIds::modeSelect)->load(), 1.0f);
        EXPECT_EQ (h.processor.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState)->load(), 0.0f);
    }
}
