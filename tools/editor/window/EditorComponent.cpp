#include "window/EditorComponent.h"

#include "authoring/ClipImport.h"
#include "authoring/PictureColours.h"
#include "engine/EngineConstants.h"
#include "modulefiles/ModuleFile.h"
#include "notation/PatternNotation.h"
#include "patterneditor/LossQuestion.h"
#include "patterneditor/PatternPanel.h"
#include "window/EditorQuestion.h"

#include <cmath>

namespace
{
constexpr int margin = 8;
constexpr int barHeight = 28;
constexpr int minStripHeight = 56, maxStripHeight = 200, stripLaneHeight = 20;
constexpr int minLibraryHeight = 170;
constexpr int statusHeight = 26;
constexpr int playheadHz = 30;
constexpr int importStepsPerBar = 16; // kandrel import's default grid
constexpr int maxRecentFiles = 10;
constexpr const char* midiPortName = "Kandrel Pattern Editor";
constexpr const char* midiOnlyHint = "; tick MIDI out and Play sends the notes to a MIDI port instead";

void setUpSlider (juce::Slider& slider, double low, double high, double interval, double value)
{
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setRange (low, high, interval);
    slider.setValue (value, juce::dontSendNotification);
}

} // namespace

EditorComponent::EditorComponent (bool openAudio, const juce::File& settingsFile)
{
    PatternPanel::setUpColours (lookAndFeel);

    for (auto* button : { &newButton, &openButton, &recentButton, &libraryButton, &importButton, &exportButton, &saveButton, &saveAsButton, &undoButton, &redoButton, &addButton, &playButton })
    {
        addAndMakeVisible (button);
        button->setWantsKeyboardFocus (false);
    }

    newButton.onClick = [this]
    { showNewMenu(); };
    openButton.onClick = [this]
    { whenChangesAreSafe ([this]
                          { openWithChooser(); }); };
    recentButton.onClick = [this]
    { showRecentMenu(); };
    libraryButton.onClick = [this]
    { showLibraryMenu(); };
    importButton.onClick = [this]
    { whenChangesAreSafe ([this]
                          { chooseClipToImport(); }); };
    exportButton.onClick = [this]
    { chooseExportFile(); };
    saveButton.onClick = [this]
    { save(); };
    saveAsButton.onClick = [this]
    { saveAs(); };
    undoButton.onClick = [this]
    { document.getUndoManager().undo(); };
    redoButton.onClick = [this]
    { document.getUndoManager().redo(); };
    addButton.onClick = [this]
    { report (document.addRhythm()); };
    playButton.onClick = [this]
    { togglePlay(); };
    addAndMakeVisible (midiOutButton);
    midiOutButton.setWantsKeyboardFocus (false);
    midiOutButton.setTooltip ("Audition notes also go to a MIDI port other programs can connect to");
    midiOutButton.onClick = [this]
    { setMidiOutputOn (midiOutButton.getToggleState()); };

    kindBox.addItem ("detailed", 1);
    kindBox.addItem ("grid", 2);
    kindBox.onChange = [this]
    {
        const auto kind = kindBox.getSelectedId() == 2 ? ModulePattern::Kind::grid : ModulePattern::Kind::detailed;

        // A refused change puts the box back; one made refreshes on the change message.
        if (kind != document.getPattern().kind)
            if (const auto changed = document.setKind (kind); changed.failed())
            {
                report (changed);
                refresh();
            }
    };

    nameEditor.onReturnKey = [this]
    { report (document.setDescription (nameEditor.getText())); grid.grabKeyboardFocus(); };
    nameEditor.onFocusLost = [this]
    {
        if (ModuleFile::canonicalDescription (nameEditor.getText()) != document.getPattern().description)
            report (document.setDescription (nameEditor.getText()));
    };

    setUpSlider (offsetSlider, 0.0, 16.0, 0.25, 0.0);
    offsetSlider.onValueChange = [this]
    { report (document.setBarOffset ((float) offsetSlider.getValue())); };
    setUpSlider (pitchSlider, 24.0, 108.0, 1.0, 60.0);
    setUpSlider (velocitySlider, 1.0, 127.0, 1.0, 100.0);
    setUpSlider (tempoSlider, 40.0, 240.0, 1.0, EngineConstants::defaultBpm);

    const auto updateNote = [this]
    {
        engine.setNote ((int) pitchSlider.getValue(), (int) velocitySlider.getValue());
        engine.setTempo (tempoSlider.getValue());
    };
    pitchSlider.onValueChange = updateNote;
    velocitySlider.onValueChange = updateNote;
    tempoSlider.onValueChange = updateNote;

    for (auto [label, text] : { std::pair { &kindLabel, "kind" }, std::pair { &nameLabel, "name" }, std::pair { &offsetLabel, "bar offset" }, std::pair { &pitchLabel, "note" }, std::pair { &velocityLabel, "velocity" }, std::pair { &tempoLabel, "bpm" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (label);
    }

    for (auto* component : std::initializer_list<juce::Component*> { &kindBox, &nameEditor, &offsetSlider, &pitchSlider, &velocitySlider, &tempoSlider, &grid, &strip, &library, &status })
        addAndMakeVisible (component);

    for (auto* component : std::initializer_list<juce::Component*> { &kindBox, &offsetSlider, &pitchSlider, &velocitySlider, &tempoSlider })
        component->setWantsKeyboardFocus (false);

    // Both paint every pixel, so nothing behind them is painted on their repaints.
    grid.setOpaque (true);
    strip.setOpaque (true);
    library.setFolder (findExamplesFolder());
    library.onChoose = [this] (const juce::File& example)
    { whenChangesAreSafe ([this, example]
                          { openExampleCopy (example); }); };

    // The clip for a host: what Play would play, for the bars chosen in the panel.
    clipPanel.describeClip = [this]
    { return ClipRenderer::Request { document.getPluginReading().settings, (int) pitchSlider.getValue(), (int) velocitySlider.getValue(), tempoSlider.getValue() }; };
    clipPanel.nameClip = [this]
    { return document.getFile() == juce::File() ? juce::String ("untitled") : document.getFile().getFileNameWithoutExtension(); };
    clipPanel.exportFolder = [this]
    { return document.getFile() == juce::File() ? juce::File() : document.getFile().getParentDirectory(); };
    clipPanel.onMessage = [this] (const juce::String& text)
    { showMessage (text); };
    addAndMakeVisible (clipPanel);

    openMidiPort = [] (juce::String& whyNot)
    { return AuditionMidiOutput::openVirtualPort (midiPortName, whyNot); };

    askToDropData = [this] (const juce::String& edit, const juce::StringArray& losses, std::function<void (bool)> answer)
    { LossQuestion::show (this, edit, document.getPattern().kind == ModulePattern::Kind::detailed, losses, std::move (answer)); };
    document.askBeforeLoss = [this] (const juce::String& edit, const juce::StringArray& losses, std::function<void (bool)> answer)
    { askToDropData (edit, losses, std::move (answer)); };

    askAboutUnsavedChanges = [this] (std::function<void (UnsavedAnswer)> answer)
    {
        const auto name = document.getFile() == juce::File() ? juce::String ("The pattern") : document.getFile().getFileName();
        EditorQuestion::ask ("Unsaved changes", name + " has changes that are not saved.", { { "Save", juce::KeyPress (juce::KeyPress::returnKey) }, { "Discard", juce::KeyPress ('d') }, { "Cancel", {} } }, this, [answer] (int chosen)
                             { answer (chosen == 0 ? UnsavedAnswer::save : chosen == 1 ? UnsavedAnswer::discard
                                                                                       : UnsavedAnswer::cancel); });
    };
    askWhereToSave = [this] (std::function<void (const juce::File&)> answer)
    {
        const auto extension = ModuleFile::extensionFor (document.getPattern().kind);
        chooser = std::make_unique<juce::FileChooser> ("Save the module file as", document.getFile(), "*" + extension);
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting, [answer] (const juce::FileChooser& c)
                              { answer (c.getResult()); });
    };
    askToRestore = [this] (const juce::String& work, std::function<void (RestoreAnswer)> answer)
    {
        EditorQuestion::ask ("Restore unsaved work?", work, { { "Restore", juce::KeyPress (juce::KeyPress::returnKey) }, { "Discard", juce::KeyPress ('d') } }, this, [answer] (int chosen)
                             { answer (chosen == 0 ? RestoreAnswer::restore : chosen == 1 ? RestoreAnswer::discard
                                                                                          : RestoreAnswer::later); });
    };

    grid.onMessage = [this] (const juce::String& text)
    { if (text.isNotEmpty()) showMessage (text); };

    juce::PropertiesFile::Options options;
    options.applicationName = "kandrel-editor";
    options.filenameSuffix = ".settings";
    options.folderName = "kandrel";
    options.osxLibrarySubFolder = "Application Support";
    settings = settingsFile == juce::File() ? std::make_unique<juce::PropertiesFile> (options)
                                            : std::make_unique<juce::PropertiesFile> (settingsFile, options);
    recentFiles.setMaxNumberOfItems (maxRecentFiles);
    recentFiles.restoreFromString (settings->getValue ("recentFiles"));

    // Set once the children are in: a value box takes its text colour when it is made.
    setLookAndFeel (&lookAndFeel);
    updateNote();
    document.addChangeListener (this);
    setWantsKeyboardFocus (true);
    setSize (defaultWidth, defaultHeight);

    if (openAudio)
    {
        player = std::make_unique<AuditionPlayer> (engine);

        if (const auto opened = player->openDevice(); opened.failed())
        {
            auditionNote = "Audition is off: " + opened.getErrorMessage();
            player.reset();
        }
    }
    else
    {
        auditionNote = "Audition is off: no audio device was opened";
    }

    playButton.setEnabled (player != nullptr);
    refresh();
    showMessage (player == nullptr ? auditionNote + midiOnlyHint : auditionNote);
    startTimerHz (playheadHz);
}

EditorComponent::~EditorComponent()
{
    engine.stop();
    player.reset();
    midiPlayer.reset();
    midiOutput.reset();
    document.removeChangeListener (this);
    setLookAndFeel (nullptr);
}

//==============================================================================
void EditorComponent::refresh()
{
    const auto& pattern = document.getPattern();
    const auto& reading = document.getPluginReading();
    const auto name = document.getFile() == juce::File() ? juce::File ("untitled" + ModuleFile::extensionFor (pattern.kind)) : document.getFile();

    inspection = ModuleInspection::analyse (reading, name);
    strip.setInspection (inspection);

    // The audition engine compiles the pattern too; it is only needed while it plays.
    if (auditioning)
        engine.setSettings (reading.settings);

    kindBox.setSelectedId (pattern.kind == ModulePattern::Kind::grid ? 2 : 1, juce::dontSendNotification);

    if (! nameEditor.hasKeyboardFocus (true))
        nameEditor.setText (pattern.description, false);

    offsetSlider.setValue (pattern.barOffset, juce::dontSendNotification);
    offsetSlider.setEnabled (pattern.kind == ModulePattern::Kind::detailed);
    undoButton.setEnabled (document.getUndoManager().canUndo());
    redoButton.setEnabled (document.getUndoManager().canRedo());

    if (onTitleChange)
        onTitleChange (name.getFileName() + (document.hasUnsavedChanges() ? " *" : ""));

    // The rows size the grid and the strip; most edits leave them as they are.
    if ((int) pattern.rhythms.size() != laidOutRows)
        layOutContent();

    grid.showPattern();
}

void EditorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void EditorComponent::timerCallback()
{
    if (! engine.isPlaying())
    {
        strip.setPlayhead (-1.0);
        grid.setPlayingBeats ({});
        return;
    }

    const auto bars = engine.getPositionInBars();
    strip.setPlayhead (bars);

    // Each rhythm's step under the playhead, from where the compiled pattern lays it out.
    std::vector<std::pair<int, int>> playing;

    if (inspection.cycleBars > 0.0f && std::isfinite (inspection.cycleBars))
    {
        const auto inCycle = (float) std::fmod (bars, (double) inspection.cycleBars);

        for (const auto& rhythm : inspection.rhythms)
        {
            const auto local = rhythm.grid ? std::fmod (inCycle, rhythm.bars > 0.0f ? rhythm.bars : 1.0f) : inCycle - rhythm.start;
            const auto stepBars = rhythm.bars / rhythm.beats;

            if (local >= 0.0f && local < rhythm.length && stepBars > 0.0f)
                playing.emplace_back (rhythm.index, 1 + (int) (local / stepBars));
        }
    }

    grid.setPlayingBeats (std::move (playing));
}

//==============================================================================
void EditorComponent::resized()
{
    auto area = getLocalBounds().reduced (margin);
    auto buttons = area.removeFromTop (barHeight);

    // Files, then the history and the rows, with Play apart at the right.
    for (auto* button : { &newButton, &openButton, &recentButton, &libraryButton, &importButton, &exportButton, &saveButton, &saveAsButton })
        button->setBounds (buttons.removeFromLeft (button == &importButton || button == &exportButton ? 100 : 80).reduced (2, 0));

    buttons.removeFromLeft (16);

    for (auto* button : { &undoButton, &redoButton, &addButton })
        button->setBounds (buttons.removeFromLeft (button == &addButton ? 100 : 70).reduced (2, 0));

    playButton.setBounds (buttons.removeFromRight (80).reduced (2, 0));
    midiOutButton.setBounds (buttons.removeFromRight (96).reduced (2, 0));
    area.removeFromTop (6);

    auto settingsRow = area.removeFromTop (barHeight);
    kindLabel.setBounds (settingsRow.removeFromLeft (40));
    kindBox.setBounds (settingsRow.removeFromLeft (100).reduced (2, 0));
    clipPanel.setBounds (settingsRow.removeFromRight (ClipPanel::preferredWidth));
    settingsRow.removeFromRight (12);
    tempoSlider.setBounds (settingsRow.removeFromRight (64).reduced (2, 0));
    tempoLabel.setBounds (settingsRow.removeFromRight (40));
    velocitySlider.setBounds (settingsRow.removeFromRight (64).reduced (2, 0));
    velocityLabel.setBounds (settingsRow.removeFromRight (64));
    pitchSlider.setBounds (settingsRow.removeFromRight (64).reduced (2, 0));
    pitchLabel.setBounds (settingsRow.removeFromRight (40));
    settingsRow.removeFromRight (16);
    offsetSlider.setBounds (settingsRow.removeFromRight (72).reduced (2, 0));
    offsetLabel.setBounds (settingsRow.removeFromRight (76));
    nameLabel.setBounds (settingsRow.removeFromLeft (50));
    nameEditor.setBounds (settingsRow.reduced (2, 0));

    status.setBounds (getLocalBounds().reduced (margin).removeFromBottom (statusHeight));
    layOutContent();
}

void EditorComponent::layOutContent()
{
    auto area = getLocalBounds().reduced (margin).withTrimmedTop (2 * barHeight + 12).withTrimmedBottom (statusHeight + 4);

    // Everything below the settings may move; marked here as well as by the moves, since a
    // window not yet on screen marks nothing when its children move.
    repaint (area);
    const auto rows = juce::jmax (1, (int) document.getPattern().rhythms.size());
    laidOutRows = (int) document.getPattern().rhythms.size();

    // The grid takes the rows it needs (taller rows for a few), the strip room for a lane
    // per row (so that switching a row off or on moves nothing), and the library of examples all that is left, when that is enough
    // for a row of its tiles; otherwise the grid has it.
    // Every row must fit: the strip gives way down to its least height first.
    const auto stripHeight = juce::jmax (minStripHeight, juce::jmin (juce::jlimit (minStripHeight, maxStripHeight, rows * stripLaneHeight + 8 + CycleStrip::rulerHeight), area.getHeight() - 12 - StepGrid::rulerHeight - rows * StepGrid::rowHeight));
    const auto roomForGrid = area.getHeight() - stripHeight - 12;
    const auto rowHeight = juce::jlimit (StepGrid::rowHeight, StepGrid::maxRowHeight, (roomForGrid - StepGrid::rulerHeight) / rows);
    auto gridHeight = juce::jmin (roomForGrid, StepGrid::rulerHeight + rows * rowHeight);
    const auto left = area.getHeight() - gridHeight - stripHeight - 12;
    const auto showLibrary = left >= minLibraryHeight;

    if (! showLibrary)
        gridHeight = roomForGrid;

    grid.setBounds (area.removeFromTop (gridHeight));
    area.removeFromTop (6);
    strip.setBounds (area.removeFromTop (stripHeight));
    area.removeFromTop (6);
    library.setVisible (showLibrary);
    library.setBounds (area);
}

void EditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (PictureColours::background.darker (0.06f));
}

