#include "modulefiles/StateTreeLayout.h"

juce::Identifier StateTreeLayout::nameTree()
{
    return "nameTree";
}

juce::Identifier StateTreeLayout::emptyModuleTree (int moduleIndex)
{
    return "emptyTree" + juce::String (moduleIndex);
}

juce::Identifier StateTreeLayout::moduleName (int moduleIndex)
{
    return "module" + juce::String (moduleIndex);
}

void StateTreeLayout::writeNames (juce::ValueTree& tree, const ModuleNames& names)
{
    for (int i = 0; i < EngineConstants::numModules; ++i)
        tree.setProperty (moduleName (i), names[(size_t) i], nullptr);
}

void StateTreeLayout::placeModule (juce::ValueTree& state, int moduleIndex, const juce::ValueTree& moduleTree, const ModuleNames& moduleNames)
{
    jassert (juce::isPositiveAndBelow (moduleIndex, EngineConstants::numModules));
    state.removeChild (moduleIndex, nullptr);
    state.addChild (moduleTree, moduleIndex, nullptr);
    juce::ValueTree names (nameTree());
    writeNames (names, moduleNames);
    state.removeChild (nameTreeIndex, nullptr);
    state.addChild (names, nameTreeIndex, nullptr);
}
