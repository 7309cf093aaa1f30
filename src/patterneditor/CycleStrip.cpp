#include "patterneditor/CycleStrip.h"

#include "authoring/PictureColours.h"

#include <cmath>

void CycleStrip::setInspection (const ModuleInspection& inspection)
{
    shown = inspection;
    repaint();
}

void CycleStrip::setPlayhead (double bars)
{
    if (bars == playhead)
        return;

    // Only the line moves: its old place and its new one are repainted, not the notes.
    repaint (getPlayheadArea (playhead));
    playhead = bars;
    repaint (getPlayheadArea (playhead));
}

juce::Rectangle<int> CycleStrip::getPlayheadArea (double bars) const
{
    const auto area = getLocalBounds().reduced (4).toFloat();
    const auto cycle = shown.cycleBars;

    if (bars < 0.0 || ! (std::isfinite (cycle) && cycle > 0.0f))
        return {};

    const auto x = area.getX() + area.getWidth() * (float) std::fmod (bars, (double) cycle) / cycle;
    return juce::Rectangle<float> (x - 2.0f, area.getY(), 4.0f, area.getHeight()).getSmallestIntegerContainer();
}

void CycleStrip::paint (juce::Graphics& g)
{
    g.fillAll (PictureColours::background.darker (0.03f));
    const auto area = getLocalBounds().reduced (4).toFloat();
    const auto cycle = shown.cycleBars;

    g.setColour (PictureColours::barLine);
    g.setFont (juce::Font (12.0f));

    if (! (std::isfinite (cycle) && cycle > 0.0f))
    {
        g.drawText ("the cycle has no length: the module sends no notes", area, juce::Justification::centred);
        return;
    }

    const auto xOf = [&] (float bar)
    { return area.getX() + area.getWidth() * bar / cycle; };

    g.setColour (PictureColours::beatLine);
    for (int bar = 0; (float) bar <= cycle; ++bar)
        g.fillRect (xOf ((float) bar) - 0.5f, area.getY(), 1.0f, area.getHeight());

    const auto lanes = juce::jmax (1, (int) shown.rhythms.size());
    const auto rowHeight = juce::jmin ((float) laneHeight, area.getHeight() / (float) lanes);

    shown.forEachPlayedBeat ([&] (const ModuleInspection::Rhythm& rhythm, const ModuleInspection::PlayedBeat&, const CompiledPattern::PlayedBeat& played)
                             {
        const auto lane = (size_t) (&rhythm - shown.rhythms.data()); // each rhythm has its own lane, in order
        const auto y = area.getY() + (float) lane * rowHeight;
        const auto x = xOf (played.startInBars);
        const auto end = played.sustain ? x + 4.0f : xOf (juce::jmin (played.noteOffBars, cycle));
        g.setColour (PictureColours::input.withAlpha (0.5f));
        g.fillRect (x, y + rowHeight * 0.6f, juce::jmax (1.0f, end - x), juce::jmax (1.0f, rowHeight * 0.25f));
        g.setColour (PictureColours::output.withAlpha (0.25f + 0.75f * (float) played.velocity / 127.0f));
        g.fillRect (x, y + 1.0f, 3.0f, juce::jmax (1.0f, rowHeight * 0.55f)); });

    if (const auto line = getPlayheadArea (playhead); ! line.isEmpty())
    {
        g.setColour (PictureColours::barLine);
        g.fillRect (line.toFloat().getCentreX() - 1.0f, area.getY(), 2.0f, area.getHeight());
    }
}
