/*
 * Flattens a module tree into a key-to-number map, maps file extensions to file types, and screens
 * XML text before it is parsed. The three functions share no state; a caller loading a file
 * screens the text, parses it, and then analyses the resulting tree.
 */
#include "differential/reference/ModuleTreeAnalysis.h"

#include <string_view>

namespace kandrel::reference
{
void ModuleTreeAnalysis::analyse (const juce::ValueTree& moduleTree, SettingsMap& map)
{
    const juce::Identifier idName ("id"), fileTypeName ("fileType");

    juce::Array<juce::ValueTree> entries;
    int fileType = noFileType;

    for (const auto& child : moduleTree)
    {
        if (child.getNumProperties() == 0)
            continue;

        const auto firstName = child.getPropertyName (0);

        if (firstName == idName)
            entries.add (child);
        else if (firstName == fileTypeName)
            fileType = (int) child[fileTypeName];
    }

    // The id entries go in before the file type, and emplace never replaces a key. An id entry
    // named "fileType" therefore outranks the file-type child, and -1 is stored only if neither
    // exists.
    for (const auto& entry : entries)
    {
        const auto key = entry[idName].toString();
        const auto value = entry.getNumProperties() > 1 ? (float) (double) entry[entry.getPropertyName (1)]
                                                        : 0.0f;
        map.emplace (key, value);
    }

    map.emplace ("fileType", (float) fileType);
}

std::optional<int> ModuleTreeAnalysis::fileTypeForExtension (const juce::String& extension)
{
    if (extension == ".kandrelk")
        return 0;

    if (extension == ".kandrelm")
        return 1;

    if (extension == ".midi")
        return 2;

    return std::nullopt;
}

bool ModuleTreeAnalysis::isSafeToParse (const juce::String& text)
{
    // The view points into the string's own storage, so text must outlive it; the size is in
    // bytes, not characters.
    const std::string_view doc (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (doc.size() > maxDocumentBytes)
        return false;

    // A scan of the markup, not a parser: it only has to be conservative. Comments,
    // CDATA sections, processing instructions and quoted attribute values are skipped
    // so that their text cannot confuse the depth count.
    const auto skipPast = [&doc] (size_t from, std::string_view terminator)
    {
        // Gives the position just after the terminator, or npos if it never comes, which ends the
        // scan below.
        const auto end = doc.find (terminator, from);
        return end == std::string_view::npos ? end : end + terminator.size();
    };

    int depth = 0;

    for (size_t pos = doc.find ('<'); pos != std::string_view::npos; pos = doc.find ('<', pos))
    {
        const auto rest = doc.substr (pos + 1);

        if (rest.substr (0, 3) == "!--")
            pos = skipPast (pos, "-->");
        else if (rest.substr (0, 8) == "![CDATA[")
            pos = skipPast (pos, "]]>");
        else if (rest.substr (0, 1) == "?")
            pos = skipPast (pos, "?>");
        else if (rest.substr (0, 1) == "!")
            return false; // DOCTYPE and other declarations can define entities
        else
        {
            const bool closing = rest.substr (0, 1) == "/";
            char quote = 0, previous = 0;

            // Looks for the ">" that ends the tag. One inside quotes does not count, as in <a
            // b="x>y">, and previous is left holding the character before the real end.
            for (++pos; pos < doc.size(); ++pos)
            {
                const auto c = doc[pos];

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
                return true; // unterminated: the parser refuses it

            const bool selfClosing = previous == '/';

            // Stopping at 0 keeps surplus closing tags from making room for deeper nesting later.
            // With a limit of 64, the 65th element open at once is refused, while a self-closing
            // one is not counted.
            if (closing)
                depth = juce::jmax (0, depth - 1);
            else if (! selfClosing && ++depth > maxNestingDepth)
                return false;
        }

        if (pos == std::string_view::npos)
            return true; // unterminated: the parser refuses it
    }

    return true;
}
} // namespace kandrel::reference
