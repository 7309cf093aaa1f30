#include "modulefiles/PlainXmlDocument.h"

#include "modulefiles/SafeXmlReader.h"
#include "modulefiles/TextBytes.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
/** The classes of character the reading tells apart, one table lookup each. */
enum CharacterClass : unsigned char
{
    other = 0,
    space = 1, // white space as JUCE's parser skips it between elements; the other
    // characters it also skips (form feeds, Unicode spaces) are left to the full way
    name = 2 // the ASCII characters JUCE's parser takes into a name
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

            while (! open.empty() && readRepeatedTag())
            {
            }

            spaceBefore = pos;
            skipSpace();

            if (open.empty())
                return pos == text.size();
        }
    }

private:
    /** For a literal, a comparison the compiler unrolls. */
    template <size_t size>
    bool startsWith (const char (&prefix)[size]) const
    {
        constexpr auto length = size - 1;

        if (text.size() - pos < length)
            return false;

        for (size_t i = 0; i < length; ++i)
            if (text[pos + i] != prefix[i])
                return false;

        return true;
    }

    bool startsWith (std::string_view prefix) const
    {
        return text.size() - pos >= prefix.size() && TextBytes::equal (text.data() + pos, prefix.data(), prefix.size());
    }

    void skipSpace()
    {
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
    }

    /** Moves to the first character that ends a plain value: values are most of a
        module's text. */
    void skipToValueEnd() { pos = TextBytes::findValueEnd (text, pos); }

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
        const auto name = readName();

        if (name.empty())
            return false;

        Element element { text.data() + start, (std::uint32_t) name.size(), 0, (int) attributes.size(), 0, 0 };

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
                element.textLength = (std::uint32_t) (pos - start);
                const auto index = (int) elements.size();
                element.end = index + 1;
                elements.push_back (element);

                if (selfClosing && element.numAttributes == 2)
                    rememberTag (element);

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
        const auto start = pos;
        const auto name = readName();

        // JUCE decodes a "base64:" attribute into binary data under another name.
        if (name.empty() || name.substr (0, 7) == "base64:" || ! startsWith ("=\""))
            return false;

        pos += 2;
        const auto valueStart = pos;

        skipToValueEnd();

        if (pos >= text.size() || text[pos] != '"')
            return false;

        const Attribute attribute { text.data() + start, (std::uint32_t) name.size(), (std::uint32_t) (pos++ - valueStart) };

        // A repeated name is not well-formed; SafeXmlReader refuses it with its reason.
        for (auto i = element.firstAttribute; i < (int) attributes.size(); ++i)
            if (attributes[(size_t) i].name() == name)
                return false;

        attributes.push_back (attribute);
        ++element.numAttributes;
        return true;
    }

    /** A setting's tag, `<PARAM id="key" value="1"/>`, is most of a module's text, and
        each is spelt as the last but for its values. The text of the last self-closing tag
        of two attributes, from the white space before it, is kept around its values, and
        a tag that repeats it byte for byte is read as that one was read, with only its
        values scanned. */
    struct RepeatedTag
    {
        std::string_view opening, middle, closing; // up to its first value, between the values, after the second
        std::uint32_t space = 0, nameLength = 0, firstNameOffset = 0, firstNameLength = 0, secondNameOffset = 0, secondNameLength = 0;
    };

    void rememberTag (const Element& element)
    {
        const auto& first = attributes[(size_t) element.firstAttribute];
        const auto& second = attributes[(size_t) element.firstAttribute + 1];
        const auto* spaceStart = text.data() + spaceBefore;
        const auto* firstEnd = first.value().data() + first.valueLength;
        const auto* secondEnd = second.value().data() + second.valueLength;

        repeatedTag = { { spaceStart, (size_t) (first.value().data() - spaceStart) },
                        { firstEnd, (size_t) (second.value().data() - firstEnd) },
                        { secondEnd, (size_t) (element.start + element.textLength - secondEnd) },
                        (std::uint32_t) (element.start - spaceStart),
                        element.nameLength,
                        (std::uint32_t) (first.start - element.start),
                        first.nameLength,
                        (std::uint32_t) (second.start - firstEnd),
                        second.nameLength };
    }

    /** Reads a value and the text that must follow it. The texts that follow a value in
        a remembered tag start with its quote, so a value that ends any other way (at an
        entity, a tag or the text's end) fails to match them. */
    bool readValueThen (std::string_view following, size_t& valueStart, size_t& valueEnd)
    {
        valueStart = pos;
        skipToValueEnd();
        valueEnd = pos;

        if (! startsWith (following))
            return false;

        pos += following.size();
        return true;
    }

    /** Reads a tag, with the white space before it, that repeats the remembered one but
        for its values; reads nothing and gives false for anything else. */
    bool readRepeatedTag()
    {
        const auto& tag = repeatedTag;

        if (tag.opening.empty() || ! startsWith (tag.opening))
            return false;

        const auto spaceStart = pos;
        pos += tag.opening.size();
        size_t firstValue, firstEnd, secondValue, secondEnd;

        if (! (readValueThen (tag.middle, firstValue, firstEnd) && readValueThen (tag.closing, secondValue, secondEnd)))
        {
            pos = spaceStart;
            return false;
        }

        const auto* base = text.data();
        const auto start = spaceStart + tag.space;
        const auto index = (int) elements.size();
        elements.push_back ({ base + start, tag.nameLength, (std::uint32_t) (pos - start), (int) attributes.size(), 2, index + 1 });
        attributes.push_back ({ base + start + tag.firstNameOffset, tag.firstNameLength, (std::uint32_t) (firstEnd - firstValue) });
        attributes.push_back ({ base + firstEnd + tag.secondNameOffset, tag.secondNameLength, (std::uint32_t) (secondEnd - secondValue) });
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

        if (readName() != element.name() || ! startsWith (">"))
            return false;

        ++pos;
        element.end = (int) elements.size();
        element.textLength = (std::uint32_t) (text.data() + pos - element.start);
        open.pop_back();
        return true;
    }

    std::string_view text;
    std::vector<Element>& elements;
    std::vector<Attribute>& attributes;
    RepeatedTag repeatedTag;
    size_t spaceBefore = 0; // where the white space before the tag being read starts
    size_t pos = 0;
};

/** The value's text with a terminator, as a juce::String would hand it to a number reader. */
template <typename ReadNumber>
auto readTerminated (std::string_view value, ReadNumber&& readNumber)
{
    char buffer[64];

    if (value.size() < sizeof (buffer))
    {
        // An empty view may have no data at all, which memcpy must not be handed.
        if (! value.empty())
            std::memcpy (buffer, value.data(), value.size());

        buffer[value.size()] = 0;
        return readNumber (juce::CharPointer_UTF8 (buffer));
    }

    return readNumber (toString (value).getCharPointer());
}
} // namespace

std::optional<PlainXmlDocument> PlainXmlDocument::read (std::string_view text)
{
    // Lengths are kept in 32 bits; a state block's size is an int anyway.
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;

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
    juce::ValueTree tree { names.get (element.name()) };

    for (int i = 0; i < element.numAttributes; ++i)
    {
        const auto& attribute = document.getAttribute (element, i);
        tree.setProperty (names.get (attribute.name()), toString (attribute.value()), nullptr);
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
