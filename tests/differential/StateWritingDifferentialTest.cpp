// Saves against JUCE's own writer: whatever the processor holds (modules kept as the text
// they were read from, built trees, a slot restored through the full way), the block it
// saves is byte for byte what AudioProcessor::copyXmlToBinary writes of copyState(). And a
// module file loaded as kept text is the module a load that builds the file's tree gives:
// the same tree in every copy of the state and the same settings.

#include "modulefiles/ModuleFile.h"
#include "modulefiles/ModuleSettingsReader.h"
#include "plugin/PluginProcessor.h"
#include "support/PropertyOrder.h"
#include "support/ReadingDifference.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kandrel::test;

namespace
{
/** JUCE's own state block writer, which AudioProcessor keeps to its subclasses. Never made. */
struct JuceStateWriter : public juce::AudioProcessor
{
    using juce::AudioProcessor::copyXmlToBinary;

    static juce::MemoryBlock write (const juce::ValueTree& state)
    {
        juce::MemoryBlock block;
        copyXmlToBinary (*state.createXml(), block);
        return block;
    }
};

juce::String text (const juce::MemoryBlock& block)
{
    return block.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9) : juce::String();
}

class ModuleTexts final
{
public:
    juce::File write (const juce::String& name, const juce::String& contents)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (contents);
        return file;
    }

    juce::File detailed()
    {
        std::vector<ModuleFile::Entry> entries;

        for (int b = 1; b <= 32; ++b)
        {
            entries.push_back ({ "beatOnOffR0B" + juce::String (b), 1.0f });
            entries.push_back ({ "VelocityR0B" + juce::String (b), 0.3f + 0.02f * (float) b });
        }

        entries.push_back ({ "beatsR0", 32.0f });
        const auto file = folder.getChildFile ("detailed.kandrelk");
        EXPECT_TRUE (ModuleFile::write (file, ModuleFile::Kind::detailed, entries, "every beat, rising").wasOk());
        return file;
    }

private:
    juce::TemporaryFile temporary;
    juce::File folder = [this]
    {
        const auto f = temporary.getFile();
        f.createDirectory();
        return f;
    }();
};

const char* const gridText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<grid>\n  <PARAM id=\"beatOnOff2B1\" value=\"1\"/>\n  <PARAM id=\"rhythmOnOff2\" value=\"1\"/>\n</grid>\n";
const char* const withNamesText = "<kit x=\"1\"><PARAM id=\"beatOnOffR0B1\" value=\"1\"/><nameTree moduleName0=\"a\"/><PARAM id=\"beatsR0\" value=\"4\"/><nameTree moduleName0=\"b\"/></kit>";
const char* const selfClosingText = "<!-- nothing in it --><empty a=\"1\" b=\"two\" />";
const char* const withEntitiesText = "<kit name=\"a &amp; b\"><PARAM id=\"beatOnOffR0B1\" value=\"1\"/><PARAM id=\"beatsR0\" value=\"&#52;\"/></kit>";
const char* const unicodeText = "<kit name=\"\xc3\xa9t\xc3\xa9 > \xe2\x82\xac\"><PARAM id=\"beatOnOffR0B1\" value=\"1\"/></kit>";

struct Session
{
    const char* name;
    std::function<void (KandrelAudioProcessor&, ModuleTexts&)> play;
};

