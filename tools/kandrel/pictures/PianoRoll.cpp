#include "pictures/PianoRoll.h"

#include "authoring/PictureColours.h"

#include <map>

namespace
{
const auto background = PictureColours::background;
const auto barLine = PictureColours::barLine;
const auto beatLine = PictureColours::beatLine;
const auto inputColour = PictureColours::input;
const auto outputColour = PictureColours::output;

constexpr int margin = 36;
constexpr int laneHeight = 220;
constexpr int laneGap = 28;

void drawLane (juce::Graphics& g,
               const std::vector<PianoRoll::Note>& notes,
               juce::Rectangle<int> area,
               juce::Colour colour,
               const juce::String& title,
               const std::function<float (double)>& xOf)
{
    g.setColour (juce::Colours::white);
    g.fillRect (area);

    int low = 127, high = 0;

    for (const auto& note : notes)
    {
        low = juce::jmin (low, note.pitch);
        high = juce::jmax (high, note.pitch);
    }

    if (notes.empty())
        low = high = 60;

    low = juce::jmax (0, low - 2);
    high = juce::jmin (127, high + 2);
    const auto rowHeight = (float) area.getHeight() / (float) (high - low + 1);

    // Octave lines at every C.
    g.setFont (11.0f);

    for (int pitch = low; pitch <= high; ++pitch)
    {
        if (pitch % 12 != 0)
            continue;

        const auto y = (float) area.getBottom() - (float) (pitch - low + 1) * rowHeight;
        g.setColour (beatLine.withAlpha (0.6f));
        g.drawHorizontalLine (juce::roundToInt (y + rowHeight), (float) area.getX(), (float) area.getRight());
        g.setColour (barLine);
        g.drawText ("C" + juce::String (pitch / 12 - 1), area.getX() - margin, juce::roundToInt (y), margin - 4, juce::roundToInt (rowHeight) + 2, juce::Justification::centredRight);
    }

    for (const auto& note : notes)
    {
        const auto x1 = xOf (note.start);
        const auto x2 = juce::jmax (x1 + 2.0f, xOf (note.end));
        const auto y = (float) area.getBottom() - (float) (note.pitch - low + 1) * rowHeight;
        const auto shade = colour.interpolatedWith (juce::Colours::white, 0.85f * (1.0f - (float) note.velocity / 127.0f));
        g.setColour (shade);
        g.fillRect (juce::Rectangle<float> (x1, y, x2 - x1, juce::jmax (2.0f, rowHeight - 1.0f)));
        g.setColour (colour.darker (0.4f));
        g.drawRect (juce::Rectangle<float> (x1, y, x2 - x1, juce::jmax (2.0f, rowHeight - 1.0f)), 0.6f);
    }

    g.setColour (barLine);
    g.drawRect (area);
    g.setFont (13.0f);
    g.drawText (title, area.getX(), area.getY() - 18, 400, 16, juce::Justification::centredLeft);
}
} // namespace

std::vector<PianoRoll::Note> PianoRoll::pairNotes (const std::vector<std::pair<double, juce::MidiMessage>>& events, double endSeconds)
{
    std::vector<Note> notes;
    std::map<std::pair<int, int>, size_t> open;

    for (const auto& [seconds, message] : events)
    {
        if (! message.isNoteOn() && ! message.isNoteOff())
            continue;

        const auto key = std::make_pair (message.getChannel(), message.getNoteNumber());
        const auto sounding = open.find (key);

        // A note-off ends the pitch; a new note-on on a sounding pitch ends it too.
        if (sounding != open.end())
        {
            notes[sounding->second].end = seconds;
            open.erase (sounding);
        }

        if (message.isNoteOn())
        {
            open[key] = notes.size();
            notes.push_back ({ seconds, endSeconds, message.getNoteNumber(), message.getVelocity() });
        }
    }

    return notes;
}

juce::Image PianoRoll::draw (const std::vector<Note>& input, const std::vector<Note>& output, const TempoMap& tempoMap, double endSeconds)
{
    endSeconds = juce::jmax (endSeconds, 0.5);
    const auto plotWidth = juce::jlimit (800, 2400, juce::roundToInt (endSeconds * 160.0));
    const auto width = plotWidth + 2 * margin;
    const auto height = 2 * laneHeight + laneGap + 2 * margin + 10;

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    const auto xOf = [&] (double seconds)
    { return (float) margin + (float) (seconds / endSeconds) * (float) plotWidth; };

    const juce::Rectangle<int> outputArea (margin, margin + 10, plotWidth, laneHeight);
    const juce::Rectangle<int> inputArea (margin, outputArea.getBottom() + laneGap, plotWidth, laneHeight);

    drawLane (g, output, outputArea, outputColour, "out: " + juce::String ((int) output.size()) + " notes from Kandrel", xOf);
    drawLane (g, input, inputArea, inputColour, "in: " + juce::String ((int) input.size()) + " notes played", xOf);

    // Beats and bars over both lanes, bar numbers along the bottom.
    int bar = 0;
    g.setFont (11.0f);

    for (const auto& [tick, startsBar] : tempoMap.getBeatsUpTo (tempoMap.secondsToTick (endSeconds)))
    {
        const auto x = xOf (tempoMap.tickToSeconds (tick));
        g.setColour (startsBar ? barLine.withAlpha (0.7f) : beatLine.withAlpha (0.7f));

        for (const auto& area : { outputArea, inputArea })
            g.drawVerticalLine (juce::roundToInt (x), (float) area.getY(), (float) area.getBottom());

        if (startsBar)
        {
            ++bar;
            g.setColour (barLine);
            g.drawText (juce::String (bar), juce::roundToInt (x) + 2, inputArea.getBottom() + 2, 40, 12, juce::Justification::centredLeft);
        }
    }

    return image;
}

juce::Result PianoRoll::writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, stream))
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    return juce::Result::ok();
}
