#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kandrel::test
{
/** A tree's types and property names in order, through all its children: what
    ValueTree::isEquivalentTo does not compare, and a written tree shows. */
inline juce::String propertyOrder (const juce::ValueTree& tree)
{
    juce::String names = tree.getType().toString() + "(";

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names << tree.getPropertyName (i).toString() << " ";

    for (const auto& child : tree)
        names << propertyOrder (child);

    return names + ")";
}
} // namespace kandrel::test
