#pragma once

#include "authoring/ModuleInspection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

//==============================================================================
/** The module's whole cycle as one held key sounds it, from the engine's compiled pattern
    (ModuleInspection::notes): a lane per switched-on rhythm, each note from its note-on to
    its end, a held one to the next note and one that rings past the cycle's end carried
    on from the cycle's start; bar numbers above, the bar offset shaded, and the playhead.

    A note's height and shade give its velocity, and where there is room its velocity byte
    and interval are written on it; every note starts with a line of its own and stops a
    pixel short of the next, so that touching notes stay apart. The velocity is the one the
    engine sends for the played key set (MidiVoice::scaledVelocity), or, with none set, the
    note's own byte, which a key at velocity 127 plays; the tooltip says which.
*/
class CycleStrip final : public juce::Component, public juce::SettableTooltipClient
{
public:
    CycleStrip();

    void setInspection (const ModuleInspection& inspection);

    /** The velocity of the key the notes are shown as played by (1 to 127), or none where
        no key is known (the notes' own bytes, as a key at velocity 127 plays them). */
    void setPlayedVelocity (std::optional<int> velocity);

    /** The velocity a note of the inspection is shown, and written, with. */
    juce::uint8 getShownVelocity (size_t note) const;

    /** The playhead in bars from the start of playing; a negative value hides it. */
    void setPlayhead (double bars);

    void paint (juce::Graphics& g) override;

    /** Where the playhead's line is drawn for a position in bars (empty for none). */
    juce::Rectangle<int> getPlayheadArea (double bars) const;

    /** The pieces a note of the inspection is drawn as: its body, and a second one from the
        cycle's start for a note that rings into the next cycle. */
    std::vector<juce::Rectangle<float>> getNoteAreas (size_t note) const;

    /** Where a position in bars of the cycle lies across the strip. */
    float xOfBars (float bars) const;

    static constexpr int laneHeight = 24; // at the most: lanes share the height
    static constexpr int rulerHeight = 13; // the bar numbers

private:
    juce::Rectangle<float> getCycleArea() const;
    juce::Rectangle<float> getLane (int rhythm) const;
    void paintRuler (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintNote (juce::Graphics& g, const ModuleInspection::Note& note, size_t index) const;
    bool hasCycle() const;

    ModuleInspection shown;
    std::vector<int> laneOfRhythm; // by rhythm index, -1 for one without a lane
    double playhead = -1.0;
    std::optional<int> playedVelocity;

    JUCE_LEAK_DETECTOR (CycleStrip)
};
