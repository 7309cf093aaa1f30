#pragma once

#include "engine/CompiledPattern.h"
#include "modulefiles/ModuleSettingsReader.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstddef>

#include <optional>
#include <vector>

//==============================================================================
/** What the engine makes of one module file, worked out with the plug-in's own code.

    The file is read as the load button reads it, its settings are read with the plug-in's
    rules and loaded into a module of a fresh engine; the result is those settings, their
    cycle layout and the pattern compiled from them, the very object the module's blocks
    play. Warnings name what silently changes the result.
*/
class ModuleInspection final
{
public:
    struct PlayedBeat
    {
        int number = 0;
        bool on = false;
        float velocity = 0.0f, length = 0.0f;
        bool sustain = false;
        std::ptrdiff_t compiled = -1; // its entry in `played`, for a beat that is on
    };

    struct Rhythm
    {
        int index = 0;
        float beats = 0.0f, bars = 0.0f, selection = 0.0f, start = 0.0f, length = 0.0f;
        bool grid = false;
        std::vector<PlayedBeat> playedBeats; // the beats the engine steps over, on or off, in order
    };

    /** A note as one held key sounds it, from its note-on to its end (see
        CompiledPattern::soundingEndBars), in bars from the cycle's start. */
    struct Note
    {
        int rhythm = 0, beat = 0;
        float startInBars = 0.0f, endInBars = 0.0f; // the end past the cycle's for a note that rings into the next
        juce::uint8 velocity = 0; // the template velocity byte
        int interval = 0; // semitones from the played note
        bool held = false; // sustained: it ends where the voice's next note starts
    };

    enum class Kind
    {
        detailed,
        grid,
        ignored // a file type of another value: the plug-in leaves the module alone
    };

    /** Reads and analyses a file; on failure returns nothing and describes why. */
    static std::optional<ModuleInspection> inspect (const juce::File& file, juce::String& error);

    /** Analyses settings as read from a module file; the file only names it (its extension
        is compared with the kind the settings were read as). */
    static ModuleInspection analyse (const ModuleSettingsReader::Reading& reading, const juce::File& file);

    juce::File file;
    Kind kind = Kind::ignored;
    float fileType = 0.0f, barOffset = 0.0f, cycleBars = 0.0f;
    std::vector<Rhythm> rhythms; // the switched-on ones
    std::vector<CompiledPattern::PlayedBeat> played; // the compiled pattern's beats, in cycle order
    std::vector<Note> notes; // every note the cycle sounds, in the order it starts them
    juce::StringArray warnings;

    /** Calls fn (rhythm, beat, played) for every beat that sounds: each switched-on beat of
        each rhythm, in order, with its compiled entry, skipping entries the engine could not
        place (a start that is not a finite number). */
    template <typename Fn>
    void forEachPlayedBeat (Fn&& fn) const
    {
        for (const auto& rhythm : rhythms)
            for (const auto& beat : rhythm.playedBeats)
                if (beat.compiled >= 0)
                    if (const auto& entry = played[(size_t) beat.compiled]; std::isfinite (entry.startInBars))
                        fn (rhythm, beat, entry);
    }

    static juce::String describeKind (Kind);

    /** A float as a person reads it: up to six significant digits, "nan"/"inf" as such. */
    static juce::String format (float value);

    /** The semitones by which a played beat moves the note the player struck. */
    static int intervalOf (const CompiledPattern::PlayedBeat& beat);

    /** An interval as inspect shows it, "+4" or "-12", and nothing for the struck note itself. */
    static juce::String formatInterval (int semitones);
};
