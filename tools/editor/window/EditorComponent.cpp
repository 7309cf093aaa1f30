#include "window/EditorComponent.h"

#include "authoring/ClipImport.h"
#include "authoring/PictureColours.h"
#include "engine/EngineConstants.h"
#include "modulefiles/ModuleFile.h"
#include "notation/PatternNotation.h"
#include "patterneditor/EditorQuestion.h"
#include "patterneditor/LossQuestion.h"
#include "patterneditor/MenuRepaint.h"
#include "patterneditor/PatternPanel.h"
#include "window/EditorShortcuts.h"

#include <cmath>

namespace
{
constexpr int margin = 8, gap = 6;
constexpr int minStripHeight = 56, maxStripHeight = 200, stripLaneHeight = 20;
constexpr int libraryRowHeight = LibraryPanel::titleHeight + LibraryPanel::tileHeight + 6; // a row of tiles
constexpr int leastLibraryHeight = LibraryPanel::titleHeight + 110; // most of a tile, scrolled
constexpr int minGridRows = 3; // the split leaves the grid at least these rows in view
constexpr const char* emptyGridText = "No rhythms yet: click Add rhythm, or open a pattern from the Library";
constexpr const char* noStepText = "No step is on yet: click a cell to switch one on, or open a pattern from the Library";
constexpr int playheadHz = 30;
constexpr int importStepsPerBar = 16; // kandrel import's default grid
constexpr int maxRecentFiles = 10;
constexpr const char* midiPortName = "Kandrel Pattern Editor";
constexpr const char* midiOnlyHint = "; tick MIDI out and Play sends the notes to a MIDI port instead";

/** The keys of a command as the shortcut sheet names them, for a tooltip: " (Ctrl+S)". */
juce::String keysOf (EditorShortcuts::Command command)
{
    for (const auto& key : EditorShortcuts::getKeys())
        if (key.command == command)
            return " (" + key.describe() + ")";

    return {};
}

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

    using Command = EditorShortcuts::Command;

