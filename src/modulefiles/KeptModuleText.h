#pragma once

#include "modulefiles/ModuleSettingsReader.h"
#include "modulefiles/PlainXmlDocument.h"
#include "modulefiles/PlainXmlWriter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <string_view>

//==============================================================================
/** A module kept as the plain XML text it was read from instead of as a built tree: how a
    restore keeps a saved state's modules and a load keeps a plain module file. Building a
    full module's thousands of small trees is most of the work of either, and only a copy
    of the state ever asks for them; a save writes the module straight from its text.

    The state keeps the module's tree without its children; this holds the children, as
    the text of the whole module element (shared, read only, by all that were read from one
    text) and the one child to leave out.
*/
class KeptModuleText final
{
public:
    /** Nothing kept: the module's tree is whole. */
    KeptModuleText() = default;

    /** A module element of a restored state, whose text the block holds. */
    KeptModuleText (std::shared_ptr<const juce::MemoryBlock> block, std::string_view moduleElement);

    /** What a load takes from a module file's text that is plain XML. */
    struct Loaded;

    /** A module file's text read as ModuleFile::parse reads it, with the same settings and
        the same module (the "fileType" child a load appends goes into the kept text; the
        first name tree, which a load drops, is left out); nothing for a text that is not
        plain XML, which the caller reads through ModuleFile instead. */
    static std::optional<Loaded> fromModuleFile (const juce::String& text, const juce::String& extension);

    bool isEmpty() const noexcept { return element.empty(); }

    /** Builds the kept children into the module's tree, after the children it has. */
    void appendChildrenTo (juce::ValueTree& module) const;

    /** Writes the module's element as the tree with its kept children would be written. */
    void write (PlainXmlWriter& writer, const juce::ValueTree& module) const;

private:
    std::shared_ptr<const juce::MemoryBlock> text;
    std::string_view element;
    int skippedChild = -1;
};

struct KeptModuleText::Loaded
{
    KeptModuleText kept;
    juce::ValueTree tree; // the module's tree without its children
    ModuleSettingsReader::Reading reading;
};
