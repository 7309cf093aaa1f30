#pragma once

#include "engine/EngineConstants.h"
#include "engine/ModuleSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

//==============================================================================
/** What a module plays, worked out once from its settings: the cycle length and every
    switched-on beat that the stepping reaches, with the numbers a block needs.

    Built on the loading thread whenever a module's settings change and never changed
    while the audio thread reads it. The beats are kept in order of their start in bars
    (pattern order among equal starts): a beat's sample position, start x cycle samples
    / cycle bars in float, never decreases along that order, so the beats of a window
    are found by search. Each beat also carries its place in pattern order (rhythm by
    rhythm, beat by beat), the order in which a block plays the beats it finds.
*/
class CompiledPattern final
{
public:
    struct PlayedBeat
    {
        float startInBars = 0.0f; // in the module's cycle
        float noteOffBars = 0.0f; // where its timed note-off falls, before wrapping
        float octaveInSemitones = 0.0f; // the octave setting x 12: with semitone, moves the played note
        float semitone = 0.0f;
        juce::uint8 velocity = 0; // the template velocity byte
        bool sustain = false; // the note-off is held for the voice's next note
        juce::uint8 rhythmIndex = 0;
        juce::uint8 beatNumber = 1;
        juce::uint16 order = 0; // place in pattern order
    };

    /** Lays the rhythms out in their cycle (see CycleLayout) and gathers their played beats. */
    void compile (const ModuleSettings& settings);

    /** The sample position of a beat's start in a cycle of the given lengths: the one
        formula every block uses, so that searching and testing agree. */
    static float positionOf (float startInBars, float cycleSamples, float cycleBars) noexcept
    {
        return startInBars * cycleSamples / cycleBars;
    }

    /** The template velocity byte of a beat's velocity setting: 0 to 1 onto 0 to 127. */
    static juce::uint8 velocityByte (float velocity) noexcept;

    /** True for a beat that a block can reach, one with a start within the cycle. */
    bool canSound (int index) const noexcept;

    /** Where a beat's note ends while the key that plays it stays down, in bars from the
        cycle's start: past cycleBars for a note that ends in a later cycle. A voice ends a
        held note with its next note (MidiController::queueNote), the next beat in start
        order that can sound, or the first of the next cycle after the last; a timed note
        where the cycle next reaches its note-off position wrapped into the cycle
        (TimedNoteOffQueue), so a note longer than the cycle loses its whole cycles. Read
        by the file tools, not by blocks. */
    float soundingEndBars (int index) const noexcept;

    /** The first beat, in start order, whose position is at least the given one. */
    int firstAtOrAfter (float position, float cycleSamples, float cycleBars) const noexcept;

    float cycleBars = 0.0f;

    /** Beats in start order; those with no start (not a number) last. */
    int numBeats = 0;

    /** The beats that can be heard at all: those with a start that is a number. */
    int numPlaceable = 0;

    std::array<PlayedBeat, (size_t) EngineConstants::maxPatternBeats> beats {};

    /** For each rhythm, how many of its beats the stepping reaches (switched on or not);
        0 for a rhythm that is off. Read by the file tools, not by blocks. */
    std::array<juce::uint8, (size_t) EngineConstants::numRhythms> steppedBeats {};
};
