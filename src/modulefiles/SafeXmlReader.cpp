#include "modulefiles/SafeXmlReader.h"

#include "modulefiles/TextBytes.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace
{
bool repeatsAnAttribute (const juce::XmlElement& element)
{
    // Elements hold a handful of attributes, so pairwise comparison is the cheap way.
    const auto numAttributes = element.getNumAttributes();

    for (int i = 1; i < numAttributes; ++i)
        for (int j = 0; j < i; ++j)
            if (element.getAttributeName (i) == element.getAttributeName (j))
                return true;

    // The nesting was bounded before parsing, so the recursion is too.
    for (const auto* child : element.getChildIterator())
        if (repeatsAnAttribute (*child))
            return true;

    return false;
}
} // namespace

juce::Result SafeXmlReader::checkBeforeParsing (const juce::String& text)
{
    const std::string_view doc (text.toRawUTF8(), text.getNumBytesAsUTF8());

    const auto refused = [] (const juce::String& why)
    { return juce::Result::fail ("refused by the plug-in (" + why + ")"); };

    if (doc.size() > maxDocumentBytes)
        return refused ("larger than " + juce::String (maxDocumentBytes / (1024 * 1024)) + " MiB");

    // A scan of the markup, not a parser: it only has to be conservative. Comments,
    // CDATA sections and quoted attribute values are skipped so that their text cannot
    // confuse the depth count.
    const auto skipPast = [&doc] (size_t from, std::string_view terminator)
    {
        const auto end = doc.find (terminator, from);
        return end == std::string_view::npos ? end : end + terminator.size();
    };

    // The one processing instruction JUCE reads safely is the declaration, which its
    // header parser consumes after leading white space, before any element.
    auto scanFrom = doc.find_first_not_of (" \t\r\n");

    const auto isDeclaration = [&doc] (size_t at)
    {
        return at != std::string_view::npos && doc.compare (at, 5, "<?xml") == 0 && at + 5 < doc.size()
               && std::string_view (" \t\r\n?").find (doc[at + 5]) != std::string_view::npos;
    };

    if (isDeclaration (scanFrom))
    {
        scanFrom = skipPast (scanFrom, "?>");

        if (scanFrom == std::string_view::npos)
            return juce::Result::fail ("not well-formed XML: the XML declaration never ends");
    }

    if (scanFrom == std::string_view::npos)
        scanFrom = 0;

    // Any other "<?" is refused wherever it stands, in a comment or a quoted value too:
    // where the scan below and JUCE's reader disagree about quoting or comments, a
    // processing instruction the scan skipped would be one the reader trips over.
    if (doc.find ("<?", scanFrom) != std::string_view::npos)
        return refused ("a processing instruction other than the XML declaration at the start");

    int depth = 0;

    for (size_t pos = doc.find ('<', scanFrom);
         pos != std::string_view::npos;
         pos = doc.find ('<', pos))
    {
        const auto rest = doc.substr (pos + 1);

        if (rest.substr (0, 3) == "!--")
            pos = skipPast (pos, "-->");
        else if (rest.substr (0, 8) == "![CDATA[")
            pos = skipPast (pos, "]]>");
        else if (rest.substr (0, 1) == "!")
            return refused ("a DOCTYPE or other declaration, which can define entities");
        else
        {
            const bool closing = rest.substr (0, 1) == "/";
            char quote = 0, previous = 0;

            for (++pos; pos < doc.size(); ++pos)
            {
                const auto c = doc[pos];

                // Well-formed XML never has a raw '<' inside a tag, quoted or not, and
                // JUCE never writes one. A malformed tag is where JUCE's idea of the
                // quoting drifts from this scan's, so the nesting count would be wrong.
                if (c == '<')
                    return juce::Result::fail ("not well-formed XML: a '<' inside a tag");

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }

                previous = c;
            }

            if (pos >= doc.size())
                return juce::Result::ok(); // unterminated: the parser refuses it

            const bool selfClosing = previous == '/';

            if (closing)
                depth = juce::jmax (0, depth - 1);
            else if (! selfClosing && ++depth > maxNestingDepth)
                return refused ("nested deeper than " + juce::String (maxNestingDepth) + " elements");
        }

        if (pos == std::string_view::npos)
            return juce::Result::ok(); // unterminated: the parser refuses it
    }

    return juce::Result::ok();
}

juce::Result SafeXmlReader::parseDocument (const juce::String& text, std::unique_ptr<juce::XmlElement>& element)
{
    element.reset();

    if (const auto checked = checkBeforeParsing (text); checked.failed())
        return checked;

    juce::XmlDocument document (text);
    auto parsed = document.getDocumentElement();

    if (parsed == nullptr)
        return juce::Result::fail ("not well-formed XML: " + document.getLastParseError());

    if (repeatsAnAttribute (*parsed))
        return juce::Result::fail ("not well-formed XML: an element names an attribute twice");

    element = std::move (parsed);
    return juce::Result::ok();
}

bool SafeXmlReader::isValidUtf8 (const void* data, size_t numBytes)
{
    // A saved state or module file is nearly always all ASCII.
    if (TextBytes::isAscii (static_cast<const char*> (data), numBytes))
        return true;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto isContinuation = [] (juce::uint8 b)
    { return (b & 0xc0) == 0x80; };

    for (size_t i = 0; i < numBytes;)
    {
        // Most text is ASCII: eight bytes at a time while none has its top bit set.
        for (std::uint64_t word; numBytes - i >= sizeof (word); i += sizeof (word))
        {
            std::memcpy (&word, bytes + i, sizeof (word));

            if ((word & 0x8080808080808080ull) != 0)
                break;
        }

        if (i == numBytes)
            break;

        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        juce::uint32 codePoint = 0, smallest = 0;

        if ((lead & 0xe0) == 0xc0)
        {
            length = 2;
            codePoint = lead & 0x1fu;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            length = 3;
            codePoint = lead & 0x0fu;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            length = 4;
            codePoint = lead & 0x07u;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }

        if (numBytes - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
        {
            if (! isContinuation (bytes[i + k]))
                return false;

            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += length;
    }

    return true;
}
