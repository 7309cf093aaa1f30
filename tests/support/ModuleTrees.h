#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>
#include <vector>

namespace kandrel::test
{
/** The settings of a module file in file order: the key of each "id" entry and its value. */
using ModuleEntries = std::vector<std::pair<juce::String, double>>;

/** The settings of a detailed module whose first numRhythms rhythms each play 32 beats, all
    switched on, over barsPerRhythm bars; addBeat (entries, r, suffix) adds each beat's
    other fields, suffix being the rhythm index, "B" and the beat number ("3B12"). */
template <typename AddBeat>
ModuleEntries everyBeatOn (int numRhythms, double barsPerRhythm, double barOffset, AddBeat&& addBeat)
{
    ModuleEntries entries { { "barOffset", barOffset } };

    for (int r = 0; r < numRhythms; ++r)
    {
        const juce::String index (r);
        entries.push_back ({ "moduleTurnedOn" + index, 1.0 });
        entries.push_back ({ "numberOfBeats" + index, 32.0 });
        entries.push_back ({ "numberOfBars" + index, barsPerRhythm });
        entries.push_back ({ "selectionOfBeats" + index, 32.0 });

        for (int b = 1; b <= 32; ++b)
        {
            const auto suffix = index + "B" + juce::String (b);
            entries.push_back ({ "BeatOnOffR" + suffix, 1.0 });
            addBeat (entries, r, b, suffix);
        }
    }

    return entries;
}

/** A module tree as a file load leaves it in the state: one "PARAM" child per entry (id
    first, then value), then the "fileType" child that the load appends. Without a file
    type the tree is one that never came from a file. */
inline juce::ValueTree makeModuleTree (const juce::String& type, const ModuleEntries& entries, std::optional<int> fileType)
{
    juce::ValueTree tree (type);

    for (const auto& [key, value] : entries)
    {
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", key, nullptr);
        entry.setProperty ("value", value, nullptr);
        tree.appendChild (entry, nullptr);
    }

    if (fileType.has_value())
    {
        juce::ValueTree fileTypeTree ("fileType");
        fileTypeTree.setProperty ("fileType", *fileType, nullptr);
        tree.appendChild (fileTypeTree, nullptr);
    }

    return tree;
}

/** A state tree as a restore hands it to loadModuleState: the given module's tree at its
    index, empty trees for the other modules, then the name tree. */
inline juce::ValueTree stateWithModule (int index, const juce::ValueTree& moduleTree, const juce::String& name)
{
    juce::ValueTree state ("state");

    for (int i = 0; i < 4; ++i)
        state.appendChild (i == index ? moduleTree.createCopy() : juce::ValueTree ("emptyTree" + juce::String (i)), nullptr);

    juce::ValueTree names ("nameTree");
    names.setProperty ("module" + juce::String (index), name, nullptr);
    state.appendChild (names, nullptr);
    return state;
}

/** A saved state block with module `index`'s tree and name replaced, as a project saved
    with that module loaded would hold it. */
inline juce::MemoryBlock withModule (const juce::MemoryBlock& savedState, int index, const juce::ValueTree& moduleTree, const juce::String& name)
{
    juce::MemoryBlock result;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (savedState.getData(), (int) savedState.getSize());

    if (xml == nullptr)
        return result;

    auto state = juce::ValueTree::fromXml (*xml);
    state.removeChild (index, nullptr);
    state.addChild (moduleTree.createCopy(), index, nullptr);
    state.getOrCreateChildWithName ("nameTree", nullptr).setProperty ("module" + juce::String (index), name, nullptr);

    if (const auto newXml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*newXml, result);

    return result;
}

/** Loads a module into a processor the way a host restores a project that holds it. */
template <typename Processor>
void restoreWithModule (Processor& processor, int index, const juce::ValueTree& moduleTree, const juce::String& name = "module")
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto block = withModule (saved, index, moduleTree, name);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace kandrel::test
