#pragma once

#include "modulefiles/PlainXmlDocument.h"
#include "modulefiles/SafeXmlReader.h"
#include "support/ReadingDifference.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kandrel::test
{
[[noreturn]] inline void failPlainReading (const char* what, const juce::String& why, std::string_view text)
{
    std::fprintf (stderr, "%s (%s):\n%.*s\n", what, why.toRawUTF8(), (int) text.size(), text.data());
    std::abort();
}

/** Where the one-pass reading of plain XML takes a text, the full way (SafeXmlReader's
    checks, JUCE's parser, ValueTree::fromXml) must take it too and give the same tree, and
    every child of the root must read as the same module settings. */
inline void checkThePlainReadingAgreesWithTheFullOne (const std::uint8_t* bytes, size_t size)
{
    if (! SafeXmlReader::isValidUtf8 (bytes, size))
        return;

    // Both read the text up to its first zero byte, where a juce::String's text ends.
    std::string_view text (reinterpret_cast<const char*> (bytes), size);
    text = text.substr (0, text.find ('\0'));
    const auto outline = PlainXmlDocument::read (text);

    if (! outline.has_value())
        return;

    std::unique_ptr<juce::XmlElement> xml;

    if (const auto full = SafeXmlReader::parseDocument (juce::String::fromUTF8 (text.data(), (int) text.size()), xml); full.failed())
        failPlainReading ("the plain reading took a text the full way refuses", full.getErrorMessage(), text);

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! outline->toValueTree (PlainXmlDocument::root).isEquivalentTo (tree))
        failPlainReading ("the plain reading gave another tree", {}, text);

    int index = 0;

    outline->forEachChild (PlainXmlDocument::root, [&] (int child)
                           {
                               const auto difference = readingDifference (ModuleSettingsReader::read (*outline, child), ModuleSettingsReader::read (tree.getChild (index++)));

                               if (difference.isNotEmpty())
                                   failPlainReading ("the plain reading read a module differently", difference, text); });
}
} // namespace kandrel::test