void restoreFrom (KandrelAudioProcessor& processor, const std::function<void (KandrelAudioProcessor&, ModuleTexts&)>& setUp, ModuleTexts& texts)
{
    KandrelAudioProcessor first;
    setUp (first, texts);
    juce::MemoryBlock block;
    first.getStateInformation (block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

void loadFour (KandrelAudioProcessor& p, ModuleTexts& t)
{
    EXPECT_TRUE (p.loadModuleFile (0, t.detailed()));
    EXPECT_TRUE (p.loadModuleFile (1, t.write ("grid.kandrelm", gridText)));
    EXPECT_TRUE (p.loadModuleFile (2, t.write ("names.kandrelk", withNamesText)));
    EXPECT_TRUE (p.loadModuleFile (3, t.write ("empty.txt", selfClosingText)));
}

const Session sessions[] = {
    { "Fresh", [] (KandrelAudioProcessor&, ModuleTexts&) {} },
    { "FourPlainFilesLoaded", loadFour },
    { "LoadedThenRestored", [] (KandrelAudioProcessor& p, ModuleTexts& t)
      { restoreFrom (p, loadFour, t); } },
    { "RestoredThenOneReloadedAndOneUnloaded", [] (KandrelAudioProcessor& p, ModuleTexts& t)
      {
          restoreFrom (p, loadFour, t);
          EXPECT_TRUE (p.loadModuleFile (1, t.write ("again.kandrelk", withNamesText)));
          p.unloadModule (2);
      } },
    { "FilesThatTakeTheFullWay", [] (KandrelAudioProcessor& p, ModuleTexts& t)
      {
          EXPECT_TRUE (p.loadModuleFile (0, t.write ("entities.kandrelk", withEntitiesText)));
          EXPECT_TRUE (p.loadModuleFile (1, t.write ("unicode.kandrelk", unicodeText)));
      } },
    { "AnEditAndParameters", [] (KandrelAudioProcessor& p, ModuleTexts& t)
      {
          loadFour (p, t);
          EXPECT_TRUE (p.loadEditedModule (0, withNamesText, ".kandrelk"));
          p.valueTreeState.getParameter ("modeSelect")->setValueNotifyingHost (0.5f);
          p.valueTreeState.getParameter ("moduleRelease1")->setValueNotifyingHost (0.123f);
      } },
    { "AStateRestoredTheFullWay", [] (KandrelAudioProcessor& p, ModuleTexts&)
      {
          // A comment inside the root and single quotes are not plain: JUCE's parser reads
          // this one, slots of any kind included.
          const std::string state = "<state><!-- c --><m0 a='&lt;'><PARAM id='beatOnOffR0B1' value='1'/></m0><PARAM id=\"modeSelect\" value=\"3\"/><m2/></state>";
          juce::MemoryOutputStream block;
          block.writeInt (0x21324356);
          block.writeInt ((int) state.size());
          block.write (state.data(), state.size());
          p.setStateInformation (block.getData(), (int) block.getDataSize());
          EXPECT_EQ (p.copyState().getChild (0).getNumChildren(), 1);
      } },
};

class SavingStates : public ::testing::TestWithParam<Session>
{
};
} // namespace

TEST_P (SavingStates, WritesWhatJuceWritesOfTheState)
{
    ModuleTexts texts;
    KandrelAudioProcessor processor;
    GetParam().play (processor, texts);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto expected = JuceStateWriter::write (processor.copyState());

    EXPECT_EQ (text (saved).toStdString(), text (expected).toStdString());
    EXPECT_TRUE (saved == expected);
}

INSTANTIATE_TEST_SUITE_P (StateWriting,
                          SavingStates,
                          ::testing::ValuesIn (sessions),
                          [] (const ::testing::TestParamInfo<Session>& testCase)
                          { return std::string (testCase.param.name); });

TEST (StateWriting, AModuleKeptAsTextIsTheModuleALoadBuildsFromTheFile)
{
    ModuleTexts texts;
    const juce::File files[] = { texts.detailed(), texts.write ("grid.kandrelm", gridText), texts.write ("names.kandrelk", withNamesText), texts.write ("empty.txt", selfClosingText), texts.write ("empty.kandrelm", selfClosingText) };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        ModuleFile::Contents contents;
        ASSERT_TRUE (ModuleFile::read (file, contents).wasOk());

        KandrelAudioProcessor processor;
        ASSERT_TRUE (processor.loadModuleFile (2, file));
        const auto module = processor.getModuleTree (2);

        EXPECT_TRUE (module.isEquivalentTo (contents.tree)) << module.toXmlString() << "\n---\n"
                                                            << contents.tree.toXmlString();
        EXPECT_EQ (propertyOrder (module), propertyOrder (contents.tree));
        EXPECT_EQ (readingDifference (ModuleSettingsReader::read (module), contents.reading), "");
    }
}
