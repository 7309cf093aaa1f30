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
