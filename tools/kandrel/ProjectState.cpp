/*
 * Edits a plug-in's saved state as an XML tree, without needing the plug-in itself.
 * fromPluginState() unpacks a block of the expected shape, the setters change the tree in place,
 * and toBlock() packs it up again. Modules are found by their position among the children, but
 * parameters by their id attribute and the names by their tag, so a replaced module has to return
 * to its own index.
 */
#include "ProjectState.h"

#include "processor/ModuleTreeAnalysis.h"

namespace
{
constexpr int numModules = 4;
constexpr int nameTreeIndex = 4;
} // namespace

ProjectState::ProjectState (std::unique_ptr<juce::XmlElement> xml)
    : state (std::move (xml))
{
}

std::unique_ptr<ProjectState> ProjectState::fromPluginState (const juce::MemoryBlock& block)
{
    // The binary form carries its own text length, so bytes after the XML, such as a wrapper's
    // trailer, are ignored.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    // Five children are the least that is accepted, so module indices 0 to 3 exist.
    if (xml == nullptr || xml->getNumChildElements() <= nameTreeIndex || xml->getChildByName ("nameTree") == nullptr)
        return nullptr;

    return std::unique_ptr<ProjectState> (new ProjectState (std::move (xml)));
}

juce::Result ProjectState::readModuleFile (const juce::File& file, juce::ValueTree& moduleTree)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFullPathName() + ": no such file");

    const auto fileType = ModuleTreeAnalysis::fileTypeForExtension (file.getFileExtension());

    if (! fileType.has_value() || (*fileType != 0 && *fileType != 1))
        return juce::Result::fail (file.getFullPathName() + ": not a module file (the plug-in loads .kandrelk and .kandrelm files)");

    // Tested before the file is loaded, so an oversized one never reaches memory.
    if (file.getSize() > (juce::int64) ModuleTreeAnalysis::maxDocumentBytes)
        return juce::Result::fail (file.getFullPathName() + ": larger than the plug-in reads");

    const auto text = file.loadFileAsString();

    // Has to come before the XmlDocument below, so that refused text is never parsed.
    if (! ModuleTreeAnalysis::isSafeToParse (text))
        return juce::Result::fail (file.getFullPathName() + ": refused by the plug-in (a DOCTYPE declaration, a processing instruction inside the document or too deeply nested)");

    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();

    if (xml == nullptr)
        return juce::Result::fail (file.getFullPathName() + ": not well-formed XML: " + document.getLastParseError());

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return juce::Result::fail (file.getFullPathName() + ": the XML holds no element the plug-in can read");

    // The type taken from the extension travels with the module as a child of its own. A nameTree
    // in the file is dropped; if there is none, removeChild() does nothing.
    juce::ValueTree fileTypeTree ("fileType");
    fileTypeTree.setProperty ("fileType", *fileType, nullptr);
    tree.appendChild (fileTypeTree, nullptr);
    tree.removeChild (tree.getChildWithName ("nameTree"), nullptr);

    moduleTree = tree;
    return juce::Result::ok();
}

void ProjectState::setModule (int index, const juce::ValueTree& moduleTree, const juce::String& name)
{
    jassert (juce::isPositiveAndBelow (index, numModules));

    // The old module goes first so that its siblings keep their places: replacing module 1 moves
    // module 2 down to 1, and the insertion pushes it back to 2.
    if (auto* old = state->getChildElement (index))
        state->removeChildElement (old, true);

    state->insertChildElement (moduleTree.createXml().release(), index);

    if (auto* names = state->getChildByName ("nameTree"))
        names->setAttribute ("module" + juce::String (index), name);
}

juce::Result ProjectState::loadModule (int index, const juce::File& file)
{
    juce::ValueTree tree;
    const auto result = readModuleFile (file, tree);

    // The state is touched only after the whole file has been read, so a failure keeps the old
    // module and name.
    if (result.wasOk())
        setModule (index, tree, file.getFileNameWithoutExtension());

    return result;
}

juce::Result ProjectState::setParameter (const juce::String& id, float value)
{
    if (auto* parameter = state->getChildByAttribute ("id", id))
    {
        parameter->setAttribute ("value", value);
        return juce::Result::ok();
    }

    return juce::Result::fail ("the plug-in has no parameter \"" + id + "\"");
}

float ProjectState::getParameter (const juce::String& id, float fallback) const
{
    // The fallback serves both an unknown ID and a parameter without a value attribute.
    if (auto* parameter = state->getChildByAttribute ("id", id))
        return (float) parameter->getDoubleAttribute ("value", fallback);

    return fallback;
}

juce::MemoryBlock ProjectState::toBlock() const
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    return block;
}
