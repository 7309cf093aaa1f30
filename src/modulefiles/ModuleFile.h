#pragma once

#include "modulefiles/ModuleSettingsReader.h"
#include "modulefiles/SafeXmlReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <utility>
#include <vector>

//==============================================================================
/** Reading and writing module files, shared by the plug-in's load button and the tools.

    Reading follows the load button step by step: a size cap, the safety check before
    the XML parser, the parse, the "fileType" child from the extension, the reading of the
    settings, and only then dropping a "nameTree" child. Writing gives the form the plug-in reads:
    one "PARAM" element with "id" and "value" per setting, the description as a comment.
*/
class ModuleFile final
{
public:
    enum class Kind
    {
        detailed = 0,
        grid = 1
    };

    /** What a load takes from a file: the tree the state keeps and the settings the engine plays. */
    struct Contents
    {
        juce::ValueTree tree;
        ModuleSettingsReader::Reading reading;
        std::optional<int> fileType; // from the extension; nothing for an extension of no kind
        juce::String description; // the comment in front of the root element, if any
    };

    /** Reads a file as the load button does; fails with a reason that names the file. The
        extension is not checked here: the plug-in loads a file of any extension (the engine
        then ignores it), and it is for the caller to refuse that.
    */
    static juce::Result read (const juce::File& file, Contents& contents);

    /** The first steps of read(): the size cap, the bytes read and checked as UTF-8 text;
        fails with a reason that names the file. */
    static juce::Result readText (const juce::File& file, juce::String& text);

    /** Reads a file that a person named as a module file, as the tools and the pattern
        editor open one: as read() does, but also refusing a file whose extension names no
        kind, which the plug-in would load and then play nothing from.
    */
    static juce::Result readNamed (const juce::File& file, Contents& contents);

    /** The same from a document's text and the extension it came with. */
    static juce::Result parse (const juce::String& text, const juce::String& extension, Contents& contents);

    /** The file type a load records for a module file's extension (with its dot, compared
        exactly), or nothing for an extension of no other type. ".midi" records type 2,
        which names no kind: no module plays it. */
    static std::optional<int> fileTypeForExtension (const juce::String& extension);

    /** The kind for an extension, compared exactly with its dot; nothing for any other. */
    static std::optional<Kind> kindForExtension (const juce::String& extension);
    static juce::String extensionFor (Kind kind);

    static constexpr const char* detailedExtension = ".kandrelk";
    static constexpr const char* gridExtension = ".kandrelm";

    /** Both kinds' files, as file choosers and folder searches take a wildcard. */
    static constexpr const char* filePatterns = "*.kandrelk;*.kandrelm";

    using Entry = std::pair<juce::String, float>;

    /** The text of a module file holding these settings in this order, with the description
        as canonicalDescription gives it. */
    static juce::String createDocument (Kind kind, const std::vector<Entry>& entries, const juce::String& description);

    /** Writes a module file the way the plug-in will read it, or nothing: the document goes
        to a temporary file beside the target, is read back as the load button reads it, and
        replaces the target only when every setting and the description read back as written.
        Fails with why, naming the file.
    */
    static juce::Result write (const juce::File& file, Kind kind, const std::vector<Entry>& entries, const juce::String& description);

    /** A description as a module file keeps it, and so as every reader of one gives it back.
        It is written as an XML comment, which may not hold "--", and the plug-in refuses any
        "<?" past the XML declaration, so: every run of white space and control characters
        becomes one space, with none at either end, and a space goes between two hyphens and
        between "<" and "?". Everything else is kept. Applying it twice changes nothing.
    */
    static juce::String canonicalDescription (const juce::String& description);

    /** A float in the fewest digits that read back as the same float ("0.55", "2", "1e-05"),
        a whole number below a billion in full ("20", "30000002"). The one way numbers are
        written into module files and the notation. */
    static juce::String formatNumber (float value);
};
