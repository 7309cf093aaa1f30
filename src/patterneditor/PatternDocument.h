#pragma once

#include "notation/ModulePattern.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

//==============================================================================
/** The module file open in an editor window: its pattern, the keys of the file that the
    engine never reads (kept, and written back as they were), the file and its undo history.

    Every change goes through an edit below. Each builds the changed pattern, holds it to
    every rule of its kind (ModulePattern::check, whose messages the notation gives too)
    and only then performs it as one undoable PatternEdit; a refused edit changes nothing
    and says why. Listeners hear of every change, undo and redo included.
*/
class PatternDocument final : public juce::ChangeBroadcaster
{
public:
    using Kind = ModulePattern::Kind;
    using Rhythm = ModulePattern::Rhythm;

    PatternDocument();

    //==============================================================================
    /** A new, unsaved pattern: one rhythm of 16 steps over a bar; save() writes it to the
        file given, if one is (a file not made yet), and otherwise asks for one. */
    void newPattern (Kind kind, const juce::File& target = {});

    /** Opens a module file as the tools do, refusing it with the tool's reason; on failure
        the document keeps what it had. Warnings say what the pattern changed on reading. */
    juce::Result open (const juce::File& file, juce::StringArray& warnings);

    /** Opens what the plug-in read from a module (a module file's, or the tree a module
        slot holds), as open() does a file's, with the file it came from (none for a slot's);
        fails with the reason alone. */
    juce::Result openReading (const ModuleSettingsReader::Reading& pluginReading,
                              const juce::String& description,
                              const juce::File& source,
                              juce::StringArray& warnings);

    /** Takes a pattern made elsewhere (a copy of an example), as a new, untitled document
        that holds nothing unsaved until it is edited. */
    void adopt (const ModulePattern& pattern);

    /** Takes work that exists nowhere else (an imported clip) as a new, untitled document
        whose every state counts as unsaved until it is saved, so that nothing replaces it
        without asking. */
    void adoptUnsaved (const ModulePattern& pattern);

    juce::Result save();
    juce::Result saveAs (const juce::File& file);

    const ModulePattern& getPattern() const noexcept { return pattern; }
    const juce::File& getFile() const noexcept { return file; }
    bool hasUnsavedChanges() const;
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    /** The settings a saved file holds: the pattern's, then the kept keys. */
    std::vector<ModuleFile::Entry> toEntries() const;

    /** The module file's text, as save writes it. */
    juce::String toDocumentText() const;

    /** What the plug-in reads from the file save writes, read by the plug-in's own code
        from the whole file's text. */
    ModuleSettingsReader::Reading readAsPlugin() const;

    /** The same reading, kept up to date edit by edit: an edit of one rhythm re-reads
        that rhythm alone, through the same text and reader, so that an edit of a large
        module costs a small share of reading the whole file. */
    const ModuleSettingsReader::Reading& getPluginReading() const noexcept { return reading; }

    const Rhythm* findRhythm (int index) const;

    //==============================================================================
    /** Applies a change to a copy of the pattern and performs it if the result keeps
        every rule; fails with the rule's message otherwise. */
    juce::Result edit (const juce::String& name, const std::function<juce::Result (ModulePattern&)>& change);

    /** Edits between these two (a drag) undo as one; any other edit is an undo step of its own. */
    void beginGesture (const juce::String& name);
    void endGesture();

    juce::Result toggleStep (int rhythm, int beat);
    juce::Result setVelocity (int rhythm, int beat, float velocity);
    juce::Result setLength (int rhythm, int beat, float lengthInSteps);
    juce::Result setSustain (int rhythm, int beat, bool sustain);
    /** The interval a beat moves the played note by: semitones and octaves (a detailed
        pattern's; a grid step plays the note itself). */
    juce::Result setInterval (int rhythm, int beat, float semitone, float octave);
    juce::Result setStep (int rhythm, int beat, const ModulePattern::Step& step);
    juce::Result setRhythmOn (int rhythm, bool on);
    juce::Result setSteps (int rhythm, int steps);
    juce::Result setBars (int rhythm, float bars);
    juce::Result setSelection (int rhythm, float selection);
    juce::Result setBarOffset (float barOffset);
    juce::Result setDescription (const juce::String& description);

    /** Changes the kind, as one undo step; refused while the pattern holds more rhythms
        than the new kind has. What the new kind cannot hold (lossOfKindSwitch) is dropped,
        after askBeforeLoss agrees; kept keys are dropped too, since the other kind may read
        them. Then calls afterwards, if given, once the switch is made (not on a refusal or
        a no). */
    juce::Result setKind (Kind kind, std::function<void()> afterwards = {});

    /** What switching to the kind would drop, one line each; empty when nothing plays otherwise. */
    juce::StringArray lossOfKindSwitch (Kind kind) const;

    /** What lowering a rhythm's steps would drop: the notes on the steps past the new count,
        which setSteps clears once askBeforeLoss agrees (without one it keeps them, unplayed). */
    juce::StringArray lossOfSteps (int rhythm, int steps) const;

    /** Asked before an edit drops what it lists, with the edit's name; the edit is made only
        if the answer is yes. Without one, such edits are made at once (tests of the edits
        themselves). Not asked inside a gesture (a drag of the step count), which keeps the
        notes past the count as they are. */
    std::function<void (const juce::String& edit, const juce::StringArray& losses, std::function<void (bool proceed)> answer)> askBeforeLoss;

    /** Adds a rhythm of 16 steps (a grid layer of the first's steps) at the first free index. */
    juce::Result addRhythm();
    juce::Result removeRhythm (int rhythm);

    /** Replaces a rhythm with another of the same index (a paste or a row tool). */
    juce::Result replaceRhythm (int rhythm, const std::function<juce::Result (Rhythm&)>& change, const juce::String& name);

    /** Copies a rhythm to the first free index after it. */
    juce::Result duplicateRhythm (int rhythm);

private:
    void reset (const ModulePattern& next, std::vector<ModuleFile::Entry> kept, const juce::File& source);
    void perform (const ModulePattern& next);
    void setKeptEntries (std::vector<ModuleFile::Entry> kept);
    void askThen (const juce::String& edit, const juce::StringArray& losses, std::function<void()> then);
    static ModulePattern withKind (const ModulePattern& pattern, Kind kind);
    static ModulePattern withSteps (const ModulePattern& pattern, int rhythm, int steps, bool clearPast);
    void apply (const ModulePattern& next);
    void readWholePattern();
    void readRhythms (const std::vector<int>& indices);

    ModulePattern pattern;
    std::vector<ModuleFile::Entry> keptEntries;
    ModuleSettingsReader::Reading reading;
    juce::File file;
    juce::UndoManager undoManager;
    ModulePattern savedPattern;
    std::vector<ModuleFile::Entry> savedKeptEntries;
    bool neverSaved = false; // work adopted unsaved, saved nowhere yet
    bool inGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternDocument)
};