juce::Rectangle<int> EditorComponent::getCellBounds (int rhythm, int beat) const
{
    return grid.getCellBounds (rhythm, beat) + grid.getPosition();
}

juce::Point<int> EditorComponent::getCellCentre (int rhythm, int beat) const
{
    return getCellBounds (rhythm, beat).getCentre();
}

void EditorComponent::showMessage (const juce::String& text)
{
    status.setText (text, juce::dontSendNotification);
}

void EditorComponent::report (const juce::Result& result)
{
    if (result.failed())
        showMessage (result.getErrorMessage());
}

//==============================================================================
bool EditorComponent::openFile (const juce::File& file)
{
    juce::StringArray warnings;

    if (const auto opened = document.open (file, warnings); opened.failed())
    {
        showMessage (opened.getErrorMessage().replace (file.getFullPathName(), file.getFileName()));
        return false;
    }

    // Shown at once rather than on the change message, so a screenshot sees the file.
    refresh();
    remember (file);
    grid.setCursor (document.getPattern().rhythms.empty() ? 0 : document.getPattern().rhythms.front().index, 1);
    // Opening replaces the start's message, so a window without sound says why again here.
    const auto opened = warnings.isEmpty() ? "Opened " + file.getFileName() : file.getFileName() + ": " + warnings.joinIntoString ("; ");
    showMessage (player == nullptr && midiPlayer == nullptr ? opened + " (" + auditionNote + ")" : opened);
    return true;
}

