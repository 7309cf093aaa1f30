#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

//==============================================================================
/** The one checked way from outside text to XML, for module files and state blocks alike.

    Kept apart from the processor so that tools read module files with exactly the
    plug-in's rules; ModuleSettingsReader then reads a module's tree into its settings.
*/
struct SafeXmlReader final
{
    /** Checks a document before it is handed to JUCE's XML parser, which expands
        entities, recurses per nesting level and loops forever (or reads past the end)
        on a processing instruction inside an element: refuses DOCTYPE declarations,
        every processing instruction except an XML declaration before the first
        element (anywhere, even in a comment), a '<' inside a tag, nesting deeper than
        maxNestingDepth and texts longer than maxDocumentBytes. The failure
        says why, for the tool's messages.
    */
    static juce::Result checkBeforeParsing (const juce::String& text);

    /** The one way outside text becomes XML here, for module files and state blocks
        alike: checkBeforeParsing, JUCE's parser, then a refusal of any element that names
        an attribute twice (not well-formed XML, and JUCE would read the first value and
        save the last, so a project would change on its way through a save). On failure
        the element is null and the result says why.
    */
    static juce::Result parseDocument (const juce::String& text, std::unique_ptr<juce::XmlElement>& element);

    /** True if the bytes are well-formed UTF-8 (no overlong forms, surrogates, code
        points past U+10FFFF or sequences cut short). JUCE's UTF-8 reader trusts its
        input and can step over the end of a string that ends inside a sequence.
    */
    static bool isValidUtf8 (const void* data, size_t numBytes);

    static constexpr int maxNestingDepth = 64;
    static constexpr size_t maxDocumentBytes = 8 * 1024 * 1024;
};
