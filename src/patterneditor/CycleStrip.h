#pragma once

#include "authoring/ModuleInspection.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The module's whole cycle as the engine's compiled pattern lays it out (what kandrel
    inspect prints): a lane per switched-on rhythm, each played beat at its start in bars
    with its note up to its note-off, bar lines, and the playhead.
*/
class CycleStrip final : public juce::Component
{
public:
    void setInspection (const ModuleInspection& inspection);

    /** The playhead in bars from the start of playing; a negative value hides it. */
    void setPlayhead (double bars);

    void paint (juce::Graphics& g) override;

    /** Where the playhead's line is drawn for a position in bars (empty for none). */
    juce::Rectangle<int> getPlayheadArea (double bars) const;

    static constexpr int laneHeight = 24; // at the most: lanes share the height

private:
    ModuleInspection shown;
    double playhead = -1.0;
};
