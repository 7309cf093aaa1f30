#include "patterneditor/CycleStrip.h"

#include "authoring/PictureColours.h"
#include "engine/MidiVoice.h"
#include "patterneditor/StepInterval.h"

#include <cmath>

namespace
{
constexpr float noteGap = 1.0f; // between a note's end and a note that starts there
constexpr float onsetWidth = 1.5f;
constexpr float minNumberWidth = 20.0f, minNumberHeight = 12.0f; // room for a velocity's digits
constexpr float minArrowWidth = 12.0f;
constexpr float minLabelSpacing = 22.0f; // between two bar numbers
constexpr float minBeatSpacing = 10.0f; // between two quarter lines

float shareOf (juce::uint8 velocity)
{
    return (float) velocity / 127.0f;
}
} // namespace

CycleStrip::CycleStrip()
{
    setPlayedVelocity (std::nullopt);
}

void CycleStrip::setPlayedVelocity (std::optional<int> velocity)
{
    playedVelocity = velocity.has_value() ? std::optional<int> (juce::jlimit (1, 127, *velocity)) : std::nullopt;
    setTooltip ("Each note's height and number give its velocity as a key at velocity " + juce::String (playedVelocity.value_or (127)) + " plays it");
    repaint();
}

juce::uint8 CycleStrip::getShownVelocity (size_t note) const
{
    if (note >= shown.notes.size())
        return 0;

    const auto own = shown.notes[note].velocity;
    return playedVelocity.has_value() ? MidiVoice::scaledVelocity (own, (juce::uint8) *playedVelocity) : own;
}

