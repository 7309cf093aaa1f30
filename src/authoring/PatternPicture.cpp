#include "authoring/PatternPicture.h"

#include "authoring/PictureColours.h"

#include "engine/EngineConstants.h"

#include <cmath>

namespace
{
// Notes in the colour of the piano roll's output, lengths in that of its input.
const auto noteColour = PictureColours::output;
const auto lengthColour = PictureColours::input;

constexpr int labelWidth = 190;
constexpr int margin = 16;
constexpr int titleHeight = 40;
constexpr int rowHeight = 44;
constexpr int footerHeight = 24;

bool usable (float value)
{
    return std::isfinite (value) && value > 0.0f;
}

/** Where a beat starts: the compiled pattern's own figure for a beat that plays, its
    step's place for one that is off. */
float startOf (const ModuleInspection& module, const ModuleInspection::Rhythm& rhythm, const ModuleInspection::PlayedBeat& beat)
{
    if (beat.compiled >= 0)
        return module.played[(size_t) beat.compiled].startInBars;

    return rhythm.start + (float) (beat.number - 1) * rhythm.bars / rhythm.beats;
}

/** Where a beat's note ends, as the engine times its note-off. */
float endOf (const ModuleInspection& module, const ModuleInspection::Rhythm& rhythm, const ModuleInspection::PlayedBeat& beat)
{
    return beat.compiled >= 0 ? module.played[(size_t) beat.compiled].noteOffBars : startOf (module, rhythm, beat);
}

/** The beat's interval as inspect prints it; nothing for a beat that is off or plays the
    struck note itself. */
juce::String intervalOf (const ModuleInspection& module, const ModuleInspection::PlayedBeat& beat)
{
    return beat.compiled >= 0 ? ModuleInspection::formatInterval (ModuleInspection::intervalOf (module.played[(size_t) beat.compiled]))
                              : juce::String();
}

/** The bars shown: the cycle, or where the notes end when the cycle has no usable length. */
float shownBars (const ModuleInspection& module)
{
    if (usable (module.cycleBars))
        return module.cycleBars;

    auto end = 1.0f;

    for (const auto& rhythm : module.rhythms)
        for (const auto& beat : rhythm.playedBeats)
            if (std::isfinite (endOf (module, rhythm, beat)))
                end = juce::jmax (end, startOf (module, rhythm, beat) + 1.0f);

    return end;
}
} // namespace

