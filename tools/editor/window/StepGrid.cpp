#include "window/StepGrid.h"

#include "authoring/PictureColours.h"
#include "document/RowTools.h"
#include "notation/PatternNotation.h"

#include <cmath>

namespace
{
// Notes in the pattern pictures' colours: the note shaded by velocity, its length beneath.
const auto noteColour = PictureColours::output;
const auto lengthColour = PictureColours::input;

constexpr int switchSize = 14;
constexpr float pixelsPerVelocity = 120.0f; // a drag over this many pixels spans 0 to 1
constexpr float pixelsPerLengthStep = 1.0f; // a Shift drag of one cell width adds a step

juce::String barsText (float bars)
{
    return ModuleFile::formatNumber (bars);
}
} // namespace

StepGrid::StepGrid (PatternDocument& d)
    : document (d)
{
    setWantsKeyboardFocus (false);
}

int StepGrid::currentRowHeight() const
{
    const auto rows = juce::jmax (1, (int) document.getPattern().rhythms.size());
    return juce::jlimit (rowHeight, maxRowHeight, getHeight() / rows);
}

int StepGrid::getNeededHeight() const
{
    return juce::jmax (1, (int) document.getPattern().rhythms.size()) * rowHeight;
}

float StepGrid::cellWidth() const
{
    return (float) (getWidth() - headerWidth) / (float) ModulePattern::maxSteps;
}

int StepGrid::rowOf (int rhythm) const
{
    const auto& rhythms = document.getPattern().rhythms;

    for (size_t i = 0; i < rhythms.size(); ++i)
        if (rhythms[i].index == rhythm)
            return (int) i;

    return -1;
}

juce::Rectangle<int> StepGrid::getCellBounds (int rhythm, int beat) const
{
    const auto row = rowOf (rhythm);

    if (row < 0 || beat < 1 || beat > ModulePattern::maxSteps)
        return {};

    const auto w = cellWidth();
    const auto x = headerWidth + juce::roundToInt ((float) (beat - 1) * w);
    const auto right = headerWidth + juce::roundToInt ((float) beat * w);
    const auto h = currentRowHeight();
    return { x, row * h, right - x, h };
}

juce::Rectangle<int> StepGrid::getSwitchBounds (int rhythm) const
{
    const auto row = rowOf (rhythm);

    if (row < 0)
        return {};

    const auto h = currentRowHeight();
    return { 6, row * h + (h - switchSize) / 2, switchSize, switchSize };
}

juce::Rectangle<int> StepGrid::getRowBounds (int rhythm) const
{
    const auto row = rowOf (rhythm);

    if (row < 0)
        return {};

    const auto h = currentRowHeight();
    return { 0, row * h, getWidth(), h };
}

juce::Rectangle<int> StepGrid::getStepArea (const ModulePattern::Rhythm& rhythm, int beat) const
{
    // A note longer than its step draws its length over the cells after it.
    const auto cell = getCellBounds (rhythm.index, beat);
    const auto length = document.getPattern().kind == ModulePattern::Kind::grid ? 0.0f : rhythm.beats[(size_t) beat - 1].length;
    const auto right = cell.getX() + (int) std::ceil (length * cellWidth()) + 1;
    return cell.withRight (juce::jlimit (cell.getRight(), juce::jmax (cell.getRight(), getWidth()), right));
}

void StepGrid::repaintCell (int rhythm, int beat)
{
    repaint (getCellBounds (rhythm, beat));
}

void StepGrid::setCursor (int rhythm, int beat)
{
    repaintCell (cursorRhythm, cursorBeat);
    cursorRhythm = rhythm;
    cursorBeat = juce::jlimit (1, ModulePattern::maxSteps, beat);
    repaintCell (cursorRhythm, cursorBeat);
}

void StepGrid::setPlayingBeats (std::vector<std::pair<int, int>> rhythmAndBeat)
{
    if (rhythmAndBeat == playing)
        return;

    for (const auto& [r, b] : playing)
        repaintCell (r, b);

    playing = std::move (rhythmAndBeat);

    for (const auto& [r, b] : playing)
        repaintCell (r, b);
}

