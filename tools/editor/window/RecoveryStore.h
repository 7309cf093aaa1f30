#pragma once

#include "patterneditor/PatternDocument.h"
#include "window/FileLock.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

//==============================================================================
/** Keeps a copy of a document's unsaved work, so that a crash, a kill or a logout loses
    nothing: a moment after the last edit (never on every step of a drag) the pattern is
    written as a module file, atomically, into a folder of this window's own under the
    recovery folder, with the file it came from. A save, or an undo back to what was
    saved, removes the copy, and so does removeCopy() on a clean quit; a store destroyed
    without it leaves the copy for the next start.

    Each window's folder is locked while the window lives, so several windows and programs
    never write into one another's, and only copies whose editor is gone are offered. All
    of it runs on the message thread.
*/
class RecoveryStore final : private juce::ChangeListener, private juce::Timer
{
public:
    /** Work an editor that is gone left behind. While this is held no other editor offers
        it. */
    struct Copy
    {
        juce::File folder, module, original; // original: none for an untitled document
        juce::Time written;
        std::shared_ptr<FileLock> claim;
    };

    static constexpr int defaultDelayMs = 1500;

    /** The recovery folder in the user's data folder (beside the user's module folder). */
    static juce::File defaultFolder();

    RecoveryStore (PatternDocument& document, const juce::File& folder, int delayMs = defaultDelayMs);
    ~RecoveryStore() override;

    /** Writes the waiting copy now (the end of the delay, or a quit that cannot wait). */
    juce::Result flush();

    /** Writes the copy now if the document has unsaved changes. */
    juce::Result writeNow();

    /** Removes this window's copy and anything waiting to be written. */
    void removeCopy();

    /** This window's copy, or none while there is none. */
    juce::File getCopy() const;

    /** The copies left by editors that are gone, newest first, each claimed for this one. */
    std::vector<Copy> claimOrphans() const;

    /** Puts a copy's work into the document as one undoable edit over the file it came from
        (or over a new document that saves to that file, where it cannot be opened), so it
        is unsaved and Save writes that file. The copy stays until discard(). */
    static juce::Result restore (const Copy& copy, PatternDocument& document);

    /** The name of restore()'s edit, as the undo history holds it. */
    static constexpr const char* restoreEditName = "Restore unsaved work";

    /** Removes a copy for good. */
    static void discard (const Copy& copy);

    /** Told why a copy written after the delay could not be. */
    std::function<void (const juce::String&)> onFailure;

private:
    // Tests that check whether an edit waits for its copy.
    friend struct RecoveryStoreTestAccess;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    bool makeOwnFolder();

    PatternDocument& document;
    const juce::File root;
    const int delayMs;
    const juce::String id = juce::Uuid().toString();
    juce::File ownFolder;
    std::unique_ptr<FileLock> lock;
    bool waiting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecoveryStore)
};
