#pragma once

#include "modulefiles/PlainXmlDocument.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <string_view>

//==============================================================================
/** Writes trees as JUCE's XmlElement::writeTo writes ValueTree::createXml() on one line
    (XmlElement::TextFormat().singleLine(), as AudioProcessor::copyXmlToBinary asks), byte
    for byte, without building the XmlElements: the counterpart of PlainXmlDocument, and
    the way every save is written.

    An element comes from a tree, or straight from a PlainXmlDocument's outline (the
    element the tree toValueTree gives would be), so that a module kept as the text it was
    read from is saved without building its tree. Text that is already written as this
    writer writes it (everything JUCE or this writer saved) is copied in runs rather than
    piece by piece.

    The text is gathered in the writer and handed to the stream by flush() and at the end.
*/
class PlainXmlWriter final
{
public:
    explicit PlainXmlWriter (juce::OutputStream& destination);
    ~PlainXmlWriter();

    /** Whether every property in the tree is one XmlElement keeps as its text (a string,
        a number, a bool, void): binary data, arrays and objects are left to JUCE's writer,
        which the caller then uses instead. */
    static bool canWrite (const juce::ValueTree& tree);

    /** The XML declaration writeTo puts first, with the space that ends it on one line. */
    void writeDeclaration();

    /** A whole element: the tree's type, properties and children. */
    void writeElement (const juce::ValueTree& tree);

    /** An element whose children the caller writes between the two: the tree's type and
        properties. hasChildren says whether any child follows (else the tag closes itself). */
    void writeStartTag (const juce::ValueTree& tree, bool hasChildren);
    void writeEndTag (const juce::ValueTree& tree);

    /** A whole element of an outline. */
    void writeElement (const PlainXmlDocument& document, int element);

    /** The direct children of an outline's element, leaving out the child skippedChild
        (an element index; -1 for none). */
    void writeChildren (const PlainXmlDocument& document, int parent, int skippedChild = -1);

    /** Hands what has been written to the stream. */
    void flush();

private:
    void append (const char* text, size_t numBytes);
    void append (std::string_view bytes) { append (bytes.data(), bytes.size()); }

    /** Text that stands in the output as it stands in the source: copied with the run of
        source text it continues, if any. */
    void appendFromSource (const char* text, size_t numBytes);

    void appendEscaped (const juce::String& value);
    void appendEscaped (std::string_view utf8);
    void appendAttributeFromSource (const PlainXmlDocument::Attribute& attribute);
    void appendNumberEntity (juce::uint32 character);

    juce::OutputStream& stream;
    std::string written; // not yet handed to the stream
    const char* runStart = nullptr; // source text not yet copied
    const char* runEnd = nullptr;

    void copyRun();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlainXmlWriter)
};
