#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/PluginProcessor.h"
#include "plugin/editor/ModuleMenu.h"
#include "plugin/editor/ParameterChangeWatcher.h"
#include "plugin/editor/PatternWindow.h"
#include "plugin/editor/guiBounds.h"

#include <atomic>
#include <memory>

//==============================================================================
/** The plug-in's window: a fixed 515 x 319 area filled by the content component.

    Its own paint draws nothing; it picks up the processor's signal that a project
    restore or a module file load changed the state, and refreshes every control. The
    signal is also looked for 30 times a second, so that a restore shows without
    waiting for a repaint, and every parameter change, whoever makes it, moves its control.

    A right-click on a module's load button opens the module's menu (ModuleMenu): a module
    from the library, the load dialog, the pattern window, a save of the pattern, unloading.
    The pattern window (one at a time) belongs to the editor and closes with it.
*/
class KandrelAudioProcessorEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit KandrelAudioProcessorEditor (KandrelAudioProcessor&);
    ~KandrelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Opens a module's menu at its load button. */
    void showModuleMenu (int moduleIndex);

    /** Carries out what was picked from a module's menu. */
    void runModuleMenuItem (int moduleIndex, const ModuleMenu& menu, int itemId);

    /** Opens the pattern window over a module, closing one over another. */
    void openPatternWindow (int moduleIndex);

    KandrelAudioProcessor& audioProcessor;
    guiBounds gui;
    std::atomic<float>* loadSaveStateValue = nullptr;

private:
    // Tests that reach the pattern window the editor opened.
    friend struct PluginEditorTestAccess;

    void timerCallback() override;

    /** Takes the processor's signal, if raised, and shows the state and names it left. */
    void refreshIfSignalled();

    ParameterChangeWatcher parameterChanges;
    std::unique_ptr<PatternWindow> patternWindow;

    // The load button's menu in the editor's colours.
    juce::LookAndFeel_V4 menuLook;

    // Says what a right-click on a load button offers, which nothing on the fixed artwork
    // shows.
    juce::TooltipWindow tooltips { this, 800 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KandrelAudioProcessorEditor)
};