    for (auto [button, tip] : { std::pair<juce::Button*, juce::String> { &newButton, "Starts a new pattern: a detailed module or a grid module" },
                                { &openButton, "Opens a module file" + keysOf (Command::open) },
                                { &recentButton, "Opens one of the files opened or saved lately" },
                                { &libraryButton, "Opens a copy of an example module (the library below shows them all)" },
                                { &importButton, "Makes a pattern of a MIDI clip's notes, 16 steps a bar, as kandrel import does" },
                                { &exportButton, "Writes the pattern as notation text, which kandrel make reads back" },
                                { &saveButton, "Saves the module file" + keysOf (Command::save) },
                                { &saveAsButton, "Saves the module file under a name of your choice" + keysOf (Command::saveAs) },
                                { &undoButton, "Undoes the last edit" + keysOf (Command::undo) },
                                { &redoButton, "Redoes the edit undone last" + keysOf (Command::redo) },
                                { &addButton, "Adds a rhythm of 16 steps in the first free row" },
                                { &playButton, "Plays the pattern through the plug-in's own engine" + keysOf (Command::play) },
                                { &keysButton, "Shows every key and mouse gesture" + keysOf (Command::showShortcuts) } })
    {
        addAndMakeVisible (button);
        button->setWantsKeyboardFocus (false);
        button->setTooltip (tip);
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
    keysButton.onClick = [this]
    { toggleShortcutSheet(); };
    // A greyed button takes no clicks, so the window listens to say why it is greyed.
    playButton.addMouseListener (this, false);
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

    // The name shows its start (a long one ends in an ellipsis); a click edits it, Enter or
    // a click elsewhere keeps it, Escape gives the old one back.
    nameField.setEditable (true, false, false);
    nameField.setMinimumHorizontalScale (1.0f);
    nameField.setJustificationType (juce::Justification::centredLeft);
    nameField.setColour (juce::Label::backgroundColourId, juce::Colours::white.withAlpha (0.8f));
    nameField.setColour (juce::Label::outlineColourId, PictureColours::beatLine.darker (0.1f));
    nameField.onTextChange = [this]
    {
        if (ModuleFile::canonicalDescription (nameField.getText()) != document.getPattern().description)
            report (document.setDescription (nameField.getText()));
    };
    nameField.onEditorHide = [this]
    {
        if (isShowing())
            grabKeyboardFocus();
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
        strip.setPlayedVelocity ((int) velocitySlider.getValue()); // the strip shows what Play sends
    };
    strip.setPlayedVelocity ((int) velocitySlider.getValue());
    pitchSlider.onValueChange = updateNote;
    velocitySlider.onValueChange = updateNote;
    tempoSlider.onValueChange = updateNote;

    // Each setting and its label say the same in a tooltip.
    for (auto [label, box, text, tip] : { std::tuple<juce::Label*, juce::SettableTooltipClient*, const char*, const char*> { &kindLabel, &kindBox, "kind", "Detailed: every step has its own length, sustain and interval; grid: steps on a shared grid of up to five layers" },
                                          { &nameLabel, &nameField, "name", "The pattern's name, kept in the file: click it to type a new one, Enter to keep it" },
                                          { &offsetLabel, &offsetSlider, "bar offset", "Bars of silence before the first rhythm (detailed modules only): drag, or double-click to type" },
                                          { &pitchLabel, &pitchSlider, "note", "The MIDI note Play sounds the pattern on" },
                                          { &velocityLabel, &velocitySlider, "velocity", "The velocity of the note Play sounds the pattern on" },
                                          { &tempoLabel, &tempoSlider, "bpm", "The tempo Play plays at, in beats a minute" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredRight);
        label->setTooltip (tip);
        box->setTooltip (tip);
        addAndMakeVisible (label);
    }

    gridView.setViewedComponent (&grid, false);
    gridView.setScrollBarsShown (true, false);
    // The keys belong to the window (the arrows move the cursor), not to the view's scrolling.
    gridView.setWantsKeyboardFocus (false);

    for (auto* component : std::initializer_list<juce::Component*> { &kindBox, &nameField, &offsetSlider, &pitchSlider, &velocitySlider, &tempoSlider, &gridView, &strip, &split, &library, &status })
        addAndMakeVisible (component);

    emptyHint.setText (emptyGridText, juce::dontSendNotification);
    emptyHint.setJustificationType (juce::Justification::centred);
    emptyHint.setFont (juce::Font (16.0f));
    emptyHint.setColour (juce::Label::textColourId, PictureColours::barLine);
    emptyHint.setInterceptsMouseClicks (false, false);
    addChildComponent (emptyHint);

    split.setTooltip ("Drag to share the room between the grid and the library");
    split.onDragStart = [this]
    { libraryHeightAtDrag = library.getHeight(); };
    split.onDrag = [this] (int distance)
    {
        chosenLibraryHeight = libraryHeightAtDrag - distance;
        layOutContent();
    };

    status.onShowAll = [this] (const juce::String& text)
    { showReport ("Message", text); };
    addChildComponent (reportPanel);
    reportPanel.onClose = [this]
    { grabKeyboardFocus(); };
    addChildComponent (shortcutSheet);
    shortcutSheet.onClose = [this]
    { grabKeyboardFocus(); };
    setUpToolbar();
    setUpSettings();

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

    // Asked as the window's other questions are: the icon whole, the keyboard given back.
    askToDropData = [this] (const juce::String& edit, const juce::StringArray& losses, std::function<void (bool)> answer)
    {
        LossQuestion::show (this, edit, document.getPattern().kind == ModulePattern::Kind::detailed, losses, std::move (answer));
    };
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

    // A refusal is shown until the next edit goes through.
    grid.onMessage = [this] (const juce::String& text)
    {
        if (text.isNotEmpty())
        {
            showMessage (text);
            messageIsRefusal = true;
        }
        else
        {
            forgetRefusal();
        }
    };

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

    playTooltip = playButton.getTooltip();

    if (player == nullptr)
        playButton.setTooltip (auditionNote);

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

    if (! nameField.isBeingEdited())
        nameField.setText (pattern.description, juce::dontSendNotification);

    offsetSlider.setValue (pattern.barOffset, juce::dontSendNotification);
    offsetSlider.setEnabled (pattern.kind == ModulePattern::Kind::detailed);
    undoButton.setEnabled (document.getUndoManager().canUndo());
    redoButton.setEnabled (document.getUndoManager().canRedo());

    if (onTitleChange)
        onTitleChange (getTitle() + (document.hasUnsavedChanges() ? " *" : ""));

    // The rows size the grid and the strip; most edits leave them as they are.
    if ((int) pattern.rhythms.size() != laidOutRows)
        layOutContent();

    // Until a step is on nothing plays, so a new module's empty row gets the hint too.
    const auto anyStepOn = std::any_of (pattern.rhythms.begin(), pattern.rhythms.end(), [] (const ModulePattern::Rhythm& r)
                                        { return std::any_of (r.beats.begin(), r.beats.begin() + juce::jlimit (0, (int) r.beats.size(), r.steps), [] (const ModulePattern::Step& b)
                                                              { return b.on; }); });
    emptyHint.setText (pattern.rhythms.empty() ? emptyGridText : noStepText, juce::dontSendNotification);
    emptyHint.setVisible (! anyStepOn);

    grid.showPattern();
}

void EditorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
    followRestoreMessage();
}

void EditorComponent::followRestoreMessage()
{
    // The message about a restore stays true through its undo and redo; another edit
    // leaves the message as it is and the restore behind.
    if (restoredMessage.isEmpty())
        return;

    auto& history = document.getUndoManager();
    const auto restored = restoredMessage, undone = restoreUndoneMessage;

    if (history.canRedo() && history.getRedoDescription() == RecoveryStore::restoreEditName)
        showMessage (undone);
    else if (history.canUndo() && history.getUndoDescription() == RecoveryStore::restoreEditName)
        showMessage (restored);
    else
    {
        restoredMessage.clear();
        return;
    }

    restoredMessage = restored;
    restoreUndoneMessage = undone;
}

juce::String EditorComponent::getTitle() const
{
    if (document.getFile() != juce::File())
        return document.getFile().getFileName();

    return unsavedTitle.isNotEmpty() ? unsavedTitle : "untitled" + ModuleFile::extensionFor (document.getPattern().kind);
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
void EditorComponent::setUpToolbar()
{
    // In order: files, the history and the rows, then audition and the keys. A command
    // added here is laid out, and wrapped onto another row when the window is narrow.
    for (auto* button : { &newButton, &openButton, &recentButton, &libraryButton, &importButton, &exportButton, &saveButton, &saveAsButton, &undoButton, &redoButton, &addButton })
        toolbar.addButton (*button);

    toolbar.add (midiOutButton, 96);
    toolbar.addButton (playButton);
    toolbar.add (keysButton, 32);
}

void EditorComponent::setUpSettings()
{
    constexpr int leastNameWidth = 200;
    settingsRows.add (kindLabel, 36);
    settingsRows.add (kindBox, 100, false);
    settingsRows.add (nameLabel, 44);
    settingsRows.add (nameField, leastNameWidth, false, true);
    settingsRows.add (offsetLabel, 72);
    settingsRows.add (offsetSlider, 68, false);
    settingsRows.add (pitchLabel, 36);
    settingsRows.add (pitchSlider, 60, false);
    settingsRows.add (velocityLabel, 58);
    settingsRows.add (velocitySlider, 60, false);
    settingsRows.add (tempoLabel, 36);
    settingsRows.add (tempoSlider, 60, false);
    settingsRows.add (clipPanel, ClipPanel::preferredWidth);
}

void EditorComponent::resized()
{
    auto area = getLocalBounds().reduced (margin);
    area.removeFromTop (toolbar.layOut (area) + gap);
    area.removeFromTop (settingsRows.layOut (area) + gap);
    status.setBounds (area.removeFromBottom (StatusLine::height));
    area.removeFromBottom (4);
    contentArea = area;
    shortcutSheet.setBounds (getLocalBounds());
    layOutContent();
}

void EditorComponent::layOutContent()
{
    auto area = contentArea;

    // Everything below the settings may move; marked here as well as by the moves, since a
    // window not yet on screen marks nothing when its children move.
    repaint (area);
    const auto rows = juce::jmax (1, (int) document.getPattern().rhythms.size());
    laidOutRows = (int) document.getPattern().rhythms.size();

    // The strip has a lane per row (so that switching a row off or on moves nothing), in a
    // fifth of the room at most. The grid takes the rows it needs up to their tallest and
    // the library the rest, at least a row of its tiles while the grid keeps a few rows;
    // a drag of the split bar gives the library more or less, never so little that it is
    // not seen, nor the grid less than a few rows. Rows that do not fit scroll.
    const auto stripHeight = juce::jlimit (minStripHeight, juce::jmax (minStripHeight, juce::jmin (maxStripHeight, area.getHeight() / 5)), rows * stripLaneHeight + 8 + CycleStrip::rulerHeight);
    const auto available = area.getHeight() - stripHeight - gap - SplitBar::thickness;
    const auto tallest = StepGrid::rulerHeight + rows * StepGrid::maxRowHeight;
    const auto mostForLibrary = juce::jmax (leastLibraryHeight, available - StepGrid::rulerHeight - juce::jmin (rows, minGridRows) * StepGrid::rowHeight);
    const auto wanted = chosenLibraryHeight >= 0 ? chosenLibraryHeight : libraryRowHeight;
    const auto libraryHeight = juce::jlimit (leastLibraryHeight, mostForLibrary, juce::jmax (wanted, available - tallest));
    const auto viewHeight = juce::jmax (StepGrid::rowHeight, available - libraryHeight);

    gridView.setBounds (area.removeFromTop (viewHeight));
    const auto needed = juce::jmax (StepGrid::rulerHeight + rows * StepGrid::rowHeight, juce::jmin (viewHeight, tallest));
    grid.setSize (gridView.getWidth() - (needed > viewHeight ? gridView.getScrollBarThickness() : 0), needed);

    area.removeFromTop (gap);
    strip.setBounds (area.removeFromTop (stripHeight));

    // Over the empty grid; with rows, over the strip, empty while no step is on, so that
    // the rows' cells stay clear to click.
    emptyHint.setBounds (document.getPattern().rhythms.empty() ? gridView.getBounds().withHeight (juce::jmax (viewHeight, 2 * StepGrid::maxRowHeight))
                                                               : strip.getBounds().withTrimmedTop (CycleStrip::rulerHeight));
    split.setBounds (area.removeFromTop (SplitBar::thickness));
    library.setBounds (area);

    // A report covers the library, and the strip too when the library is short.
    constexpr int leastReportHeight = 220;
    reportPanel.setBounds (contentArea.withTop (juce::jmax (contentArea.getY(), juce::jmin (library.getY(), contentArea.getBottom() - leastReportHeight))));
}

void EditorComponent::scrollToRhythm (int rhythm)
{
    const auto row = grid.getCellBounds (rhythm, 1);
    const auto view = gridView.getViewArea();

    if (row.isEmpty() || (row.getY() >= view.getY() && row.getBottom() <= view.getBottom()))
        return;

    gridView.setViewPosition (0, row.getY() < view.getY() ? row.getY() : row.getBottom() - view.getHeight());
}

void EditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (PictureColours::background.darker (0.06f));
}

void EditorComponent::showMessage (const juce::String& text)
{
    status.setMessage (text);
    messageIsRefusal = false;
    restoredMessage.clear();
}

void EditorComponent::report (const juce::Result& result)
{
    if (result.failed())
    {
        showMessage (result.getErrorMessage());
        messageIsRefusal = true;
    }
    else
    {
        forgetRefusal();
    }
}

void EditorComponent::forgetRefusal()
{
    // Why the last edit was refused no longer holds once one goes through.
    if (messageIsRefusal)
        showMessage ({});
}

void EditorComponent::showReport (const juce::String& title, const juce::String& text)
{
    reportPanel.show (title, text);
}

void EditorComponent::toggleShortcutSheet()
{
    if (shortcutSheet.isVisible())
    {
        shortcutSheet.close();
        return;
    }

    shortcutSheet.setBounds (getLocalBounds());
    shortcutSheet.open();
}

void EditorComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &playButton && ! playButton.isEnabled() && playButton.getLocalBounds().contains (e.getPosition()))
        showMessage (auditionNote);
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
    unsavedTitle = {};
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

                      const auto finish = [safe, copy, copies, name, answer]
                      {
                          if (safe != nullptr && ! safe->finishOffer (copy, answer, name))
                              safe->offerRecovery (copies);
                      };

                      // Restoring replaces the document, so work done meanwhile is asked about
                      // first; on a cancel the copy stays for the next start.
                      if (answer == RestoreAnswer::restore)
                          safe->whenChangesAreSafe (finish);
                      else
                          finish(); });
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
    restoredMessage = status.getMessage();
    restoreUndoneMessage = "Undid the restore of the unsaved work on " + name + ": Redo brings it back";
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
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&newButton), MenuRepaint::afterClosing (*this, [this] (int chosen)
                                                                                                                {
                            if (chosen > 0)
                                whenChangesAreSafe ([this, chosen]
                                                    {
                                                        startNewPattern (chosen == 2 ? ModulePattern::Kind::grid : ModulePattern::Kind::detailed); }); }));
}

