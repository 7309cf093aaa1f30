#include "modulefiles/PlainXmlDocument.h"

#include "modulefiles/SafeXmlReader.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
/** The classes of character the reading tells apart, one table lookup each. */
enum CharacterClass : unsigned char
{
    other = 0,
    space = 1, // white space as JUCE's parser skips it between elements; the other
    // characters it also skips (form feeds, Unicode spaces) are left to the full way
    name = 2, // the ASCII characters JUCE's parser takes into a name
    valueEnd = 4 // a character that ends a plain attribute value: its quote, or the start of
    // an entity or a tag, which only the full way reads
};

struct CharacterClasses final
{
    constexpr CharacterClasses()
    {
        for (auto c : { ' ', '\t', '\r', '\n' })
            classes[(unsigned char) c] = space;

        for (int c = 0; c < 128; ++c)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.')
                classes[c] = name;

        for (auto c : { '"', '&', '<', '\0' })
            classes[(unsigned char) c] = valueEnd;
    }

    unsigned char classes[256] {};
};

constexpr CharacterClasses characterClasses;

bool isSpace (char c)
{
    return characterClasses.classes[(unsigned char) c] == space;
}

bool isNameChar (char c)
{
    return characterClasses.classes[(unsigned char) c] == name;
}

bool endsValue (char c)
{
    return characterClasses.classes[(unsigned char) c] == valueEnd;
}

/** The number of zero bits below the lowest set bit of a word that is not zero. */
size_t countTrailingZeros (std::uint64_t word)
{
#if defined(__GNUC__) || defined(__clang__)
    return (size_t) __builtin_ctzll (word);
#else
    return (size_t) juce::countNumberOfBits ((juce::uint64) ((word & (~word + 1)) - 1));
#endif
}

juce::String toString (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

/** Reads a document; each step that meets anything outside plain XML gives up. */
class OutlineReader final
{
public:
    using Element = PlainXmlDocument::Element;
    using Attribute = PlainXmlDocument::Attribute;

    OutlineReader (std::string_view textToRead, std::vector<Element>& elementsRead, std::vector<Attribute>& attributesRead)
        : text (textToRead)
        , elements (elementsRead)
        , attributes (attributesRead)
    {
    }

    bool read()
    {
        skipSpace();

        // The declaration as SafeXmlReader's check knows it; JUCE's header reader
        // would take any "<?xml" start, the check then refuses the rest.
        if (startsWith ("<?xml") && pos + 5 < text.size() && (isSpace (text[pos + 5]) || text[pos + 5] == '?'))
        {
            const auto end = text.find ("?>", pos + 5);

            if (end == std::string_view::npos)
                return false;

            pos = end + 2;
        }

        if (! skipCommentsBeforeRoot())
            return false;

        std::vector<int> open;

        for (;;)
        {
            if (! startsWith ("<"))
                return false;

            if (! (startsWith ("</") ? closeElement (open) : openElement (open)))
                return false;

            skipSpace();

            if (open.empty())
                return pos == text.size();
        }
    }

private:
    bool startsWith (std::string_view prefix) const
    {
        return text.size() - pos >= prefix.size() && std::memcmp (text.data() + pos, prefix.data(), prefix.size()) == 0;
    }

    void skipSpace()
    {
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
    }

    /** Moves to the first character that ends a plain value, eight at a time: values are
        most of a module's text. */
    void skipToValueEnd()
    {
        constexpr std::uint64_t ones = 0x0101010101010101ull, low7 = 0x7f7f7f7f7f7f7f7full;

        // The top bit of each byte that is zero, and of no other.
        const auto zeroBytes = [] (std::uint64_t x)
        { return ~(((x & low7) + low7) | x | low7); };

        for (; text.size() - pos >= sizeof (std::uint64_t); pos += sizeof (std::uint64_t))
        {
            // Read as little-endian on every machine, so the first character is the lowest byte.
            const auto word = juce::ByteOrder::littleEndianInt64 (text.data() + pos);
            const auto ends = zeroBytes (word ^ (ones * '"')) | zeroBytes (word ^ (ones * '&'))
                              | zeroBytes (word ^ (ones * '<')) | zeroBytes (word);

            if (ends != 0)
            {
                pos += countTrailingZeros (ends) / 8;
                return;
            }
        }

        while (pos < text.size() && ! endsValue (text[pos]))
            ++pos;
    }

    std::string_view readName()
    {
        const auto start = pos;

        while (pos < text.size() && isNameChar (text[pos]))
            ++pos;

        return text.substr (start, pos - start);
    }

    bool skipCommentsBeforeRoot()
    {
        for (skipSpace(); startsWith ("<!--"); skipSpace())
        {
            // SafeXmlReader's check looks for the end from the comment's '<', JUCE's
            // parser from after "<!--": they find different ends for "<!-->" and "<!--->".
            pos += 4;

            if (startsWith (">") || startsWith ("->"))
                return false;

            const auto end = text.find ("-->", pos);

            // The check refuses a processing instruction even inside a comment.
            if (end == std::string_view::npos || text.substr (pos, end - pos).find ("<?") != std::string_view::npos)
                return false;

            pos = end + 3;
        }

        return true;
    }

    bool openElement (std::vector<int>& open)
    {
        const auto start = pos++;
        Element element;
        element.name = readName();
        element.firstAttribute = (int) attributes.size();

        if (element.name.empty())
            return false;

        for (;;)
        {
            const auto before = pos;
            skipSpace();

            if (pos >= text.size())
                return false;

            if (startsWith ("/>") || startsWith (">"))
            {
                const auto selfClosing = text[pos] == '/';
                pos += selfClosing ? 2 : 1;
                element.text = text.substr (start, pos - start);
                const auto index = (int) elements.size();
                element.end = index + 1;
                elements.push_back (element);

                if (! selfClosing)
                {
                    if ((int) open.size() >= SafeXmlReader::maxNestingDepth)
                        return false;

                    open.push_back (index);
                }

                return true;
            }

            if (pos == before || ! readAttribute (element))
                return false;
        }
    }

    bool readAttribute (Element& element)
    {
        Attribute attribute;
        attribute.name = readName();

        // JUCE decodes a "base64:" attribute into binary data under another name.
        if (attribute.name.empty() || attribute.name.substr (0, 7) == "base64:" || ! startsWith ("=\""))
            return false;

        pos += 2;
        const auto valueStart = pos;

        skipToValueEnd();

        if (pos >= text.size() || text[pos] != '"')
            return false;

        attribute.value = text.substr (valueStart, pos++ - valueStart);

        // A repeated name is not well-formed; SafeXmlReader refuses it with its reason.
        for (auto i = element.firstAttribute; i < (int) attributes.size(); ++i)
            if (attributes[(size_t) i].name == attribute.name)
                return false;

        attributes.push_back (attribute);
        ++element.numAttributes;
        return true;
    }

    bool closeElement (std::vector<int>& open)
    {
        // JUCE's parser closes the open element with any close tag; only the matching one
        // is plain.
        if (open.empty())
            return false;

        pos += 2;
        auto& element = elements[(size_t) open.back()];

        if (readName() != element.name || ! startsWith (">"))
            return false;

        ++pos;
        element.end = (int) elements.size();
        element.text = std::string_view (element.text.data(), (size_t) (text.data() + pos - element.text.data()));
        open.pop_back();
        return true;
    }

    std::string_view text;
    std::vector<Element>& elements;
    std::vector<Attribute>& attributes;
    size_t pos = 0;
};

/** The value's text with a terminator, as a juce::String would hand it to a number reader. */
template <typename ReadNumber>
auto readTerminated (std::string_view value, ReadNumber&& readNumber)
{
    char buffer[64];

    if (value.size() < sizeof (buffer))
    {
        std::memcpy (buffer, value.data(), value.size());
        buffer[value.size()] = 0;
        return readNumber (juce::CharPointer_UTF8 (buffer));
    }

    return readNumber (toString (value).getCharPointer());
}
} // namespace