void EditorComponent::whenChangesAreSafe (std::function<void()> next)
{
    if (! document.hasUnsavedChanges())
    {
        next();
        return;
    }

    askAboutUnsavedChanges ([this, next] (UnsavedAnswer answer)
                            {
                                if (answer == UnsavedAnswer::discard)
                                    next();
                                else if (answer == UnsavedAnswer::save)
                                    save (next); });
}

bool EditorComponent::startNewFile (const juce::File& file)
{
    const auto kind = ModuleFile::kindForExtension (file.getFileExtension());

    if (! kind.has_value())
    {
        showMessage (file.getFileName() + ": a module file's name ends in " + ModuleFile::extensionFor (ModulePattern::Kind::detailed)
                     + " (detailed) or " + ModuleFile::extensionFor (ModulePattern::Kind::grid) + " (grid)");
        return false;
    }

    document.newPattern (*kind, file);
    refresh();
    grid.setCursor (0, 1);
    showMessage ("A new file: Save writes " + file.getFileName());
    return true;
}

void EditorComponent::keepRecoveryCopies (const juce::File& folder)
{
    recovery = std::make_unique<RecoveryStore> (document, folder);
    recovery->onFailure = [this] (const juce::String& why)
    { showMessage ("No recovery copy: " + why); };
    offerRecovery (recovery->claimOrphans());
}