void StepGrid::showPattern()
{
    const auto& pattern = document.getPattern();
    const auto sameRows = pattern.kind == shownKind && pattern.rhythms.size() == shownRhythms.size()
                          && std::equal (pattern.rhythms.begin(), pattern.rhythms.end(), shownRhythms.begin(), [] (const auto& a, const auto& b)
                                         { return a.index == b.index; });

    if (! sameRows)
    {
        repaint();
    }
    else
    {
        for (size_t row = 0; row < shownRhythms.size(); ++row)
        {
            const auto& before = shownRhythms[row];
            const auto& after = pattern.rhythms[row];

            if (before.on != after.on || before.steps != after.steps || before.bars != after.bars || before.selection != after.selection)
            {
                repaint (getRowBounds (after.index));
                continue;
            }

            for (int b = 1; b <= ModulePattern::maxSteps; ++b)
                if (! (before.beats[(size_t) b - 1] == after.beats[(size_t) b - 1]))
                    repaint (getStepArea (before, b).getUnion (getStepArea (after, b)));
        }
    }

    shownKind = pattern.kind;
    shownRhythms = pattern.rhythms;
}

//==============================================================================
void StepGrid::paint (juce::Graphics& g)
{
    g.fillAll (PictureColours::background);
    const auto& rhythms = document.getPattern().rhythms;

    // A repaint usually covers a cell or two: only the rows it reaches are drawn.
    const auto clip = g.getClipBounds();
    const auto h = currentRowHeight();
    const auto lastRow = juce::jmin ((int) rhythms.size() - 1, (clip.getBottom() - 1) / h);

    for (auto row = juce::jmax (0, clip.getY() / h); row <= lastRow; ++row)
        paintRow (g, rhythms[(size_t) row], row, clip);
}

void StepGrid::paintHeader (juce::Graphics& g, const ModulePattern::Rhythm& rhythm, int top, int h)
{
    const auto grid = document.getPattern().kind == ModulePattern::Kind::grid;

    // The switch, the index and the row's counts.
    const auto switchArea = getSwitchBounds (rhythm.index).toFloat();
    g.setColour (PictureColours::barLine);
    g.drawRoundedRectangle (switchArea, 3.0f, 1.2f);

    if (rhythm.on)
        g.fillRoundedRectangle (switchArea.reduced (3.0f), 2.0f);

    g.setFont (juce::Font (13.0f));
    juce::String label;
    label << (grid ? "layer " : "rhythm ") << rhythm.index << "   " << rhythm.steps << " steps";

    if (! grid)
        label << " / " << barsText (rhythm.bars) << (rhythm.bars == 1.0f ? " bar" : " bars") << " / play " << ModuleFile::formatNumber (rhythm.selection);

    g.setColour (rhythm.on ? PictureColours::barLine : PictureColours::beatLine.darker (0.3f));
    g.drawText (label, 26, top, headerWidth - 30, h, juce::Justification::centredLeft, true);
}

void StepGrid::paintRow (juce::Graphics& g, const ModulePattern::Rhythm& rhythm, int row, juce::Rectangle<int> clip)
{
    const auto h = currentRowHeight();
    const auto top = row * h;
    const auto grid = document.getPattern().kind == ModulePattern::Kind::grid;

    if (clip.getX() < headerWidth)
        paintHeader (g, rhythm, top, h);

    const auto played = (int) std::ceil (rhythm.selection);
    const auto w = cellWidth();
    int playingBeat = 0;

    for (const auto& [r, b] : playing)
        if (r == rhythm.index)
            playingBeat = b;

    for (int b = 1; b <= ModulePattern::maxSteps; ++b)
    {
        if (! getStepArea (rhythm, b).intersects (clip))
            continue;

        const auto cell = getCellBounds (rhythm.index, b).toFloat().reduced (1.0f, 2.0f);

        if (b > rhythm.steps)
        {
            g.setColour (PictureColours::beatLine.withAlpha (0.35f));
            g.fillRect (cell.withTrimmedTop (cell.getHeight() * 0.8f));
            continue;
        }

        const auto& step = rhythm.beats[(size_t) b - 1];
        const auto noteArea = cell.withTrimmedBottom (5.0f);
        const auto hollow = b > played;

        g.setColour (PictureColours::beatLine);
        g.drawRect (noteArea, 1.0f);

        if (step.on)
        {
            const auto shade = noteColour.withAlpha (0.2f + 0.8f * juce::jlimit (0.0f, 1.0f, step.velocity));
            g.setColour (shade);

            if (hollow)
                g.drawRect (noteArea, 2.0f);
            else
                g.fillRect (noteArea);

            // The sounding length, over later cells when it is longer than its step.
            if (! grid && step.length > 0.0f)
            {
                const auto lengthWidth = juce::jmin (step.length * w, (float) getWidth() - cell.getX());
                g.setColour (lengthColour);
                g.fillRect (cell.getX(), cell.getBottom() - 3.0f, lengthWidth, 3.0f);
            }

            if (step.sustain)
            {
                juce::Path arrow;
                const auto y = noteArea.getCentreY();
                const auto x = noteArea.getRight() - 3.0f;
                arrow.addTriangle (x - 7.0f, y - 4.0f, x - 7.0f, y + 4.0f, x, y);
                g.setColour (PictureColours::barLine);
                g.fillPath (arrow);
            }
        }

        if (b == playingBeat)
        {
            g.setColour (lengthColour.withAlpha (0.35f));
            g.fillRect (cell);
        }

        if (rhythm.index == cursorRhythm && b == cursorBeat)
        {
            g.setColour (PictureColours::barLine);
            g.drawRect (cell.expanded (1.0f), 2.0f);
        }
    }

    // Bar lines where a bar ends on a step boundary.
    if (rhythm.bars > 1.0f && rhythm.bars == std::floor (rhythm.bars))
    {
        g.setColour (PictureColours::barLine.withAlpha (0.7f));

        for (int bar = 1; bar < (int) rhythm.bars; ++bar)
        {
            const auto boundary = (float) rhythm.steps * (float) bar / rhythm.bars;

            if (boundary == std::floor (boundary))
                g.fillRect ((float) headerWidth + boundary * w - 1.0f, (float) top, 2.0f, (float) h);
        }
    }

    g.setColour (PictureColours::barLine.withAlpha (0.5f));
    g.fillRect ((float) headerWidth - 1.0f, (float) top, 1.0f, (float) h);
    g.fillRect ((float) headerWidth + (float) rhythm.steps * w, (float) top + 2.0f, 2.0f, (float) h - 4.0f);
}