void CycleStrip::setInspection (const ModuleInspection& inspection)
{
    shown = inspection;
    laneOfRhythm.assign ((size_t) EngineConstants::numRhythms, -1);

    for (size_t lane = 0; lane < shown.rhythms.size(); ++lane)
        if (const auto r = shown.rhythms[lane].index; r >= 0 && r < (int) laneOfRhythm.size())
            laneOfRhythm[(size_t) r] = (int) lane;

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

bool CycleStrip::hasCycle() const
{
    return std::isfinite (shown.cycleBars) && shown.cycleBars > 0.0f;
}

juce::Rectangle<float> CycleStrip::getCycleArea() const
{
    return getLocalBounds().reduced (4).toFloat();
}

float CycleStrip::xOfBars (float bars) const
{
    const auto area = getCycleArea();
    return hasCycle() ? area.getX() + area.getWidth() * bars / shown.cycleBars : area.getX();
}

juce::Rectangle<float> CycleStrip::getLane (int rhythm) const
{
    if (rhythm < 0 || rhythm >= (int) laneOfRhythm.size() || laneOfRhythm[(size_t) rhythm] < 0)
        return {};

    const auto lanes = getCycleArea().withTrimmedTop ((float) rulerHeight);
    const auto count = juce::jmax (1, (int) shown.rhythms.size());
    const auto h = juce::jmin ((float) laneHeight, lanes.getHeight() / (float) count);
    return { lanes.getX(), lanes.getY() + (float) laneOfRhythm[(size_t) rhythm] * h, lanes.getWidth(), h };
}

juce::Rectangle<int> CycleStrip::getPlayheadArea (double bars) const
{
    if (bars < 0.0 || ! hasCycle())
        return {};

    const auto area = getCycleArea();
    const auto x = xOfBars ((float) std::fmod (bars, (double) shown.cycleBars));
    return juce::Rectangle<float> (x - 2.0f, area.getY(), 4.0f, area.getHeight()).getSmallestIntegerContainer();
}

std::vector<juce::Rectangle<float>> CycleStrip::getNoteAreas (size_t index) const
{
    if (index >= shown.notes.size() || ! hasCycle())
        return {};

    const auto& note = shown.notes[index];
    const auto lane = getLane (note.rhythm);

    if (lane.isEmpty())
        return {};

    // Bottom-aligned, as tall as loud: a velocity reads as the height of the note.
    const auto height = juce::jmax (2.0f, (lane.getHeight() - 3.0f) * shareOf (getShownVelocity (index)));
    const auto body = [&] (float from, float to)
    {
        const auto x = xOfBars (from);
        const auto width = juce::jmax (onsetWidth, xOfBars (to) - x - noteGap);
        return juce::Rectangle<float> (x, lane.getBottom() - 1.0f - height, width, height);
    };

    const auto cycle = shown.cycleBars;
    std::vector<juce::Rectangle<float>> areas { body (note.startInBars, juce::jmin (note.endInBars, cycle)) };

    if (note.endInBars > cycle)
        areas.push_back (body (0.0f, juce::jmin (note.endInBars - cycle, note.startInBars)));

    return areas;
}

//==============================================================================
void CycleStrip::paint (juce::Graphics& g)
{
    g.fillAll (PictureColours::background.darker (0.03f));
    const auto area = getCycleArea();

    if (! hasCycle())
    {
        g.setColour (PictureColours::barLine);
        g.setFont (juce::Font (12.0f));
        g.drawText ("the cycle has no length: the module sends no notes", area, juce::Justification::centred);
        return;
    }

    paintRuler (g, area);

    for (size_t i = 0; i < shown.notes.size(); ++i)
        paintNote (g, shown.notes[i], i);

    if (const auto line = getPlayheadArea (playhead); ! line.isEmpty())
    {
        g.setColour (PictureColours::barLine);
        g.fillRect (line.toFloat().getCentreX() - 1.0f, area.getY(), 2.0f, area.getHeight());
    }
}

void CycleStrip::paintRuler (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto cycle = shown.cycleBars;
    const auto barWidth = area.getWidth() / cycle;
    const auto lanes = area.withTrimmedTop ((float) rulerHeight);

    // Every second lane a shade darker, so that a note reads as its rhythm's.
    for (size_t lane = 1; lane < shown.rhythms.size(); lane += 2)
    {
        g.setColour (PictureColours::beatLine.withAlpha (0.18f));
        g.fillRect (getLane (shown.rhythms[lane].index));
    }

    // The silent bars before the first rhythm (a grid module's offset is its cycle).
    if (shown.barOffset > 0.0f && shown.kind == ModuleInspection::Kind::detailed)
    {
        const auto offset = area.withRight (xOfBars (juce::jmin (shown.barOffset, cycle))).withTrimmedTop ((float) rulerHeight);
        g.setColour (PictureColours::beatLine.withAlpha (0.35f));
        g.fillRect (offset);
        g.setColour (PictureColours::barLine.withAlpha (0.6f));
        g.setFont (juce::Font (11.0f));

        if (offset.getWidth() >= 40.0f)
            g.drawText ("offset", offset.reduced (3.0f, 0.0f), juce::Justification::centredLeft, false);
    }

    if (barWidth / 4.0f >= minBeatSpacing)
    {
        g.setColour (PictureColours::beatLine.withAlpha (0.5f));

        for (int quarter = 1; (float) quarter < cycle * 4.0f; ++quarter)
            if (quarter % 4 != 0)
                g.fillRect (xOfBars ((float) quarter / 4.0f) - 0.5f, lanes.getY(), 1.0f, lanes.getHeight());
    }

    // Bar numbers from 1, every bar or every second, fourth... bar where bars are narrow.
    auto every = 1;

    while (barWidth * (float) every < minLabelSpacing && every < (1 << 20))
        every *= 2;

    g.setFont (juce::Font (11.0f));

    for (int bar = 0; (float) bar <= cycle; ++bar)
    {
        const auto x = xOfBars ((float) bar);
        const auto labelled = bar % every == 0;
        g.setColour (labelled ? PictureColours::barLine.withAlpha (0.45f) : PictureColours::beatLine);
        g.fillRect (x - 0.5f, labelled ? area.getY() : lanes.getY(), 1.0f, labelled ? area.getHeight() : lanes.getHeight());

        if (labelled && (float) bar < cycle)
        {
            g.setColour (PictureColours::barLine);
            g.drawText (juce::String (bar + 1), juce::Rectangle<float> (x + 2.0f, area.getY(), minLabelSpacing * (float) every, (float) rulerHeight), juce::Justification::centredLeft, false);
        }
    }
}

void CycleStrip::paintNote (juce::Graphics& g, const ModuleInspection::Note& note, size_t index) const
{
    const auto share = shareOf (getShownVelocity (index));
    const auto areas = getNoteAreas (index);

    for (size_t part = 0; part < areas.size(); ++part)
    {
        const auto& body = areas[part];
        g.setColour (PictureColours::output.withAlpha (0.3f + 0.5f * share));
        g.fillRect (body);

        // The note-on as a line of its own, also for a note that lasts no time at all.
        if (part == 0)
        {
            g.setColour (PictureColours::barLine);
            g.fillRect (body.withWidth (onsetWidth));
        }

        // A held note ends with an arrow, as the grid marks it.
        if (note.held && part + 1 == areas.size() && body.getWidth() >= minArrowWidth)
        {
            juce::Path arrow;
            const auto y = body.getCentreY();
            const auto x = body.getRight() - 2.0f;
            const auto size = juce::jlimit (2.0f, 4.0f, body.getHeight() / 2.0f);
            arrow.addTriangle (x - 2.0f * size, y - size, x - 2.0f * size, y + size, x, y);
            g.setColour (PictureColours::barLine.withAlpha (0.8f));
            g.fillPath (arrow);
        }
    }

    // The velocity byte and the interval on the note where they fit, above it in its lane.
    const auto lane = getLane (note.rhythm);

    if (areas.empty() || lane.getHeight() < minNumberHeight)
        return;

    auto text = juce::String (getShownVelocity (index));

    if (note.interval != 0)
        text << " " << StepInterval::signedText ((float) note.interval); // as the grid writes it

    const auto font = juce::Font (juce::jmin (10.5f, lane.getHeight() * 0.5f));
    const auto& body = areas.front();

    if (body.getWidth() >= juce::jmax (minNumberWidth, (float) font.getStringWidth (text) + 4.0f))
    {
        g.setFont (font);
        g.setColour (PictureColours::barLine);
        g.drawText (text, juce::Rectangle<float> (body.getX() + 3.0f, lane.getY(), body.getWidth() - 3.0f, font.getHeight()), juce::Justification::centredLeft, false);
    }
}
