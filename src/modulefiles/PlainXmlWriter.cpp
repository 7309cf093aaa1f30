#include "modulefiles/PlainXmlWriter.h"

#include <cstdio>
#include <cstring>

namespace
{
/** The characters XmlElement writes as they are; every other one it writes as an entity. */
struct LegalCharacters final
{
    constexpr LegalCharacters()
    {
        for (int c = 0; c < 128; ++c)
            legal[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

        for (auto c : { ' ', '.', ',', ';', ':', '-', '(', ')', '_', '+', '=', '?', '!', '$', '#', '@', '[', ']', '/', '|', '*', '%', '~', '{', '}', '\'', '\\' })
            legal[(unsigned char) c] = true;
    }

    bool legal[256] {};
};

constexpr LegalCharacters legalCharacters;

bool isLegal (char c) noexcept
{
    return legalCharacters.legal[(unsigned char) c];
}

bool needsEscaping (std::string_view value) noexcept
{
    for (auto c : value)
        if (! isLegal (c))
            return true;

    return false;
}

bool isWritableValue (const juce::var& value)
{
    return ! (value.isBinaryData() || value.isArray() || value.isObject() || value.isMethod());
}
} // namespace

PlainXmlWriter::PlainXmlWriter (juce::OutputStream& destination)
    : stream (destination)
{
}

PlainXmlWriter::~PlainXmlWriter()
{
    flush();
}

bool PlainXmlWriter::canWrite (const juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (! isWritableValue (tree.getProperty (tree.getPropertyName (i))))
            return false;

    for (const auto& child : tree)
        if (! canWrite (child))
            return false;

    return true;
}

void PlainXmlWriter::copyRun()
{
    if (runStart != runEnd)
        written.append (runStart, (size_t) (runEnd - runStart));

    runStart = runEnd = nullptr;
}

void PlainXmlWriter::append (const char* bytes, size_t numBytes)
{
    copyRun();
    written.append (bytes, numBytes);
}

void PlainXmlWriter::appendFromSource (const char* bytes, size_t numBytes)
{
    if (bytes == runEnd && runEnd != nullptr)
    {
        runEnd += numBytes;
        return;
    }

    copyRun();
    runStart = bytes;
    runEnd = bytes + numBytes;
}

void PlainXmlWriter::flush()
{
    copyRun();

    if (! written.empty())
        stream.write (written.data(), written.size());

    written.clear();
}

void PlainXmlWriter::appendNumberEntity (juce::uint32 character)
{
    char entity[16];
    const auto length = std::snprintf (entity, sizeof (entity), "&#%u;", (unsigned) character);
    append (entity, (size_t) length);
}

void PlainXmlWriter::appendEscaped (std::string_view utf8)
{
    copyRun();
    size_t i = 0;

    while (i < utf8.size())
    {
        const auto c = utf8[i];

        if (isLegal (c))
        {
            written.push_back (c);
            ++i;
            continue;
        }

        switch (c)
        {
            case '&':
                written.append ("&amp;");
                ++i;
                continue;
            case '"':
                written.append ("&quot;");
                ++i;
                continue;
            case '>':
                written.append ("&gt;");
                ++i;
                continue;
            case '<':
                written.append ("&lt;");
                ++i;
                continue;
            default:
                break;
        }

        // Anything else, new lines and characters outside ASCII too, as its number.
        if ((unsigned char) c < 0x80)
        {
            appendNumberEntity ((unsigned char) c);
            ++i;
            continue;
        }

        juce::CharPointer_UTF8 character (utf8.data() + i);
        const auto* start = character.getAddress();
        appendNumberEntity ((juce::uint32) character.getAndAdvance());
        i += (size_t) (character.getAddress() - start);
    }
}

void PlainXmlWriter::appendEscaped (const juce::String& value)
{
    appendEscaped (std::string_view (value.toRawUTF8(), value.getNumBytesAsUTF8()));
}

void PlainXmlWriter::writeDeclaration()
{
    append (std::string_view ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "));
}

void PlainXmlWriter::writeStartTag (const juce::ValueTree& tree, bool hasChildren)
{
    append ("<", 1);
    append (tree.getType().toString().toStdString());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        append (" ", 1);
        append (name.toString().toStdString());
        append ("=\"", 2);
        appendEscaped (tree.getProperty (name).toString());
        append ("\"", 1);
    }

    append (hasChildren ? std::string_view (">") : std::string_view ("/>"));
}

void PlainXmlWriter::writeEndTag (const juce::ValueTree& tree)
{
    append ("</", 2);
    append (tree.getType().toString().toStdString());
    append (">", 1);
}

void PlainXmlWriter::writeElement (const juce::ValueTree& tree)
{
    const auto hasChildren = tree.getNumChildren() > 0;
    writeStartTag (tree, hasChildren);

    if (! hasChildren)
        return;

    for (const auto& child : tree)
        writeElement (child);

    writeEndTag (tree);
}

void PlainXmlWriter::appendAttributeFromSource (const PlainXmlDocument::Attribute& attribute)
{
    const auto value = attribute.value();

    // ` name="value"` as it stands in the source, when it is written so there.
    if (attribute.start[-1] == ' ' && ! needsEscaping (value))
    {
        appendFromSource (attribute.start - 1, 1 + attribute.nameLength + 2 + attribute.valueLength + 1);
        return;
    }

    append (" ", 1);
    appendFromSource (attribute.start, attribute.nameLength + 2); // its name and ="
    appendEscaped (value);
    append ("\"", 1);
}

void PlainXmlWriter::writeElement (const PlainXmlDocument& document, int index)
{
    const auto& element = document.getElement (index);
    const auto* tagEnd = element.start + element.textLength; // one past the last '>'
    const auto hasChildren = element.end > index + 1;

    appendFromSource (element.start, 1 + element.nameLength);

    for (int i = 0; i < element.numAttributes; ++i)
        appendAttributeFromSource (document.getAttribute (element, i));

    const auto* afterAttributes = element.numAttributes > 0
                                      ? document.getAttribute (element, element.numAttributes - 1).value().data() + document.getAttribute (element, element.numAttributes - 1).valueLength + 1
                                      : element.start + 1 + element.nameLength;

    if (! hasChildren)
    {
        if (afterAttributes + 2 == tagEnd && afterAttributes[0] == '/')
            appendFromSource (afterAttributes, 2);
        else
            append ("/>", 2);

        return;
    }

    if (afterAttributes[0] == '>')
        appendFromSource (afterAttributes, 1);
    else
        append (">", 1);

    writeChildren (document, index);

    // The reading holds a parent's close tag to exactly "</name>".
    appendFromSource (tagEnd - (element.nameLength + 3), element.nameLength + 3);
}

void PlainXmlWriter::writeChildren (const PlainXmlDocument& document, int parent, int skippedChild)
{
    document.forEachChild (parent, [&] (int child)
                           {
                               if (child != skippedChild)
                                   writeElement (document, child); });
}
