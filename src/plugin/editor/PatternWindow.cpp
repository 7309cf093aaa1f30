#include "plugin/editor/PatternWindow.h"

#include "authoring/PictureColours.h"
#include "modulefiles/ModuleFile.h"
#include "modulefiles/ModuleSettingsReader.h"
#include "modulefiles/PlayedValues.h"
#include "patterneditor/LossQuestion.h"
#include "plugin/ModuleLibrary.h"

#include <algorithm>

PatternWindow::PatternWindow (KandrelAudioProcessor& p, int index)
    : juce::DocumentWindow ("Kandrel", PictureColours::background, juce::DocumentWindow::closeButton, false)
    , processor (p)
    , moduleIndex (index)
{
    panel = std::make_unique<PatternPanel> (document);
    panel->onSaveAs = [this]
    { chooseFileAndSave(); };
    document.askBeforeLoss = [this] (const juce::String& edit, const juce::StringArray& losses, std::function<void (bool)> answer)
    { LossQuestion::show (panel.get(), edit, document.getPattern().kind == ModulePattern::Kind::detailed, losses, std::move (answer)); };
    panel->setSize (PatternPanel::defaultWidth, PatternPanel::defaultHeight);
    showModule();

    setUsingNativeTitleBar (true);
    setContentNonOwned (panel.get(), true);
    setResizable (true, false);
    setResizeLimits (PatternPanel::minWidth, PatternPanel::minHeight, 4096, 4096);
    document.addChangeListener (this);
    updateTitle();
}

PatternWindow::~PatternWindow()
{
    document.removeChangeListener (this);
    clearContentComponent();
}

void PatternWindow::showModule()
{
    const auto tree = processor.getModuleTree (moduleIndex);
    const auto reading = ModuleSettingsReader::read (tree);
    juce::StringArray warnings;
    juce::String problem;

    // An empty slot starts a new pattern. A module whose pattern this editor cannot hold
    // (a file with more steps than a rhythm has, say) is only shown as it plays: an edit
    // would replace it with what the grid can draw.
    if (reading.settings.kind == ModuleSettings::Kind::none)
        document.newPattern (ModulePattern::Kind::detailed);
    else if (const auto opened = document.openReading (reading, {}, {}, warnings); opened.failed())
    {
        problem = "This module cannot be edited here (" + opened.getErrorMessage() + "); unload it or load another to draw a pattern.";
        document.newPattern (ModulePattern::Kind::detailed);
    }
    else if (const auto played = PlayedValues::find (reading); std::any_of (played.begin(), played.end(), [] (const auto& f)
                                                                            { return f.changesPattern(); }))
    {
        // Shown as a pattern holds it, which is not quite what plays.
        problem = "This module cannot be edited here (" + PlayedValues::describe (played).joinIntoString ("; ")
                  + "); unload it or load another to draw a pattern.";
    }

    panel->setEnabled (problem.isEmpty());

    appliedText = document.toDocumentText();
    knownRevision = processor.getModuleRevision (moduleIndex);

    panel->refresh();
    panel->showMessage (problem.isNotEmpty() ? problem : warnings.joinIntoString ("; "));
    updateTitle();
}

void PatternWindow::followModule()
{
    if (processor.getModuleRevision (moduleIndex) != knownRevision)
        showModule();
}

void PatternWindow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto text = document.toDocumentText();

    if (text == appliedText || ! panel->isEnabled())
        return;

    if (! processor.loadEditedModule (moduleIndex, text, ModuleFile::extensionFor (document.getPattern().kind)))
    {
        panel->showMessage ("The plug-in could not read this edit; the module plays what it played before.");
        return;
    }

    appliedText = text;
    knownRevision = processor.getModuleRevision (moduleIndex);
    updateTitle();
}

juce::Result PatternWindow::savePatternAs (const juce::File& file)
{
    if (const auto saved = document.saveAs (file); saved.failed())
        return saved;

    const auto written = document.getFile();

    if (! processor.loadModuleFile (moduleIndex, written))
        return juce::Result::fail ("the plug-in could not load " + written.getFullPathName());

    ModuleLibrary::addRecentFile (written);
    appliedText = document.toDocumentText();
    knownRevision = processor.getModuleRevision (moduleIndex);
    updateTitle();
    return juce::Result::ok();
}

void PatternWindow::chooseFileAndSave()
{
    const auto folder = ModuleLibrary::getUserFolder();
    folder.createDirectory();

    const auto name = KandrelAudioProcessor::uneditedName (processor.getPresetNames()[(size_t) moduleIndex]);
    const auto start = folder.getChildFile (name + ModuleFile::extensionFor (document.getPattern().kind));

    chooser = std::make_unique<juce::FileChooser> ("save pattern as", start, ModuleFile::filePatterns);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe = juce::Component::SafePointer<PatternWindow> (this)] (const juce::FileChooser& c)
                          {
                              if (safe == nullptr || c.getResult() == juce::File())
                                  return;

                              const auto saved = safe->savePatternAs (c.getResult());
                              safe->panel->showMessage (saved.failed() ? saved.getErrorMessage()
                                                                       : "Saved " + safe->document.getFile().getFullPathName());
                          });
}

void PatternWindow::updateTitle()
{
    const auto name = processor.getPresetNames()[(size_t) moduleIndex];
    setName ("Kandrel: module " + juce::String (moduleIndex + 1) + " - " + name);
}

void PatternWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}
