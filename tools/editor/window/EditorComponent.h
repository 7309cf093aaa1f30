#pragma once

#include "audition/AuditionEngine.h"
#include "audition/AuditionMidiPlayer.h"
#include "audition/AuditionPlayer.h"
#include "authoring/ModuleInspection.h"
#include "patterneditor/CycleStrip.h"
#include "patterneditor/MenuComboBox.h"
#include "patterneditor/PatternDocument.h"
#include "patterneditor/StepGrid.h"
#include "window/ClipPanel.h"
#include "window/LibraryPanel.h"
#include "window/RecoveryStore.h"
#include "window/ReportPanel.h"
#include "window/ShortcutSheet.h"
#include "window/SplitBar.h"
#include "window/StatusLine.h"
#include "window/WrappingRows.h"

#include <juce_gui_extra/juce_gui_extra.h>

//==============================================================================
/** The editor window's content: the buttons, the module's settings, the step grid, the
    strip of what the engine plays, the library of examples and a line of messages, over
    one document.

    Audition plays through an audio output, or to the MIDI output alone where no audio
    output opens; with neither, the window says why. Recent
    files are kept in the user's settings file (or the one given).

    The buttons and settings wrap onto more rows in a narrow window, so none is ever
    hidden; the grid scrolls when its rows need more room than it has, and a bar between
    it and the library shares the room between them.
*/
class EditorComponent final : public juce::Component, private juce::ChangeListener, private juce::Timer
{
public:
    /** With openAudio false (screenshots, tests, benchmarks) no device is tried; without a
        settings file the user's own is used. */
    explicit EditorComponent (bool openAudio, const juce::File& settingsFile = {});
    ~EditorComponent() override;

    PatternDocument& getDocument() noexcept { return document; }
    StepGrid& getGrid() noexcept { return grid; }

    /** Opens a file, showing its warnings, or shows why not and keeps what was open. */
    bool openFile (const juce::File& file);

    /** Starts a new document of the kind the file's extension names, which Save writes
        to that file (one not made yet); false, with why shown, for another extension. */
    bool startNewFile (const juce::File& file);

    enum class UnsavedAnswer
    {
        save,
        discard,
        cancel
    };

    /** Asks before anything unsaved is lost, then runs next: after a save (going on only
        if the document was saved, where to asked for an untitled one) or a discard, and
        not on a cancel. */
    void whenChangesAreSafe (std::function<void()> next);

    /** Asks what becomes of unsaved changes and answers through the callback: a question
        window unless replaced (the tests answer themselves). */
    std::function<void (std::function<void (UnsavedAnswer)>)> askAboutUnsavedChanges;

    /** Asks where to save and answers with the file, or none when the person cancelled:
        a file chooser unless replaced. */
    std::function<void (std::function<void (const juce::File&)>)> askWhereToSave;

    enum class RestoreAnswer
    {
        restore,
        discard,
        later // the copy stays, to be offered at the next start
    };

    /** Asks whether to restore the work described: a question window unless replaced
        (Escape answers later). */
    std::function<void (const juce::String& work, std::function<void (RestoreAnswer)>)> askToRestore;

    /** Keeps a recovery copy of unsaved work in the folder from now on, and offers, one
        by one, the work that editors which ended without closing left there. */
    void keepRecoveryCopies (const juce::File& folder);
    RecoveryStore* getRecovery() noexcept { return recovery.get(); }

    /** Imports a MIDI clip as a new, unsaved pattern, as kandrel import does, and shows
        its report; or shows why not and keeps what was open. */
    bool importClip (const juce::File& clip);

    /** Writes the pattern as notation text, to a ".txt" file when the name has no extension. */
    bool exportNotation (const juce::File& target);

    /** Saves to the file, then runs afterSaving if it was saved; a name of the other kind's
        extension switches the kind first, as the kind box does (asking before anything is
        dropped). */
    void saveAsFile (const juce::File& target, std::function<void()> afterSaving = {});

    /** Asks whether an edit may drop what it lists (the pattern document's askBeforeLoss)
        and answers through the callback: an alert window unless replaced (the tests answer
        themselves). */
    std::function<void (const juce::String& edit, const juce::StringArray& losses, std::function<void (bool proceed)>)> askToDropData;

    /** Starts a new, unsaved pattern of a kind, as the New menu does (without asking). */
    void startNewPattern (ModulePattern::Kind kind);

    /** Opens a copy of an example: the example stays as it is, saving asks for a place. */
    bool openExampleCopy (const juce::File& example);

    /** The files opened or saved lately, most recent first, those still there only. */
    juce::Array<juce::File> getRecentFiles() const;