void EditorComponent::offerRecovery (std::vector<RecoveryStore::Copy> copies)
{
    if (copies.empty())
        return;

    const auto copy = copies.front();
    copies.erase (copies.begin());
    const auto name = copy.original == juce::File() ? juce::String ("an untitled pattern") : copy.original.getFileName();
    const auto work = "The editor ended without closing on " + copy.written.toString (true, true, false) + ", with unsaved changes to " + name + ".";

    // The question may outlive the window (a quit while it is up): then nothing is done.
    askToRestore (work, [safe = juce::Component::SafePointer<EditorComponent> (this), copy, copies, name] (RestoreAnswer answer)
                  {
                      if (safe == nullptr)
                          return;

                      if (! safe->finishOffer (copy, answer, name))
                          safe->offerRecovery (copies); });
}

bool EditorComponent::finishOffer (const RecoveryStore::Copy& copy, RestoreAnswer answer, const juce::String& name)
{
    if (answer == RestoreAnswer::later)
    {
        showMessage ("The unsaved work on " + name + " is kept: the next start offers it again");
        return false;
    }

    if (answer == RestoreAnswer::discard)
    {
        RecoveryStore::discard (copy);
        showMessage ("Discarded the unsaved work on " + name);
        return false;
    }

    if (const auto restored = RecoveryStore::restore (copy, document); restored.failed())
    {
        showMessage ("Cannot restore: " + restored.getErrorMessage());
        return false;
    }

    // This window's own copy holds the work before the old one goes.
    recovery->writeNow();
    RecoveryStore::discard (copy);
    refresh();
    grid.setCursor (document.getPattern().rhythms.empty() ? 0 : document.getPattern().rhythms.front().index, 1);
    showMessage ("Restored the unsaved work on " + name + (copy.original == juce::File() ? juce::String() : ": Save writes " + name));
    return true;
}

