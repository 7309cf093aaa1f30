#pragma once

#include "patterneditor/PatternDocument.h"
#include "patterneditor/PatternPanel.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/** A module's pattern, edited in place while it plays: a resizable window over one module
    slot, owned by the plug-in's editor.

    It opens the module as it plays (the slot's tree, read as the plug-in reads it) and
    hands every edit to the processor as the module file it would save as, so the engine
    takes it through the same exchange a load uses and the state keeps it. When the
    module changes under it (a load, an unload, a restore), it shows the module anew.
    "Save pattern as…" writes a module file and makes the module that file. Message thread
    only.
*/
class PatternWindow final : public juce::DocumentWindow, private juce::ChangeListener
{
public:
    PatternWindow (KandrelAudioProcessor& processor, int moduleIndex);
    ~PatternWindow() override;

    /** Called when the user closes the window; the owner deletes it. */
    std::function<void()> onClose;

    int getModuleIndex() const noexcept { return moduleIndex; }
    PatternDocument& getDocument() noexcept { return document; }
    PatternPanel& getPanel() noexcept { return *panel; }

    /** Shows the module anew if anything but this window changed it since. */
    void followModule();

    /** Writes the pattern to a module file (the extension follows its kind) and loads that
        file into the module, which then carries the file's name. */
    juce::Result savePatternAs (const juce::File& file);

    /** Asks for a file, then saves as savePatternAs() does. */
    void chooseFileAndSave();

    void closeButtonPressed() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void showModule();
    void updateTitle();

    KandrelAudioProcessor& processor;
    const int moduleIndex;
    PatternDocument document;
    std::unique_ptr<PatternPanel> panel;

    // The module file text last handed to the processor, and the module's revision after
    // it: an edit that leaves the text as it was (an undo to the start) is one too.
    juce::String appliedText;
    int knownRevision = -1;

    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternWindow)
};
