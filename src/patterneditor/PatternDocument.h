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
    /** A new, unsaved pattern: one rhythm of 16 steps over a bar. */
    void newPattern (Kind kind);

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

    /** Takes a pattern made elsewhere (an import), as a new, unsaved document. */
    void adopt (const ModulePattern& pattern);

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

    /** Changes the kind; refused while the pattern holds what the new kind cannot. Kept
        keys are dropped, since the other kind may read them. */
    juce::Result setKind (Kind kind);

    /** Adds a rhythm of 16 steps (a grid layer of the first's steps) at the first free index. */
    juce::Result addRhythm();
    juce::Result removeRhythm (int rhythm);

    /** Replaces a rhythm with another of the same index (a paste or a row tool). */
    juce::Result replaceRhythm (int rhythm, const std::function<juce::Result (Rhythm&)>& change, const juce::String& name);

    /** Copies a rhythm to the first free index after it. */
    juce::Result duplicateRhythm (int rhythm);

private:
    void reset (const ModulePattern& next, std::vector<ModuleFile::Entry> kept, const juce::File& source);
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
    bool inGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternDocument)
};