void EditorComponent::remember (const juce::File& file)
{
    recentFiles.addFile (file);
    recentFiles.removeNonExistentFiles();
    settings->setValue ("recentFiles", recentFiles.toString());
    settings->saveIfNeeded();
}

juce::Array<juce::File> EditorComponent::getRecentFiles() const
{
    juce::Array<juce::File> files;

    for (int i = 0; i < recentFiles.getNumFiles(); ++i)
        if (recentFiles.getFile (i).existsAsFile())
            files.add (recentFiles.getFile (i));

    return files;
}

void EditorComponent::save (std::function<void()> afterSaving)
{
    if (document.getFile() == juce::File())
    {
        saveAs (std::move (afterSaving));
        return;
    }

    finishSave (document.save(), afterSaving);
}

void EditorComponent::finishSave (const juce::Result& saved, const std::function<void()>& afterSaving)
{
    showMessage (saved.failed() ? saved.getErrorMessage() : "Saved " + document.getFile().getFileName());

    if (saved.wasOk())
    {
        remember (document.getFile());

        if (afterSaving)
            afterSaving();
    }
}

void EditorComponent::saveAs (std::function<void()> afterSaving)
{
    askWhereToSave ([this, afterSaving] (const juce::File& target)
                    {
                        if (target != juce::File())
                            saveAsFile (target, afterSaving); });
}