void EditorComponent::startNewPattern (ModulePattern::Kind kind)
{
    unsavedTitle = {};
    document.newPattern (kind);
    grid.setCursor (0, 1);
    refresh();
    showMessage (kind == ModulePattern::Kind::grid ? "A new grid module: saving it asks where" : "A new detailed module: saving it asks where");
}

void EditorComponent::showRecentMenu()
{
    juce::PopupMenu menu;
    recentFiles.removeNonExistentFiles();
    recentFiles.createPopupMenuItems (menu, 1, false, true);

    if (recentFiles.getNumFiles() == 0)
        menu.addItem (-1, "no files opened yet", false);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&recentButton), MenuRepaint::afterClosing (*this, [this] (int chosen)
                                                                                                                   {
                            if (chosen > 0)
                            {
                                const auto file = recentFiles.getFile (chosen - 1);
                                whenChangesAreSafe ([this, file] { openFile (file); });
                            } }));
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

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&libraryButton), MenuRepaint::afterClosing (*this, [this, files] (int chosen)
                                                                                                                    {
                            if (chosen <= 0)
                                return;

                            const auto example = files[chosen - 1];
                            whenChangesAreSafe ([this, example]
                                                { openExampleCopy (example); }); }));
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

    unsavedTitle = "copy of " + example.getFileName();
    document.adopt (copy.getPattern());
    grid.setCursor (document.getPattern().rhythms.empty() ? 0 : document.getPattern().rhythms.front().index, 1);
    refresh();
    const auto opened = "A copy of the example " + example.getFileName() + ": saving it asks where";
    showMessage (warnings.isEmpty() ? opened : opened + "; " + warnings.joinIntoString ("; "));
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
    unsavedTitle = "import of " + file.getFileName();
    document.adoptUnsaved (pattern);
    grid.setCursor (pattern.rhythms.empty() ? 0 : pattern.rhythms.front().index, 1);
    refresh();

    // The report in full in the panel, its lines joined on the message line.
    const auto text = ClipImport::report (file.getFileName(), clip, importStepsPerBar, std::nullopt, summary).trim();
    showMessage (text.replace ("\n", "; "));
    showReport ("Imported " + file.getFileName(), text);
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
    playButton.setTooltip (playButton.isEnabled() ? playTooltip : auditionNote);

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
    // window's: its commands (EditorShortcuts), the single keys among them only while the
    // grid has the keyboard, so that none is taken from a text box.
    using Command = EditorShortcuts::Command;
    const auto command = EditorShortcuts::find (key);

    if (command != Command::none && ! key.getModifiers().isCommandDown() && key.getKeyCode() != juce::KeyPress::F1Key && ! grid.hasKeyboardFocus (false))
        return false;

    switch (command)
    {
        case Command::undo:
            document.getUndoManager().undo();
            break;
        case Command::redo:
            document.getUndoManager().redo();
            break;
        case Command::save:
            save();
            break;
        case Command::saveAs:
            saveAs();
            break;
        case Command::open:
            whenChangesAreSafe ([this]
                                { openWithChooser(); });
            break;
        case Command::play:
            togglePlay();
            break;
        case Command::showShortcuts:
            toggleShortcutSheet();
            break;
        case Command::none:
            return false;
    }

    return true;
}
