#pragma once

#include "engine/EngineConstants.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstddef>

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

    using ModuleNames = std::array<juce::String, (std::size_t) EngineConstants::numModules>;

    /** Sets every module's name on a name tree. */
    static void writeNames (juce::ValueTree& nameTree, const ModuleNames& names);

    /** Puts a module's tree into its slot of a state tree, in place of what was there, and
        a name tree of the given names (the module's own among them) in the name tree's. */
    static void placeModule (juce::ValueTree& state, int moduleIndex, const juce::ValueTree& moduleTree, const ModuleNames& moduleNames);

    StateTreeLayout() = delete;
};