void EditorComponent::saveAsFile (const juce::File& target, std::function<void()> afterSaving)
{
    const auto saveThere = [this, target, afterSaving]
    { finishSave (document.saveAs (target), afterSaving); };

    if (const auto kind = ModuleFile::kindForExtension (target.getFileExtension()); kind.has_value() && *kind != document.getPattern().kind)
    {
        if (const auto switched = document.setKind (*kind, saveThere); switched.failed())
            showMessage (switched.getErrorMessage());

        return;
    }

    saveThere();
}

void EditorComponent::openWithChooser()
{
    chooser = std::make_unique<juce::FileChooser> ("Open a module file", document.getFile(), ModuleFile::filePatterns);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& c)
                          {
                              if (c.getResult() != juce::File())
                                  openFile (c.getResult());
                          });
}

void EditorComponent::showNewMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "New detailed module");
    menu.addItem (2, "New grid module");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&newButton), [this] (int chosen)
                        {
                            if (chosen > 0)
                                whenChangesAreSafe ([this, chosen]
                                                    {
                                                        document.newPattern (chosen == 2 ? ModulePattern::Kind::grid : ModulePattern::Kind::detailed);
                                                        grid.setCursor (0, 1); }); });
}

void EditorComponent::showRecentMenu()
{
    juce::PopupMenu menu;
    recentFiles.removeNonExistentFiles();
    recentFiles.createPopupMenuItems (menu, 1, false, true);

    if (recentFiles.getNumFiles() == 0)
        menu.addItem (-1, "no files opened yet", false);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&recentButton), [this] (int chosen)
                        {
                            if (chosen > 0)
                            {
                                const auto file = recentFiles.getFile (chosen - 1);
                                whenChangesAreSafe ([this, file] { openFile (file); });
                            } });
}

