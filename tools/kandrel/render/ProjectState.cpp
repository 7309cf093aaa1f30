#include "render/ProjectState.h"

#include "modulefiles/ModuleFile.h"
#include "modulefiles/StateTreeLayout.h"

ProjectState::ProjectState (std::unique_ptr<juce::XmlElement> xml)
    : state (std::move (xml))
{
}

std::unique_ptr<ProjectState> ProjectState::fromPluginState (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr || xml->getNumChildElements() <= StateTreeLayout::nameTreeIndex || xml->getChildByName (StateTreeLayout::nameTree()) == nullptr)
        return nullptr;

    return std::unique_ptr<ProjectState> (new ProjectState (std::move (xml)));
}

juce::Result ProjectState::readModuleFile (const juce::File& file, juce::ValueTree& moduleTree)
{
    ModuleFile::Contents contents;
    const auto result = ModuleFile::readNamed (file, contents);

    if (result.wasOk())
        moduleTree = contents.tree;

    return result;
}

void ProjectState::setModule (int index, const juce::ValueTree& moduleTree, const juce::String& name)
{
    jassert (juce::isPositiveAndBelow (index, EngineConstants::numModules));
    auto tree = juce::ValueTree::fromXml (*state);
    const auto nameTree = tree.getChildWithName (StateTreeLayout::nameTree());
    StateTreeLayout::ModuleNames names;

    for (int i = 0; i < EngineConstants::numModules; ++i)
        names[(size_t) i] = nameTree.getProperty (StateTreeLayout::moduleName (i)).toString();

    names[(size_t) index] = name;
    StateTreeLayout::placeModule (tree, index, moduleTree, names);
    state = tree.createXml();
}

juce::Result ProjectState::loadModule (int index, const juce::File& file)
{
    juce::ValueTree tree;
    const auto result = readModuleFile (file, tree);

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