//==============================================================================
StepGrid::Hit StepGrid::findHit (juce::Point<int> position) const
{
    Hit hit;
    const auto row = position.y / currentRowHeight();
    const auto& rhythms = document.getPattern().rhythms;

    if (row < 0 || row >= (int) rhythms.size())
        return hit;

    hit.rhythm = rhythms[(size_t) row].index;

    if (position.x < headerWidth)
    {
        hit.onHeader = true;
        hit.onSwitch = getSwitchBounds (hit.rhythm).expanded (3).contains (position);
        return hit;
    }

    hit.beat = 1 + (int) ((float) (position.x - headerWidth) / cellWidth());

    if (hit.beat > rhythms[(size_t) row].steps)
        hit.beat = 0;

    return hit;
}

void StepGrid::report (const juce::Result& result)
{
    if (onMessage)
        onMessage (result.failed() ? result.getErrorMessage() : juce::String());
}

void StepGrid::mouseDown (const juce::MouseEvent& e)
{
    pressed = findHit (e.getPosition());
    dragged = false;

    // The keys act on the cell clicked last, so the window takes the keyboard.
    if (auto* parent = getParentComponent())
        parent->grabKeyboardFocus();

    if (pressed.rhythm < 0)
        return;

    if (e.mods.isPopupMenu())
    {
        if (pressed.onHeader)
            showHeaderMenu (pressed.rhythm);
        else if (pressed.beat > 0)
            showCellMenu (pressed.rhythm, pressed.beat);

        pressed = {};
        return;
    }

    if (pressed.beat > 0)
    {
        setCursor (pressed.rhythm, pressed.beat);
        const auto& step = document.findRhythm (pressed.rhythm)->beats[(size_t) pressed.beat - 1];
        velocityAtPress = step.on ? step.velocity : PatternNotation::mediumVelocity;
        lengthAtPress = step.length;
        document.beginGesture ("Edit step");
    }
}

void StepGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (pressed.beat <= 0 || e.getDistanceFromDragStart() < 3)
        return;

    dragged = true;

    if (e.mods.isShiftDown())
    {
        const auto steps = (float) e.getDistanceFromDragStartX() / (cellWidth() * pixelsPerLengthStep);
        const auto length = juce::jlimit (0.0f, maxDraggedLength, std::round ((lengthAtPress + steps) * 8.0f) / 8.0f);
        report (document.setLength (pressed.rhythm, pressed.beat, length));
    }
    else
    {
        const auto velocity = juce::jlimit (0.0f, 1.0f, velocityAtPress - (float) e.getDistanceFromDragStartY() / pixelsPerVelocity);
        report (document.setVelocity (pressed.rhythm, pressed.beat, std::round (velocity * 127.0f) / 127.0f));
    }
}

void StepGrid::mouseUp (const juce::MouseEvent&)
{
    if (pressed.onSwitch)
    {
        document.beginGesture ("Rhythm on/off");
        if (const auto* rhythm = document.findRhythm (pressed.rhythm))
            report (document.setRhythmOn (pressed.rhythm, ! rhythm->on));
    }
    else if (pressed.onHeader)
    {
        showHeaderMenu (pressed.rhythm);
    }
    else if (pressed.beat > 0 && ! dragged)
    {
        report (document.toggleStep (pressed.rhythm, pressed.beat));
    }

    document.endGesture();
    pressed = {};
}