juce::File EditorComponent::findExamplesFolder()
{
    const auto installed = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                               .getParentDirectory()
                               .getSiblingFile ("share/kandrel/modules");

    if (installed.isDirectory())
        return installed;

#ifdef KANDREL_EXAMPLES_DIR
    return juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules");
#else
    return installed;
#endif
}

void EditorComponent::showLibraryMenu()
{
    const auto files = library.getFiles();
    juce::PopupMenu menu;

    for (int i = 0; i < files.size(); ++i)
        menu.addItem (i + 1, files[i].getFileName());

    if (files.isEmpty())
        menu.addItem (-1, "no example modules found in " + findExamplesFolder().getFullPathName(), false);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&libraryButton), [this, files] (int chosen)
                        {
                            if (chosen <= 0)
                                return;

                            const auto example = files[chosen - 1];
                            whenChangesAreSafe ([this, example]
                                                { openExampleCopy (example); }); });
}

bool EditorComponent::openExampleCopy (const juce::File& example)
{
    PatternDocument copy;
    juce::StringArray warnings;

    if (const auto opened = copy.open (example, warnings); opened.failed())
    {
        showMessage (opened.getErrorMessage().replace (example.getFullPathName(), example.getFileName()));
        return false;
    }

    document.adopt (copy.getPattern());
    grid.setCursor (document.getPattern().rhythms.empty() ? 0 : document.getPattern().rhythms.front().index, 1);
    showMessage ("A copy of the example " + example.getFileName() + ": saving it asks where");
    return true;
}

void EditorComponent::chooseClipToImport()
{
    chooser = std::make_unique<juce::FileChooser> ("Import a MIDI clip", juce::File(), "*.mid;*.midi");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& c)
                          {
                              if (c.getResult() != juce::File())
                                  importClip (c.getResult());
                          });
}

bool EditorComponent::importClip (const juce::File& file)
{
    ClipImport::Clip clip;

    if (const auto read = ClipImport::readClip (file, 0, clip); read.failed())
    {
        showMessage (file.getFileName() + ": " + read.getErrorMessage());
        return false;
    }

    // As kandrel import --all-notes: every pitch on one step grid.
    ModulePattern pattern;
    ClipImport::Summary summary;
    ClipImport::quantise (clip, importStepsPerBar, 0, std::nullopt, "Imported from " + file.getFileName() + " at " + juce::String (importStepsPerBar) + " steps per bar", pattern, summary);
    document.adopt (pattern);
    grid.setCursor (pattern.rhythms.empty() ? 0 : pattern.rhythms.front().index, 1);
    showMessage (ClipImport::report (file.getFileName(), clip, importStepsPerBar, std::nullopt, summary).trim().replace ("\n", "; "));
    return true;
}

