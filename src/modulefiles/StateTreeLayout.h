#pragma once

#include "engine/EngineConstants.h"

#include <juce_data_structures/juce_data_structures.h>

//==============================================================================
/** The names in the plug-in's state tree, which hosts keep in their projects and so must
    never change: one child per module at the module's index (the module file's own tree,
    or an empty tree until a file is loaded), then the name tree with each module's file
    name, then the parameters.
*/
struct StateTreeLayout final
{
    static constexpr int nameTreeIndex = EngineConstants::numModules;

    /** The child that holds the module names. */
    static juce::Identifier nameTree();

    /** The child a module has until a file is loaded into it. */
    static juce::Identifier emptyModuleTree (int moduleIndex);

    /** The name a module has until a file is loaded into it. */
    static constexpr const char* emptyModuleName = "empty";

    /** The name tree's property that holds a module's name. */
    static juce::Identifier moduleName (int moduleIndex);

    StateTreeLayout() = delete;
};
