#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

//==============================================================================
/** A plug-in state block assembled the way a host restores a project.

    Starts from the state of a freshly loaded plug-in, so that every module, name and
    parameter not set here keeps the plug-in's default, and replaces module trees, module
    names and parameter values in it.
*/
class ProjectState final
{
public:
    /** Starts from a plug-in component state block; fails if it holds no state tree. */
    static std::unique_ptr<ProjectState> fromPluginState (const juce::MemoryBlock& block);

    /** Reads a module file as the plug-in's load button does: the root element as the
        module tree with a "fileType" child appended last and any "nameTree" child removed.
        Fails with a reason when the plug-in would not load the file.
    */
    static juce::Result readModuleFile (const juce::File& file, juce::ValueTree& moduleTree);

    void setModule (int index, const juce::ValueTree& moduleTree, const juce::String& name);

    /** Reads a module file into module index under the file's name, as a load does. */
    juce::Result loadModule (int index, const juce::File& file);

    /** Sets a parameter by ID in its own range (a mode of 3, a release of 0.5 seconds). */
    juce::Result setParameter (const juce::String& id, float value);

    float getParameter (const juce::String& id, float fallback) const;

    /** The block in the plug-in's saved form. */
    juce::MemoryBlock toBlock() const;

private:
    explicit ProjectState (std::unique_ptr<juce::XmlElement>);

    std::unique_ptr<juce::XmlElement> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectState)
};