//==============================================================================
void StepGrid::showCellMenu (int rhythm, int beat)
{
    const auto* r = document.findRhythm (rhythm);

    if (r == nullptr)
        return;

    const auto step = r->beats[(size_t) beat - 1];
    const auto grid = document.getPattern().kind == ModulePattern::Kind::grid;

    juce::PopupMenu menu, velocities, lengths;
    menu.addItem (1, step.on ? "Switch off" : "Switch on");
    menu.addItem (2, "Sustain (held until the next note)", ! grid, step.sustain);

    for (const auto& [name, value] : { std::pair { "soft (o)", PatternNotation::softVelocity },
                                       std::pair { "medium (x)", PatternNotation::mediumVelocity },
                                       std::pair { "loud (X)", PatternNotation::loudVelocity } })
        velocities.addItem (100 + juce::roundToInt (value * 100.0f), name, true, step.on && step.velocity == value);

    for (const auto length : { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f })
        lengths.addItem (300 + juce::roundToInt (length * 4.0f), ModuleFile::formatNumber (length) + " steps", ! grid, step.length == length);

    menu.addSubMenu ("Velocity", velocities);
    menu.addSubMenu ("Length", lengths, ! grid);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [this, rhythm, beat, step] (int chosen)
                        {
                            if (chosen == 1)
                                report (document.toggleStep (rhythm, beat));
                            else if (chosen == 2)
                                report (document.setSustain (rhythm, beat, ! step.sustain));
                            else if (chosen >= 300)
                                report (document.setLength (rhythm, beat, (float) (chosen - 300) / 4.0f));
                            else if (chosen >= 100)
                                report (document.setVelocity (rhythm, beat, (float) (chosen - 100) / 100.0f));
                        });
}

void StepGrid::showHeaderMenu (int rhythm)
{
    const auto* r = document.findRhythm (rhythm);

    if (r == nullptr)
        return;

    const auto grid = document.getPattern().kind == ModulePattern::Kind::grid;
    juce::PopupMenu menu, steps, bars, play, fill, euclid;

    for (int n = 1; n <= ModulePattern::maxSteps; ++n)
        steps.addItem (1000 + n, juce::String (n), true, r->steps == n);

    for (const auto value : { 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 8.0f })
        bars.addItem (2000 + juce::roundToInt (value * 4.0f), ModuleFile::formatNumber (value), ! grid, r->bars == value);

    for (int n = 0; n <= r->steps; ++n)
        play.addItem (3000 + n, juce::String (n), ! grid, r->selection == (float) n);

    for (int n = 2; n <= 4; ++n)
        fill.addItem (fillEvery2 - 2 + n, "every " + juce::String (n) + (n == 2 ? "nd" : n == 3 ? "rd"
                                                                                                : "th")
                                              + " step");

    for (int hits = 1; hits <= r->steps; ++hits)
        euclid.addItem (euclidean + hits, juce::String (hits) + " hits over " + juce::String (r->steps));

    menu.addItem (4000, r->on ? "Switch off" : "Switch on");
    menu.addSubMenu ("Steps", steps);
    menu.addSubMenu ("Bars", bars, ! grid);
    menu.addSubMenu ("Steps played", play, ! grid);
    menu.addSeparator();
    menu.addItem (clearRow, "Clear");
    menu.addItem (copyRow, "Copy");
    menu.addItem (pasteRow, "Paste");
    menu.addItem (duplicateRow, "Duplicate");
    menu.addItem (shiftLeft, "Shift left");
    menu.addItem (shiftRight, "Shift right");
    menu.addItem (reverseRow, "Reverse");
    menu.addSubMenu ("Fill", fill);
    menu.addSubMenu ("Euclidean", euclid);
    menu.addSeparator();
    menu.addItem (removeRow, "Remove");

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [this, rhythm] (int chosen)
                        {
                            if (chosen >= 4000)
                                report (document.setRhythmOn (rhythm, ! document.findRhythm (rhythm)->on));
                            else if (chosen >= 3000)
                                report (document.setSelection (rhythm, (float) (chosen - 3000)));
                            else if (chosen >= 2000)
                                report (document.setBars (rhythm, (float) (chosen - 2000) / 4.0f));
                            else if (chosen >= 1000)
                                report (document.setSteps (rhythm, chosen - 1000));
                            else if (chosen > 0 && onRowTool)
                                onRowTool (rhythm, chosen);
                        });
}