    /** Opens or closes the virtual MIDI output that audition notes also go to; false, with
        the reason shown, where none can be opened. */
    bool setMidiOutputOn (bool on);
    bool isMidiOutputOn() const noexcept { return midiOutput != nullptr; }

    /** Opens the port the MIDI output sends to: the system's virtual port unless replaced
        (the tests give one that records). */
    std::function<std::unique_ptr<AuditionMidiOutput> (juce::String& whyNot)> openMidiPort;

    /** The whole message the status line shows. */
    juce::String getMessage() const { return status.getMessage(); }

    /** Shows a long text whole in the panel over the window's lower part. */
    void showReport (const juce::String& title, const juce::String& text);

    /** The name the title shows: the file's, or what an unsaved pattern is a copy of. */
    juce::String getTitle() const;

    /** Scrolls the grid so that a rhythm's row is in view. */
    void scrollToRhythm (int rhythm);

    /** Shows or hides the sheet of every key and mouse gesture. */
    void toggleShortcutSheet();

    /** Brings everything shown up to date with the document (called on every change). */
    void refresh();

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The default fits a 1,366 x 768 screen with a title bar and a panel; the least size
        still shows every command and a few rows over a row of the library. */
    static constexpr int defaultWidth = 1280, defaultHeight = 680;
    static constexpr int minWidth = 720, minHeight = 560;

    std::function<void (const juce::String&)> onTitleChange;

private:
    // Tests that drive and read the window's parts.
    friend struct EditorComponentTestAccess;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    void showMessage (const juce::String& text);
    void report (const juce::Result& result);
    void forgetRefusal();
    void followRestoreMessage();
    void setUpToolbar();
    void setUpSettings();
    void togglePlay();
    void save (std::function<void()> afterSaving = {});
    void saveAs (std::function<void()> afterSaving = {});
    void finishSave (const juce::Result& saved, const std::function<void()>& afterSaving);
    void offerRecovery (std::vector<RecoveryStore::Copy> copies);
    /** Whether the offered work is now the document. */
    bool finishOffer (const RecoveryStore::Copy& copy, RestoreAnswer answer, const juce::String& name);
    void openWithChooser();
    void showNewMenu();
    void showRecentMenu();
    void showLibraryMenu();
    void chooseClipToImport();
    void chooseExportFile();
    void remember (const juce::File& file);
    void layOutContent();
    static juce::File findExamplesFolder();

    PatternDocument document;
    AuditionEngine engine;
    std::unique_ptr<AuditionPlayer> player;
    std::unique_ptr<AuditionMidiOutput> midiOutput;
    std::unique_ptr<AuditionMidiPlayer> midiPlayer; // plays to midiOutput alone, without an audio device
    juce::String auditionNote;
    bool auditioning = false;
    bool messageIsRefusal = false;
    juce::String playTooltip; // while Play can play; greyed, it says why not
    juce::String unsavedTitle; // what an unsaved pattern came from: "copy of example.kandrelk"
    juce::String restoredMessage, restoreUndoneMessage; // while the message is about a restore, to follow its undo
    ModuleInspection inspection;

    juce::LookAndFeel_V4 lookAndFeel;
    StepGrid grid { document };
    juce::Viewport gridView;
    CycleStrip strip;
    SplitBar split;
    LibraryPanel library;
    ClipPanel clipPanel;
    int laidOutRows = -1;
    juce::Rectangle<int> contentArea; // the grid's, the strip's and the library's
    int chosenLibraryHeight = -1, libraryHeightAtDrag = 0; // -1 until the split bar is dragged
    StatusLine status;
    ReportPanel reportPanel;
    ShortcutSheet shortcutSheet;
    juce::Label emptyHint;
    juce::Label kindLabel, nameLabel, offsetLabel, pitchLabel, velocityLabel, tempoLabel;
    WrappingRows toolbar, settingsRows;

    juce::TextButton newButton { "New" }, openButton { "Open" }, recentButton { "Recent" }, libraryButton { "Library" },
        importButton { "Import clip" }, exportButton { "Export text" }, saveButton { "Save" }, saveAsButton { "Save as" },
        undoButton { "Undo" }, redoButton { "Redo" }, addButton { "Add rhythm" }, playButton { "Play" }, keysButton { "?" };
    juce::ToggleButton midiOutButton { "MIDI out" };
    MenuComboBox kindBox;
    juce::Label nameField;
    juce::Slider offsetSlider, pitchSlider, velocitySlider, tempoSlider;

    std::unique_ptr<juce::FileChooser> chooser;
    juce::RecentlyOpenedFilesList recentFiles;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<RecoveryStore> recovery;
    juce::TooltipWindow tooltips { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorComponent)
};