std::optional<PlainXmlDocument> PlainXmlDocument::read (std::string_view text)
{
    PlainXmlDocument document;

    // A state block or module file holds about one element per 40 bytes.
    document.elements.reserve (text.size() / 32);
    document.attributes.reserve (text.size() / 16);

    if (! OutlineReader (text, document.elements, document.attributes).read())
        return std::nullopt;

    return document;
}

int PlainXmlDocument::getNumChildren (int parent) const
{
    int count = 0;
    forEachChild (parent, [&count] (int)
                  { ++count; });
    return count;
}

namespace
{
/** Element and attribute names repeat from element to element ("PARAM", "id", "value"),
    and making a juce::Identifier looks its name up in JUCE's global pool under a lock. */
class RecentIdentifiers final
{
public:
    juce::Identifier get (std::string_view name)
    {
        for (const auto& [text, identifier] : recent)
            if (text == name && identifier.isValid())
                return identifier;

        const juce::Identifier identifier (toString (name));
        recent[next++ % recent.size()] = { name, identifier };
        return identifier;
    }

private:
    std::array<std::pair<std::string_view, juce::Identifier>, 8> recent;
    size_t next = 0;
};

juce::ValueTree treeWithoutChildren (const PlainXmlDocument& document, int index, RecentIdentifiers& names)
{
    const auto& element = document.getElement (index);
    juce::ValueTree tree { names.get (element.name) };

    for (int i = 0; i < element.numAttributes; ++i)
    {
        const auto& attribute = document.getAttribute (element, i);
        tree.setProperty (names.get (attribute.name), toString (attribute.value), nullptr);
    }

    return tree;
}

juce::ValueTree tree (const PlainXmlDocument& document, int index, RecentIdentifiers& names)
{
    auto result = treeWithoutChildren (document, index, names);

    // The nesting is bounded by the reading, so the recursion is too.
    document.forEachChild (index, [&] (int child)
                           { result.appendChild (tree (document, child, names), nullptr); });

    return result;
}
} // namespace

juce::ValueTree PlainXmlDocument::toValueTreeWithoutChildren (int index) const
{
    RecentIdentifiers names;
    return treeWithoutChildren (*this, index, names);
}

juce::ValueTree PlainXmlDocument::toValueTree (int index) const
{
    RecentIdentifiers names;
    return tree (*this, index, names);
}

double PlainXmlDocument::readDouble (std::string_view value)
{
    return readTerminated (value, [] (auto text)
                           { return text.getDoubleValue(); });
}

int PlainXmlDocument::readInt (std::string_view value)
{
    return readTerminated (value, [] (auto text)
                           { return text.getIntValue32(); });
}