juce::Image PatternPicture::draw (const ModuleInspection& module)
{
    const auto bars = shownBars (module);
    const auto pixelsPerBar = juce::jlimit (60.0f, 320.0f, 1600.0f / bars);
    const auto plotWidth = juce::roundToInt (bars * pixelsPerBar);
    const auto rows = juce::jmax (1, (int) module.rhythms.size());
    const auto width = labelWidth + plotWidth + 2 * margin;
    const auto height = titleHeight + rows * rowHeight + footerHeight + margin;

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (PictureColours::background);

    const auto left = (float) (margin + labelWidth);
    const auto xOf = [&] (float bar)
    { return left + bar * pixelsPerBar; };
    const auto top = titleHeight;
    const auto bottom = top + rows * rowHeight;

    g.setColour (PictureColours::barLine);
    g.setFont (15.0f);
    g.drawText (module.file.getFileName() + ": " + ModuleInspection::describeKind (module.kind) + ", cycle of "
                    + ModuleInspection::format (module.cycleBars) + (module.cycleBars == 1.0f ? " bar" : " bars"),
                margin,
                8,
                width - 2 * margin,
                22,
                juce::Justification::centredLeft);

    for (size_t row = 0; row < module.rhythms.size(); ++row)
    {
        const auto& rhythm = module.rhythms[row];
        const auto y = (float) (top + (int) row * rowHeight);
        const auto step = rhythm.bars / rhythm.beats;

        g.setColour (juce::Colours::white);
        g.fillRect (juce::Rectangle<float> (left, y + 2.0f, (float) plotWidth, (float) rowHeight - 4.0f));

        g.setColour (PictureColours::barLine);
        g.setFont (13.0f);
        g.drawText ((rhythm.grid ? "layer " : "rhythm ") + juce::String (rhythm.index) + ": "
                        + ModuleInspection::format (rhythm.beats) + " steps, " + ModuleInspection::format (rhythm.bars)
                        + (rhythm.bars == 1.0f ? " bar" : " bars"),
                    margin,
                    (int) y,
                    labelWidth - 8,
                    rowHeight,
                    juce::Justification::centredLeft);

        if (! usable (step))
            continue;

        const auto cellTop = y + 5.0f, cellHeight = (float) rowHeight - 20.0f;

        // The steps past the played selection, hollow: they belong to the rhythm but never sound.
        for (auto k = (int) rhythm.playedBeats.size() + 1; k <= juce::jmin (EngineConstants::numBeats, (int) rhythm.beats); ++k)
        {
            const auto x = xOf (rhythm.start + (float) (k - 1) * step);
            g.setColour (PictureColours::beatLine);
            g.drawRect (juce::Rectangle<float> (x + 1.0f, cellTop, step * pixelsPerBar - 2.0f, cellHeight), 1.0f);
        }

        // The played part of the rhythm, as a line under its cells.
        g.setColour (PictureColours::barLine.withAlpha (0.5f));
        g.fillRect (juce::Rectangle<float> (xOf (rhythm.start), y + (float) rowHeight - 5.0f, rhythm.length * pixelsPerBar, 2.0f));

        for (const auto& beat : rhythm.playedBeats)
        {
            const juce::Rectangle<float> cell (xOf (startOf (module, rhythm, beat)) + 1.0f, cellTop, juce::jmax (1.0f, step * pixelsPerBar - 2.0f), cellHeight);

            if (! beat.on)
            {
                g.setColour (PictureColours::beatLine);
                g.drawRect (cell, 1.0f);
                continue;
            }

            const auto level = juce::jlimit (0.0f, 1.0f, beat.velocity);
            const auto fill = noteColour.interpolatedWith (juce::Colours::white, 0.85f * (1.0f - level));
            g.setColour (fill);
            g.fillRect (cell);
            g.setColour (noteColour.darker (0.4f));
            g.drawRect (cell, 1.0f);

            // A beat that moves the played note says by how much.
            if (const auto interval = intervalOf (module, beat); interval.isNotEmpty())
            {
                g.setColour (fill.contrasting());
                g.setFont (11.0f);
                g.drawText (interval, cell, juce::Justification::centred, false);
            }

            // How long the note sounds, which may run past its own step.
            const auto lengthEnd = beat.sustain ? cell.getRight() : xOf (endOf (module, rhythm, beat));
            g.setColour (lengthColour);
            g.fillRect (juce::Rectangle<float> (cell.getX(), cell.getBottom() + 2.0f, juce::jmax (1.0f, lengthEnd - cell.getX()), 4.0f));

            // Held until the voice's next note: an arrow off the cell's end.
            if (beat.sustain)
            {
                juce::Path arrow;
                const auto x = cell.getRight(), mid = cell.getBottom() + 4.0f;
                arrow.addTriangle (x, mid - 5.0f, x, mid + 5.0f, x + 7.0f, mid);
                g.fillPath (arrow);
            }
        }
    }

    // Steps and bars over every row, bar numbers along the bottom.
    g.setFont (11.0f);

    for (int bar = 0; (float) bar <= bars + 1.0e-4f; ++bar)
    {
        const auto x = xOf ((float) bar);
        g.setColour (PictureColours::barLine.withAlpha (0.8f));
        g.drawVerticalLine (juce::roundToInt (x), (float) top, (float) bottom);

        if ((float) bar < bars)
            g.drawText (juce::String (bar + 1), juce::roundToInt (x) + 3, bottom + 4, 40, 14, juce::Justification::centredLeft);
    }

    return image;
}
