#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <unordered_map>

namespace kandrel::reference
{
//==============================================================================
/** Turns a module tree (the contents of one module file, as stored in the state) into
    the settings map that the engine reads.

    Kept apart from the processor so that tools can read module files with exactly the
    plug-in's rules.
*/
struct ModuleTreeAnalysis final
{
    using SettingsMap = std::unordered_map<juce::String, float>;

    /** File-type value for a tree that carries no file-type entry. The engine acts only
        on 0 (detailed) and 1 (grid), so a module that never had a file stays untouched.
    */
    static constexpr int noFileType = -1;

    /** Fills map from the tree's direct children: "id" entries give key/value pairs (the
        first entry of a key wins) and the last "fileType" entry gives "fileType". Keys
        already in the map are never overwritten.
    */
    static void analyse (const juce::ValueTree& moduleTree, SettingsMap& map);

    /** The file type for a module file's extension (with its dot, compared exactly),
        or nothing for an extension of no known kind.
    */
    static std::optional<int> fileTypeForExtension (const juce::String& extension);

    /** Checks a document before it is handed to JUCE's XML parser, which expands
        entities and recurses per nesting level: refuses DOCTYPE declarations, nesting
        deeper than maxNestingDepth and texts longer than maxDocumentBytes.
    */
    static bool isSafeToParse (const juce::String& text);

    static constexpr int maxNestingDepth = 64;
    static constexpr size_t maxDocumentBytes = 8 * 1024 * 1024;
};
} // namespace kandrel::reference
