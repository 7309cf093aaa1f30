#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

//==============================================================================
/** An outline of a document in the plain XML that JUCE's writer gives (and so every state
    block and module file the plug-in saved): elements with attributes in double quotes,
    white space between them, an XML declaration and comments before the root.

    It is the fast way in for such documents, read in one pass without building anything
    but a small record per element and per attribute. Anything else, however legal (entities, text,
    CDATA, single quotes, comments inside the root, a close tag naming another element,
    names outside ASCII, a repeated attribute, deep nesting), gives nothing, and the
    caller takes the full way: SafeXmlReader then JUCE's parser. A document this reads is
    one that SafeXmlReader's check passes and from which JUCE's parser and
    ValueTree::fromXml give exactly the tree toValueTree gives, so the two ways never
    disagree about a value or a refusal.

    The outline points into the text it was read from, which must outlive it.
*/
class PlainXmlDocument final
{
public:
    /** An attribute, as `name="value"` in the text. This record and the element's are
        small because a module's settings make tens of thousands of them, and a restore's
        time goes mostly on the memory they fill. */
    struct Attribute
    {
        const char* start; // its name's first character
        std::uint32_t nameLength, valueLength;

        std::string_view name() const { return { start, nameLength }; }
        std::string_view value() const { return { start + nameLength + 2, valueLength }; }
    };

    /** Elements are kept in document order, so an element's subtree is the run from it to
        its end, and its next sibling starts there. */
    struct Element
    {
        const char* start; // its '<'
        std::uint32_t nameLength, textLength;
        int firstAttribute;
        int numAttributes;
        int end; // one past its last descendant

        std::string_view name() const { return { start + 1, nameLength }; }
        std::string_view text() const { return { start, textLength }; } // from its '<' to its last '>'
    };

    /** The outline of a document, or nothing if it is not plain XML as described above. */
    static std::optional<PlainXmlDocument> read (std::string_view text);

    static constexpr int root = 0;

    const Element& getElement (int index) const { return elements[(size_t) index]; }
    const Attribute& getAttribute (const Element& element, int index) const { return attributes[(size_t) (element.firstAttribute + index)]; }

    /** The direct children of an element, by index. */
    template <typename Visit>
    void forEachChild (int parent, Visit&& visit) const
    {
        for (auto child = parent + 1; child < elements[(size_t) parent].end; child = elements[(size_t) child].end)
            visit (child);
    }

    int getNumChildren (int parent) const;

    /** The element as ValueTree::fromXml gives it after JUCE's parser. */
    juce::ValueTree toValueTree (int element) const;

    /** The element's type and properties without its children. */
    juce::ValueTree toValueTreeWithoutChildren (int element) const;

    /** An attribute's value as a juce::var holding its text reads as a number: the
        conversions a ValueTree property read from XML goes through. */
    static double readDouble (std::string_view value);
    static int readInt (std::string_view value);

private:
    PlainXmlDocument() = default;

    std::vector<Element> elements;
    std::vector<Attribute> attributes;
};
