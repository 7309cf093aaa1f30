// The plain writer against JUCE's own: every tree and every outline it writes must come out
// byte for byte as XmlElement::writeTo writes ValueTree::createXml() on one line, the form
// AudioProcessor::copyXmlToBinary saves.

#include "modulefiles/PlainXmlDocument.h"
#include "modulefiles/PlainXmlWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace
{
std::string juceWrites (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.createXml()->writeTo (out, juce::XmlElement::TextFormat().singleLine());
    return out.toString().toStdString();
}

template <typename Write>
std::string plainWrites (Write&& write)
{
    juce::MemoryOutputStream out;

    {
        PlainXmlWriter writer (out);
        writer.writeDeclaration();
        write (writer);
    }

    return out.toString().toStdString();
}

juce::ValueTree element (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties, std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree tree (type);

    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);

    for (const auto& child : children)
        tree.appendChild (child, nullptr);

    return tree;
}

struct TreeCase
{
    const char* name;
    std::function<juce::ValueTree()> make;
};

juce::String everyByteBelow128()
{
    juce::String text;

    for (juce::juce_wchar c = 1; c < 128; ++c)
        text += juce::String::charToString (c);

    return text;
}

const TreeCase treeCases[] = {
    { "EmptyElement", []
      { return element ("a", {}); } },
    { "EmptyValue", []
      { return element ("a", { { "x", "" } }); } },
    { "AttributesInTheOrderSet", []
      { return element ("a", { { "zeta", 1 }, { "alpha", 2 }, { "mid", 3 } }); } },
    { "EveryAsciiCharacter", []
      { return element ("a", { { "v", everyByteBelow128() } }); } },
    { "Markup", []
      { return element ("a", { { "v", "<b x=\"1\">&amp;</b> 'q' &#65;" } }); } },
    { "LineBreaksAndTabs", []
      { return element ("a", { { "v", "one\ntwo\r\nthree\tfour" } }); } },
    { "Unicode", []
      { return element ("a", { { "v", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9 \x7f")) } }); } },
    { "UnicodeNames", []
      { return element ("\xc3\xa9l", { { "n\xc3\xa9", "1" } }); } },
    { "Numbers", []
      { return element ("n", { { "int", 42 }, { "negative", -7 }, { "int64", (juce::int64) 1 << 40 }, { "third", 1.0 / 3.0 }, { "whole", 3.0 }, { "tiny", 1.0e-7 }, { "huge", 1.0e300 }, { "negativeZero", -0.0 }, { "float", (double) 0.55f }, { "largest", std::numeric_limits<double>::max() }, { "smallest", std::numeric_limits<double>::denorm_min() } }); } }, // JUCE's own number writer is undefined for infinities and not-a-number
    { "Booleans", []
      { return element ("b", { { "yes", true }, { "no", false } }); } },
    { "NestedAndEmptyChildren", []
      { return element ("state", { { "v", 1 } }, { element ("m0", {}), element ("m1", { { "id", "x" } }, { element ("PARAM", { { "id", "k" }, { "value", 0.5 } }), element ("fileType", {}) }), element ("names", { { "moduleName0", "empty" } }) }); } },
    { "Deep", []
      {
          auto tree = element ("leaf", { { "d", 20 } });

          for (int i = 19; i >= 0; --i)
              tree = element ("level", { { "d", i } }, { tree, element ("side", {}) });

          return tree;
      } },
    { "ManySettings", []
      {
          juce::ValueTree tree ("module");

          for (int i = 0; i < 500; ++i)
              tree.appendChild (element ("PARAM", { { "id", "VelocityR0B" + juce::String (i) }, { "value", 0.001 * i } }), nullptr);

          return tree;
      } },
};

class WritingTrees : public ::testing::TestWithParam<TreeCase>
{
};
} // namespace

TEST_P (WritingTrees, AsJuceWritesThem)
{
    const auto tree = GetParam().make();
    ASSERT_TRUE (PlainXmlWriter::canWrite (tree));
    EXPECT_EQ (plainWrites ([&] (PlainXmlWriter& w)
                            { w.writeElement (tree); }),
               juceWrites (tree));
}

TEST_P (WritingTrees, AndTheirOutlinesAsJuceWritesTheTreesReadFromThem)
{
    // The text JUCE wrote is plain where it holds no entity, and is then copied in runs.
    const auto written = juceWrites (GetParam().make());
    const auto outline = PlainXmlDocument::read (written);

    // Entities and names outside ASCII are left to the full way; all else reads plain.
    const auto asciiWithoutEntities = written.find ('&') == std::string::npos
                                      && std::all_of (written.begin(), written.end(), [] (char c)
                                                      { return (unsigned char) c < 0x80; });
    ASSERT_EQ (outline.has_value(), asciiWithoutEntities);

    if (! outline.has_value())
        return;

    EXPECT_EQ (plainWrites ([&] (PlainXmlWriter& w)
                            { w.writeElement (*outline, PlainXmlDocument::root); }),
               written);
}

INSTANTIATE_TEST_SUITE_P (PlainXmlWriter,
                          WritingTrees,
                          ::testing::ValuesIn (treeCases),
                          [] (const ::testing::TestParamInfo<TreeCase>& testCase)
                          { return std::string (testCase.param.name); });

TEST (PlainXmlWriter, WritesOutlinesOfTextsSpeltOtherwiseAsJuceWritesTheirTrees)
{
    // Plain texts that JUCE would write otherwise: the outline is written from its parts
    // wherever the text differs from what it must become.
    const char* const texts[] = {
        "<a/>",
        "<a></a>", // no children: closes itself
        "<a x=\"1\" ></a>",
        "<a x=\"1\"\ty=\"2\"\n z=\"3\"  />",
        "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<a>\n  <b x=\"1\"/>\n  <c>\n    <d/>\n  </c>\n</a>\n",
        "<a v=\"x > y\" w=\"it's\" t=\"tab\there\" n=\"line\nbreak\" r=\"cr\rhere\"/>",
        "<a v=\"\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb9\"><b v=\"\xe2\x82\xac\"/></a>",
        "<a><b v=\"1\"/><b v=\"1\"/><b v=\"2\"/>  <b v=\"3\"/><c v=\"`^\"/></a>",
        "<s><m0 x=\"1\"><PARAM id=\"a\" value=\"0.5\"/><PARAM id=\"b\" value=\"0.25\"/></m0><m1/></s>",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        const auto outline = PlainXmlDocument::read (text);
        ASSERT_TRUE (outline.has_value());

        EXPECT_EQ (plainWrites ([&] (PlainXmlWriter& w)
                                { w.writeElement (*outline, PlainXmlDocument::root); }),
                   juceWrites (outline->toValueTree (PlainXmlDocument::root)));
    }
}

TEST (PlainXmlWriter, LeavesOutTheChildItIsToldToSkip)
{
    const auto outline = PlainXmlDocument::read ("<m><a/><names n=\"1\"/><b v=\"2\"/><names n=\"3\"/></m>");
    ASSERT_TRUE (outline.has_value());

    auto expected = outline->toValueTree (PlainXmlDocument::root);
    expected.removeChild (1, nullptr);
    const auto tree = outline->toValueTreeWithoutChildren (PlainXmlDocument::root);

    EXPECT_EQ (plainWrites ([&] (PlainXmlWriter& w)
                            {
                                w.writeStartTag (tree, true);
                                w.writeChildren (*outline, PlainXmlDocument::root, 2);
                                w.writeEndTag (tree); }),
               juceWrites (expected));
}

TEST (PlainXmlWriter, LeavesWhatOnlyJuceWritesToJuce)
{
    juce::ValueTree tree ("a");
    juce::ValueTree child ("b");
    tree.appendChild (child, nullptr);
    EXPECT_TRUE (PlainXmlWriter::canWrite (tree));

    child.setProperty ("data", juce::var (juce::MemoryBlock ("xyz", 3)), nullptr);
    EXPECT_FALSE (PlainXmlWriter::canWrite (tree));

    child.setProperty ("data", juce::Array<juce::var> { 1, 2 }, nullptr);
    EXPECT_FALSE (PlainXmlWriter::canWrite (tree));
}