void EditorComponent::chooseExportFile()
{
    chooser = std::make_unique<juce::FileChooser> ("Export the pattern as text", document.getFile().withFileExtension (".txt"), "*.txt");
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& c)
                          {
                              if (c.getResult() != juce::File())
                                  exportNotation (c.getResult());
                          });
}

bool EditorComponent::exportNotation (const juce::File& target)
{
    const auto file = PatternNotation::textFileFor (target);
    const auto written = file.replaceWithText (PatternNotation::print (document.getPattern()));
    showMessage (written ? "Exported " + file.getFileName() : "cannot write " + file.getFullPathName());
    return written;
}

//==============================================================================
bool EditorComponent::setMidiOutputOn (bool on)
{
    if (on == (midiOutput != nullptr))
        return true;

    if (on)
    {
        juce::String whyNot;
        midiOutput = openMidiPort (whyNot);

        if (midiOutput == nullptr)
            showMessage (whyNot);
        else if (player != nullptr)
            showMessage (juce::String ("Audition notes also go to the MIDI port \"") + midiPortName + "\"");
        else
            showMessage (juce::String ("Without audio, Play sends the notes to the MIDI port \"") + midiPortName + "\" alone");

        // Without a device to drive the engine, the output gets a clock of its own.
        if (midiOutput != nullptr && player == nullptr)
        {
            midiPlayer = std::make_unique<AuditionMidiPlayer> (engine, *midiOutput);
            midiPlayer->startClock();
        }
    }

    if (player != nullptr)
        player->setMidiOutput (midiOutput.get());

    if (! on)
    {
        if (midiPlayer != nullptr && auditioning)
            togglePlay();

        midiPlayer.reset();
        midiOutput.reset();
        showMessage ("MIDI output closed");
    }

    playButton.setEnabled (player != nullptr || midiPlayer != nullptr);

    midiOutButton.setToggleState (midiOutput != nullptr, juce::dontSendNotification);
    return on == (midiOutput != nullptr);
}

void EditorComponent::togglePlay()
{
    if (player == nullptr && midiPlayer == nullptr)
    {
        showMessage (auditionNote + midiOnlyHint);
        return;
    }

    auditioning = ! auditioning;

    if (auditioning)
    {
        engine.setSettings (document.getPluginReading().settings);
        engine.start();
    }
    else
        engine.stop();

    playButton.setButtonText (auditioning ? "Stop" : "Play");
}

void EditorComponent::focusGained (FocusChangeType)
{
    // The window takes the keyboard when it is shown or a control that keeps none is
    // clicked: it goes on to the grid, which frames itself to say so.
    grid.grabKeyboardFocus();
}

bool EditorComponent::keyPressed (const juce::KeyPress& key)
{
    // The grid takes its own keys while it has the keyboard; what comes here is the
    // window's: its commands, and Play while the grid has the keyboard.
    const auto command = key.getModifiers().isCommandDown();
    const auto shift = key.getModifiers().isShiftDown();
    const auto code = key.getKeyCode();
    // With Ctrl held the text character is a control code, so commands go by the key.
    const auto letter = juce::CharacterFunctions::toLowerCase (command || key.getTextCharacter() == 0 ? (juce::juce_wchar) code : key.getTextCharacter());

    if (! command)
    {
        if (letter != 'p' || key.getModifiers().isAnyModifierKeyDown() || ! grid.hasKeyboardFocus (false))
            return false;

        togglePlay();
        return true;
    }

    if (letter == 'z' && shift)
        document.getUndoManager().redo();
    else if (letter == 'z' || code == 'Z')
        document.getUndoManager().undo();
    else if (letter == 'y')
        document.getUndoManager().redo();
    else if (letter == 's' && shift)
        saveAs();
    else if (letter == 's')
        save();
    else if (letter == 'o')
        whenChangesAreSafe ([this]
                            { openWithChooser(); });
    else
        return false;

    return true;
}
