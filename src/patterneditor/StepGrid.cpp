#include "patterneditor/StepGrid.h"

#include "authoring/PictureColours.h"
#include "modulefiles/PlayedValues.h"
#include "notation/PatternNotation.h"
#include "notation/Plural.h"
#include "patterneditor/MenuRepaint.h"
#include "patterneditor/RangeEdits.h"
#include "patterneditor/RowTools.h"
#include "patterneditor/StepInterval.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace
{
// Notes in the pattern pictures' colours: the note shaded by velocity, its length beneath.
const auto noteColour = PictureColours::output;
const auto lengthColour = PictureColours::input;

constexpr int switchSize = 14;
constexpr int indexX = 28, firstBoxX = 56, boxHeight = 20, boxGap = 4;
constexpr int stepsBoxWidth = 70, barsBoxWidth = 70, playedBoxWidth = 62, menuWidth = 22;
constexpr int pixelsPerValueStep = 10; // a drag over a value box moves the value once this far
constexpr float pixelsPerVelocity = 120.0f; // a drag over this many pixels spans 0 to 1
constexpr float pixelsPerLengthStep = 1.0f; // a Shift drag of one cell width adds a step
constexpr float pixelsPerSemitone = 8.0f, pixelsPerOctave = 24.0f; // a Ctrl drag up or down

// The cell menu's intervals, and where their items are numbered from (item 0 is none).
constexpr int maxMenuSemitones = StepInterval::maxSemitones, maxMenuOctaves = StepInterval::maxOctaves;
constexpr int semitoneItems = 500, octaveItems = 600;
constexpr int selectionItems = 700; // the selection's tools, after every value's items
constexpr float minIntervalTextWidth = 14.0f; // narrower cells show no interval

// The ruler's zoom: a step of the buttons or the wheel, and a wheel's sideways movement.
constexpr float zoomStep = 1.25f;
constexpr float pixelsPerWheelScroll = 400.0f;
constexpr float lengthGap = 2.0f; // between a length bar and the next cell's
constexpr float minRulerLabelSpacing = 24.0f;
} // namespace

StepGrid::StepGrid (PatternDocument& d)
    : document (d)
{
    static_assert (StepGridScale::columns == ModulePattern::maxSteps, "a row of equal steps holds the most steps a rhythm has");
    setWantsKeyboardFocus (true);

    timeScaleButton.setTooltip ("Draw every step as wide as the time it lasts, so that rows of different lengths line up in time");
    timeScaleButton.onClick = [this]
    { setTimeScale (timeScaleButton.getToggleState()); };
    zoomOutButton.setTooltip ("Zoom out (Ctrl with the mouse wheel)");
    zoomOutButton.onClick = [this]
    { zoomBy (1.0f / zoomStep, 0.0f); };
    zoomInButton.setTooltip ("Zoom in (Ctrl with the mouse wheel)");
    zoomInButton.onClick = [this]
    { zoomBy (zoomStep, 0.0f); };
    scrollBar.addListener (this);

    for (auto* child : std::initializer_list<juce::Component*> { &timeScaleButton, &zoomOutButton, &zoomInButton, &scrollBar })
    {
        child->setWantsKeyboardFocus (false);
        addChildComponent (child);
    }

    timeScaleButton.setVisible (true);
    zoomOutButton.setVisible (true);
    zoomInButton.setVisible (true);
    addChildComponent (readout);
    readout.setInterceptsMouseClicks (false, false);
    readout.setJustificationType (juce::Justification::centred);
    readout.setFont (juce::Font (12.5f, juce::Font::bold));
    readout.setColour (juce::Label::backgroundColourId, PictureColours::barLine);
    readout.setColour (juce::Label::textColourId, juce::Colours::white);
}

int StepGrid::currentRowHeight() const
{
    const auto rows = juce::jmax (1, (int) document.getPattern().rhythms.size());
    return juce::jlimit (rowHeight, maxRowHeight, (getHeight() - rulerHeight) / rows);
}

int StepGrid::getNeededHeight() const
{
    return rulerHeight + juce::jmax (1, (int) document.getPattern().rhythms.size()) * rowHeight;
}

int StepGrid::rowTop (int row) const
{
    return rulerHeight + row * currentRowHeight();
}

float StepGrid::stepWidth (int rhythm) const
{
    const auto* r = document.findRhythm (rhythm);
    return r != nullptr ? scale.getStepWidth (r->steps, r->bars) : 0.0f;
}

float StepGrid::longestBars() const
{
    auto longest = 0.0f;

    for (const auto& rhythm : document.getPattern().rhythms)
        longest = juce::jmax (longest, rhythm.bars);

    return longest;
}

juce::Rectangle<int> StepGrid::getCellsArea() const
{
    return getLocalBounds().withTrimmedLeft (headerWidth);
}

void StepGrid::updateScale()
{
    scale.setView ((float) (getWidth() - headerWidth), longestBars());
    scrollBar.setRangeLimits (0.0, (double) scale.getContentWidth(), juce::dontSendNotification);
    scrollBar.setCurrentRange ((double) scale.getScroll(), (double) scale.getViewWidth(), juce::dontSendNotification);
    scrollBar.setVisible (scale.getMaxScroll() > 0.0f);
}

void StepGrid::resized()
{
    layOutRuler();
    updateScale();
}

void StepGrid::layOutRuler()
{
    const auto buttonHeight = rulerHeight - 2;
    timeScaleButton.setBounds (6, rulerTop + 1, 110, buttonHeight);
    zoomInButton.setBounds (headerWidth - 6 - 24, rulerTop + 1, 24, buttonHeight);
    zoomOutButton.setBounds (zoomInButton.getX() - 26, rulerTop + 1, 24, buttonHeight);
    scrollBar.setBounds (headerWidth, rulerTop + rulerHeight - 7, juce::jmax (0, getWidth() - headerWidth), 7);
}

void StepGrid::moved()
{
    // In a view that scrolls the rows up and down, the ruler stays at the top of what it
    // shows, over the rows scrolled under it.
    auto* view = findParentComponentOfClass<juce::Viewport>();
    // (The view places what it shows at minus its scroll position.)
    const auto top = view != nullptr && view->getViewedComponent() == this ? juce::jlimit (0, juce::jmax (0, getHeight() - rulerHeight), -getY()) : 0;

    if (top == rulerTop)
        return;

    repaint (getRulerBounds());
    rulerTop = top;
    layOutRuler();
    repaint (getRulerBounds());
}

juce::Rectangle<int> StepGrid::getRulerBounds() const
{
    return { 0, rulerTop, getWidth(), rulerHeight };
}

void StepGrid::setTimeScale (bool timeScale)
{
    scale.setMode (timeScale ? StepGridScale::Mode::time : StepGridScale::Mode::steps);
    timeScaleButton.setToggleState (timeScale, juce::dontSendNotification);
    updateScale();
    repaint();
}

void StepGrid::setZoom (float zoom)
{
    zoomBy (zoom / scale.getZoom(), 0.0f);
}

void StepGrid::zoomBy (float factor, float x)
{
    scale.zoomAround (factor, x);
    updateScale();
    repaint (getCellsArea());
}

void StepGrid::setScroll (float pixels)
{
    if (pixels == scale.getScroll())
        return;

    scale.setScroll (pixels);
    updateScale();
    repaint (getCellsArea());
}

void StepGrid::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    setScroll ((float) newRangeStart);
}

int StepGrid::rowOf (int rhythm) const
{
    const auto& rhythms = document.getPattern().rhythms;

    for (size_t i = 0; i < rhythms.size(); ++i)
        if (rhythms[i].index == rhythm)
            return (int) i;

    return -1;
}

juce::Rectangle<int> StepGrid::getCellSpan (int rhythm, int beat) const
{
    const auto row = rowOf (rhythm);

    if (row < 0 || beat < 1 || beat > ModulePattern::maxSteps)
        return {};

    const auto& r = document.getPattern().rhythms[(size_t) row];
    const auto span = scale.getStepSpan (r.steps, r.bars, beat);

    if (span.isEmpty())
        return {};

    const auto x = headerWidth + juce::roundToInt (span.getStart());
    const auto right = headerWidth + juce::roundToInt (span.getEnd());
    return { x, rowTop (row), right - x, currentRowHeight() };
}

juce::Rectangle<int> StepGrid::getCellBounds (int rhythm, int beat) const
{
    return getCellSpan (rhythm, beat).getIntersection (getCellsArea());
}

juce::Rectangle<int> StepGrid::getFieldBounds (int rhythm, RowField field) const
{
    const auto row = rowOf (rhythm);

    if (row < 0 || field == RowField::none)
        return {};

    const auto h = currentRowHeight();
    const auto top = rowTop (row);
    const auto boxTop = top + (h - juce::jmin (h - 4, boxHeight)) / 2;
    const auto box = [&] (int x, int width)
    { return juce::Rectangle<int> (x, boxTop, width, juce::jmin (h - 4, boxHeight)); };
    const auto grid = document.getPattern().kind == ModulePattern::Kind::grid;

    switch (field)
    {
        case RowField::onOff:
            return { 8, top + (h - switchSize) / 2, switchSize, switchSize };
        case RowField::steps:
            return box (firstBoxX, stepsBoxWidth);
        case RowField::bars:
            return grid ? juce::Rectangle<int>() : box (firstBoxX + stepsBoxWidth + boxGap, barsBoxWidth);
        case RowField::played:
            return grid ? juce::Rectangle<int>() : box (firstBoxX + stepsBoxWidth + barsBoxWidth + 2 * boxGap, playedBoxWidth);
        case RowField::menu:
            return box (headerWidth - menuWidth - 6, menuWidth);
        case RowField::none:
            break;
    }

    return {};
}

juce::Rectangle<int> StepGrid::getRowBounds (int rhythm) const
{
    const auto row = rowOf (rhythm);

    if (row < 0)
        return {};

    return { 0, rowTop (row), getWidth(), currentRowHeight() };
}

juce::Rectangle<int> StepGrid::getStepArea (const ModulePattern::Rhythm& rhythm, int beat) const
{
    // A note longer than its step draws its length over the cells after it.
    const auto cell = getCellSpan (rhythm.index, beat);
    const auto length = document.getPattern().kind == ModulePattern::Kind::grid ? 0.0f : rhythm.beats[(size_t) beat - 1].length;
    const auto right = cell.getX() + (int) std::ceil (length * stepWidth (rhythm.index)) + 1;
    return cell.withRight (juce::jmax (cell.getRight(), right)).getIntersection (getCellsArea());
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

    // Zoomed in, the rows move along to keep the cursor in sight.
    if (const auto cell = getCellSpan (cursorRhythm, cursorBeat); ! cell.isEmpty())
    {
        if (cell.getX() < headerWidth)
            setScroll (scale.getScroll() - (float) (headerWidth - cell.getX()));
        else if (cell.getRight() > getWidth())
            setScroll (scale.getScroll() + (float) (cell.getRight() - getWidth()));
    }

    // In a view that scrolls up and down (more rows than fit), the view follows the cursor.
    if (auto* view = findParentComponentOfClass<juce::Viewport>(); view != nullptr && view->getViewedComponent() == this)
        if (const auto row = getRowBounds (cursorRhythm); ! row.isEmpty())
        {
            const auto shown = view->getViewArea();

            // A row is in sight below the ruler, which stays at the view's top.
            if (row.getY() < shown.getY() + rulerHeight)
                view->setViewPosition (shown.getX(), juce::jmax (0, row.getY() - rulerHeight));
            else if (row.getBottom() > shown.getBottom())
                view->setViewPosition (shown.getX(), row.getBottom() - shown.getHeight());
        }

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
    // At time scale a new longest row resizes every step.
    const auto pixelsPerBar = scale.getPixelsPerBar();
    updateScale();
    const auto& pattern = document.getPattern();
    const auto sameRows = pattern.kind == shownKind && pattern.rhythms.size() == shownRhythms.size()
                          && std::equal (pattern.rhythms.begin(), pattern.rhythms.end(), shownRhythms.begin(), [] (const auto& a, const auto& b)
                                         { return a.index == b.index; });

    if (! sameRows || (isTimeScale() && scale.getPixelsPerBar() != pixelsPerBar))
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
    const auto ruler = getRulerBounds();

    // The rows the clip reaches, then the ruler over any that are scrolled under it.
    if (! ruler.contains (clip))
    {
        const auto lastRow = juce::jmin ((int) rhythms.size() - 1, (clip.getBottom() - 1 - rulerHeight) / h);

        for (auto row = juce::jmax (0, (clip.getY() - rulerHeight) / h); row <= lastRow; ++row)
            paintRow (g, rhythms[(size_t) row], row, clip);

        paintSelection (g);
    }

    if (clip.intersects (ruler))
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (ruler);
        g.setOrigin (ruler.getPosition());
        paintRuler (g);
    }

    paintFocusFrame (g);
}

void StepGrid::paintRuler (juce::Graphics& g)
{
    const auto band = getLocalBounds().removeFromTop (rulerHeight);
    g.setColour (PictureColours::background.darker (0.04f));
    g.fillRect (band);
    g.setColour (PictureColours::beatLine);
    g.fillRect (band.withTop (band.getBottom() - 1));

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (band.withTrimmedLeft (headerWidth));
    g.setFont (juce::Font (11.0f));
    const auto labelTop = 1.0f, labelHeight = 12.0f;
    const auto left = (float) headerWidth;

    if (! isTimeScale())
    {
        // Step numbers, every fourth (every eighth where steps are narrow).
        const auto w = scale.getStepWidth (StepGridScale::columns, 1.0f);
        const auto every = w * 4.0f >= minRulerLabelSpacing ? 4 : 8;

        for (int b = 1; b <= StepGridScale::columns; b += every)
        {
            const auto x = left + scale.getStepSpan (StepGridScale::columns, 1.0f, b).getStart();
            g.setColour (PictureColours::barLine.withAlpha (0.7f));
            g.drawText (juce::String (b), juce::Rectangle<float> (x + 3.0f, labelTop, minRulerLabelSpacing * 2.0f, labelHeight), juce::Justification::centredLeft, false);
            g.fillRect (x, 0.0f, 1.0f, (float) rulerHeight);
        }

        return;
    }

    // Bars from each row's start, with its quarters where there is room.
    const auto perBar = scale.getPixelsPerBar();
    const auto longest = longestBars();
    auto every = 1;

    while (perBar * (float) every < minRulerLabelSpacing && every < (1 << 20))
        every *= 2;

    if (perBar / 4.0f >= 8.0f)
    {
        g.setColour (PictureColours::beatLine.darker (0.1f));

        for (int quarter = 1; (float) quarter < longest * 4.0f; ++quarter)
            if (quarter % 4 != 0)
                g.fillRect (left + scale.xOfBars ((float) quarter / 4.0f), (float) rulerHeight - 5.0f, 1.0f, 4.0f);
    }

    for (int bar = 0; (float) bar < longest; bar += every)
    {
        const auto x = left + scale.xOfBars ((float) bar);
        g.setColour (PictureColours::barLine.withAlpha (0.7f));
        g.fillRect (x, 0.0f, 1.0f, (float) rulerHeight);
        g.drawText (juce::String (bar + 1), juce::Rectangle<float> (x + 3.0f, labelTop, minRulerLabelSpacing * (float) every, labelHeight), juce::Justification::centredLeft, false);
    }
}

juce::String StepGrid::describeField (const ModulePattern::Rhythm& rhythm, RowField field)
{
    switch (field)
    {
        case RowField::steps:
            return Plural::count (rhythm.steps, "step", "steps");
        case RowField::bars:
            return Plural::count (rhythm.bars, "bar", "bars");
        case RowField::played:
            return "play " + ModuleFile::formatNumber (rhythm.selection);
        case RowField::onOff:
        case RowField::menu:
        case RowField::none:
            break;
    }

    return {};
}

void StepGrid::paintHeader (juce::Graphics& g, const ModulePattern::Rhythm& rhythm, int top, int h)
{
    const auto text = rhythm.on ? PictureColours::barLine : PictureColours::beatLine.darker (0.3f);

    const auto switchArea = getFieldBounds (rhythm.index, RowField::onOff).toFloat();
    g.setColour (PictureColours::barLine);
    g.drawRoundedRectangle (switchArea, 3.0f, 1.2f);

    if (rhythm.on)
        g.fillRoundedRectangle (switchArea.reduced (3.0f), 2.0f);

    g.setColour (text);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (juce::String (rhythm.index), indexX, top, firstBoxX - indexX - 4, h, juce::Justification::centredLeft, false);

    // The row's values as boxes that read as something to drag or click.
    g.setFont (juce::Font (12.5f));

    for (const auto field : { RowField::steps, RowField::bars, RowField::played })
    {
        const auto box = getFieldBounds (rhythm.index, field);

        if (box.isEmpty())
            continue;

        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.fillRoundedRectangle (box.toFloat(), 3.0f);
        g.setColour (PictureColours::beatLine.darker (0.1f));
        g.drawRoundedRectangle (box.toFloat().reduced (0.5f), 3.0f, 1.0f);
        g.setColour (text);
        g.drawText (describeField (rhythm, field), box.reduced (3, 0), juce::Justification::centred, false);
    }

    // The row tools' menu: three dots.
    const auto menu = getFieldBounds (rhythm.index, RowField::menu).toFloat();
    g.setColour (PictureColours::barLine.withAlpha (0.8f));

    for (int dot = -1; dot <= 1; ++dot)
        g.fillEllipse (juce::Rectangle<float> (3.0f, 3.0f).withCentre (menu.getCentre().translated ((float) dot * 5.0f, 0.0f)));
}

void StepGrid::paintRow (juce::Graphics& g, const ModulePattern::Rhythm& rhythm, int row, juce::Rectangle<int> clip)
{
    const auto h = currentRowHeight();
    const auto top = rowTop (row);
    const auto grid = document.getPattern().kind == ModulePattern::Kind::grid;

    if (clip.getX() < headerWidth)
        paintHeader (g, rhythm, top, h);

    g.setColour (PictureColours::barLine.withAlpha (0.5f));
    g.fillRect ((float) headerWidth - 1.0f, (float) top, 1.0f, (float) h);

    // The cells are scrolled under the header: none is drawn over it.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (getCellsArea().withY (top).withHeight (h));

    const auto played = (int) std::ceil (rhythm.selection);
    const auto w = stepWidth (rhythm.index);
    int playingBeat = 0;

    for (const auto& [r, b] : playing)
        if (r == rhythm.index)
            playingBeat = b;

    for (int b = 1; b <= ModulePattern::maxSteps; ++b)
    {
        if (! getStepArea (rhythm, b).intersects (clip))
            continue;

        const auto cell = getCellSpan (rhythm.index, b).toFloat().reduced (1.0f, 2.0f);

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

            // On, but sent at velocity 0, which MIDI hears as a note-off: crossed out.
            if (PlayedValues::isSilentNote (step.on, step.velocity))
            {
                g.setColour (PictureColours::barLine);
                g.drawLine ({ noteArea.getTopLeft(), noteArea.getBottomRight() }, 1.5f);
                g.drawLine ({ noteArea.getBottomLeft(), noteArea.getTopRight() }, 1.5f);
            }

            // The sounding length, over later cells when it is longer than its step.
            if (! grid && step.length > 0.0f)
            {
                // Short of the next cell's, so that notes that touch stay apart.
                const auto lengthWidth = juce::jlimit (1.0f, juce::jmax (1.0f, (float) getWidth() - cell.getX()), step.length * w - lengthGap);
                g.setColour (lengthColour);
                g.fillRect (cell.getX(), cell.getBottom() - 3.0f, lengthWidth, 3.0f);
            }

            if (const auto interval = StepInterval::cellText (step); interval.isNotEmpty() && noteArea.getWidth() >= minIntervalTextWidth)
            {
                g.setColour (PictureColours::barLine);
                g.setFont (juce::jmin (11.0f, noteArea.getHeight() - 1.0f));
                g.drawText (interval, noteArea.reduced (1.0f, 0.0f), juce::Justification::centredLeft, false);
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

    // Bar lines: at time scale at every bar, with equal steps where a bar ends on a step
    // boundary.
    g.setColour (PictureColours::barLine.withAlpha (0.7f));

    for (int bar = 1; (float) bar < rhythm.bars; ++bar)
    {
        if (isTimeScale())
        {
            g.fillRect ((float) headerWidth + scale.xOfBars ((float) bar) - 1.0f, (float) top, 2.0f, (float) h);
            continue;
        }

        const auto boundary = (float) rhythm.steps * (float) bar / rhythm.bars;

        if (boundary == std::floor (boundary))
            g.fillRect ((float) getCellSpan (rhythm.index, (int) boundary + 1).getX() - 1.0f, (float) top, 2.0f, (float) h);
    }

    g.setColour (PictureColours::barLine.withAlpha (0.5f));
    g.fillRect ((float) getCellSpan (rhythm.index, rhythm.steps).getRight(), (float) top + 2.0f, 2.0f, (float) h - 4.0f);
}

//==============================================================================
StepGrid::Hit StepGrid::findHit (juce::Point<int> position) const
{
    Hit hit;
    const auto row = position.y < rulerHeight || getRulerBounds().contains (position) ? -1 : (position.y - rulerHeight) / currentRowHeight();
    const auto& rhythms = document.getPattern().rhythms;

    if (row < 0 || row >= (int) rhythms.size())
        return hit;

    hit.rhythm = rhythms[(size_t) row].index;

    if (position.x < headerWidth)
    {
        hit.onHeader = true;

        for (const auto field : { RowField::onOff, RowField::steps, RowField::bars, RowField::played, RowField::menu })
            if (getFieldBounds (hit.rhythm, field).expanded (3).contains (position))
                hit.field = field;

        return hit;
    }

    // The cell drawn there, of the row's steps.
    for (int b = 1; b <= rhythms[(size_t) row].steps && hit.beat == 0; ++b)
        if (getCellBounds (hit.rhythm, b).contains (position))
            hit.beat = b;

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
    drag = Drag::none;

    // The keys act on the cell clicked last.
    grabKeyboardFocus();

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

    if (pressed.field == RowField::steps || pressed.field == RowField::bars || pressed.field == RowField::played)
    {
        rowAtPress = *document.findRhythm (pressed.rhythm);
        document.beginGesture (pressed.field == RowField::steps ? "Steps" : pressed.field == RowField::bars ? "Bars"
                                                                                                            : "Steps played");
    }

    if (pressed.beat > 0)
    {
        // Shift-click selects from the cursor; any other press on a cell ends the selection.
        if (! e.mods.isShiftDown())
            setSelection ({});
        else if (selection.isEmpty())
            std::tie (anchorRhythm, anchorBeat) = std::pair (cursorRhythm, cursorBeat);

        setCursor (pressed.rhythm, pressed.beat);
        const auto& step = document.findRhythm (pressed.rhythm)->beats[(size_t) pressed.beat - 1];
        stepAtPress = step;
        velocityAtPress = step.on ? step.velocity : PatternNotation::mediumVelocity;
        lengthAtPress = step.length;
        document.beginGesture ("Edit step");
    }
}

void StepGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() < 3)
        return;

    if (pressed.field == RowField::steps || pressed.field == RowField::bars || pressed.field == RowField::played)
    {
        dragged = true;
        const auto* current = document.findRhythm (pressed.rhythm);
        const auto value = stepRowValue (rowAtPress, pressed.field, -e.getDistanceFromDragStartY() / pixelsPerValueStep);

        if (current != nullptr && value != stepRowValue (*current, pressed.field, 0))
            report (setRowValue (pressed.rhythm, pressed.field, value));

        return;
    }

    if (pressed.beat <= 0)
        return;

    dragged = true;

    if (e.mods.isCommandDown())
    {
        dragInterval (e);
    }
    else if (e.mods.isShiftDown())
    {
        // Along whichever way the drag goes further: right or up lengthens.
        const auto dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
        const auto along = std::abs (dx) >= std::abs (dy) ? dx : -dy;
        const auto steps = (float) along / (stepWidth (pressed.rhythm) * pixelsPerLengthStep);
        const auto length = juce::jlimit (0.0f, maxDraggedLength, std::round ((lengthAtPress + steps) * 8.0f) / 8.0f);
        drag = Drag::length;
        report (document.setLength (pressed.rhythm, pressed.beat, length));

        if (const auto* rhythm = document.findRhythm (pressed.rhythm))
            showReadout ("length " + Plural::count (rhythm->beats[(size_t) pressed.beat - 1].length, "step", "steps"));
    }
    else
    {
        // A note dragged to the bottom still plays, at the softest velocity.
        const auto velocity = RangeEdits::audibleVelocity (velocityAtPress - (float) e.getDistanceFromDragStartY() / pixelsPerVelocity);
        drag = Drag::velocity;
        report (document.setVelocity (pressed.rhythm, pressed.beat, velocity));
        showReadout ("velocity " + juce::String (juce::roundToInt (velocity * 127.0f)));
    }
}

void StepGrid::mouseUp (const juce::MouseEvent& e)
{
    if (pressed.field == RowField::onOff)
    {
        document.beginGesture ("Rhythm on/off");
        if (const auto* rhythm = document.findRhythm (pressed.rhythm))
            report (document.setRhythmOn (pressed.rhythm, ! rhythm->on));
    }
    else if (pressed.onHeader && ! dragged && pressed.field != RowField::none && pressed.field != RowField::menu)
    {
        showValueMenu (pressed.rhythm, pressed.field);
    }
    else if (pressed.onHeader && ! dragged)
    {
        showHeaderMenu (pressed.rhythm);
    }
    else if (pressed.beat > 0 && ! dragged && e.mods.isShiftDown())
    {
        setSelection (StepRange (anchorRhythm, anchorBeat, pressed.rhythm, pressed.beat));
    }
    else if (pressed.beat > 0 && ! dragged)
    {
        std::tie (anchorRhythm, anchorBeat) = std::pair (pressed.rhythm, pressed.beat);
        report (document.toggleStep (pressed.rhythm, pressed.beat));
    }

    document.endGesture();
    pressed = {};
    drag = Drag::none;
    readout.setVisible (false);
}

void StepGrid::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Ctrl zooms across the rows; sideways (or with Shift) the wheel moves along them.
    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        if (wheel.deltaY != 0.0f)
            zoomBy (wheel.deltaY > 0.0f ? zoomStep : 1.0f / zoomStep, (float) juce::jmax (0, e.x - headerWidth));

        return;
    }

    if (const auto along = wheel.deltaX != 0.0f ? wheel.deltaX : (e.mods.isShiftDown() ? wheel.deltaY : 0.0f);
        along != 0.0f && scale.getMaxScroll() > 0.0f && e.x >= headerWidth)
    {
        setScroll (scale.getScroll() - along * pixelsPerWheelScroll);
        return;
    }

    const auto hit = findHit (e.getPosition());
    const auto* rhythm = document.findRhythm (hit.rhythm);
    const auto delta = wheel.deltaY > 0.0f ? 1 : wheel.deltaY < 0.0f ? -1
                                                                     : 0;

    if (rhythm == nullptr || delta == 0 || ! (hit.field == RowField::steps || hit.field == RowField::bars || hit.field == RowField::played))
    {
        Component::mouseWheelMove (e, wheel);
        return;
    }

    const auto value = stepRowValue (*rhythm, hit.field, delta);

    if (value != stepRowValue (*rhythm, hit.field, 0))
        report (setRowValue (hit.rhythm, hit.field, value));
}

float StepGrid::stepRowValue (const ModulePattern::Rhythm& rhythm, RowField field, int delta)
{
    switch (field)
    {
        case RowField::steps:
            return (float) juce::jlimit (1, ModulePattern::maxSteps, rhythm.steps + delta);
        case RowField::played:
        {
            // A fractional selection moves to the whole number on the side it is moved to.
            const auto from = delta > 0 ? std::floor (rhythm.selection) : delta < 0 ? std::ceil (rhythm.selection)
                                                                                    : rhythm.selection;
            return juce::jlimit (0.0f, (float) rhythm.steps, from + (float) delta);
        }
        case RowField::bars:
        {
            if (delta == 0 || (delta > 0 && rhythm.bars >= barChoices.back()) || (delta < 0 && rhythm.bars <= barChoices.front()))
                return rhythm.bars;

            // The nearest choice on the side moved to, then whole choices further.
            auto index = 0;

            if (delta > 0)
                while (index < (int) barChoices.size() - 1 && barChoices[(size_t) index] <= rhythm.bars)
                    ++index;
            else
            {
                index = (int) barChoices.size() - 1;

                while (index > 0 && barChoices[(size_t) index] >= rhythm.bars)
                    --index;
            }

            index = juce::jlimit (0, (int) barChoices.size() - 1, index + delta - (delta > 0 ? 1 : -1));
            return barChoices[(size_t) index];
        }
        case RowField::onOff:
        case RowField::menu:
        case RowField::none:
            break;
    }

    return 0.0f;
}

juce::Result StepGrid::setRowValue (int rhythm, RowField field, float value)
{
    switch (field)
    {
        case RowField::steps:
            return document.setSteps (rhythm, juce::roundToInt (value));
        case RowField::bars:
            return document.setBars (rhythm, value);
        case RowField::played:
            return document.setSelection (rhythm, value);
        case RowField::onOff:
        case RowField::menu:
        case RowField::none:
            break;
    }

    return juce::Result::fail ("a row has no such value");
}

//==============================================================================
namespace
{
/** Adds a menu's choices in rising order; a value that is none of them (a drag's, a
    file's) is shown ticked where it falls among them, only to say what it is. */
void addChoices (juce::PopupMenu& menu, const std::vector<float>& choices, std::optional<float> current, const juce::String& currentText, const std::function<void (float)>& addChoice)
{
    const auto addCurrent = [&]
    {
        juce::PopupMenu::Item item (currentText + " (now)");
        item.setEnabled (false).setTicked (true);
        menu.addItem (item);
    };
    const auto other = current.has_value() && std::find (choices.begin(), choices.end(), *current) == choices.end();

    for (size_t i = 0; i < choices.size(); ++i)
    {
        if (other && *current < choices[i] && (i == 0 || *current > choices[i - 1]))
            addCurrent();

        addChoice (choices[i]);
    }

    if (other && *current > choices.back())
        addCurrent();
}

std::vector<float> wholeNumbers (int limit)
{
    std::vector<float> numbers;

    for (int n = -limit; n <= limit; ++n)
        numbers.push_back ((float) n);

    return numbers;
}
} // namespace

void StepGrid::takeKeyboardBackFromMenu()
{
    // A menu's window takes the keyboard while it is open, and where no window manager
    // hands it back, its going leaves the keys with no window at all. A click that put the
    // menu away on a box of this window has given the keyboard to that box: it keeps it.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (isShowing() && (focused == nullptr || ! focused->isShowing() || focused->getTopLevelComponent() != getTopLevelComponent()))
        grabKeyboardFocus();
}

void StepGrid::showCellMenu (int rhythm, int beat)
{
    if (document.findRhythm (rhythm) == nullptr)
        return;

    createCellMenu (rhythm, beat).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(), MenuRepaint::afterClosing (*this, [safe = juce::Component::SafePointer<StepGrid> (this), rhythm, beat] (int chosen)
                                                                                                                                                       {
                                                     if (safe != nullptr)
                                                     {
                                                         safe->takeKeyboardBackFromMenu();
                                                         safe->runCellChoice (rhythm, beat, chosen);
                                                     } }));
}

juce::PopupMenu StepGrid::createCellMenu (int rhythm, int beat)
{
    const auto* r = document.findRhythm (rhythm);

    if (r == nullptr || beat < 1 || beat > ModulePattern::maxSteps)
        return {};

    const auto step = r->beats[(size_t) beat - 1];
    const auto grid = document.getPattern().kind == ModulePattern::Kind::grid;

    juce::PopupMenu menu, velocities, lengths;
    menu.addItem (1, step.on ? "Switch off" : "Switch on");
    menu.addItem (2, "Sustain (held until the next note)", ! grid, step.sustain);

    const auto levelName = [] (float value)
    { return value == PatternNotation::softVelocity ? "soft (o)" : value == PatternNotation::mediumVelocity ? "medium (x)"
                                                                                                            : "loud (X)"; };
    addChoices (velocities, { PatternNotation::softVelocity, PatternNotation::mediumVelocity, PatternNotation::loudVelocity }, step.on ? std::optional (step.velocity) : std::nullopt, juce::String (juce::roundToInt (step.velocity * 127.0f)) + " of 127", [&] (float value)
                { velocities.addItem (100 + juce::roundToInt (value * 100.0f), levelName (value), true, step.on && step.velocity == value); });

    addChoices (lengths, { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f }, step.length, Plural::count (step.length, "step", "steps"), [&] (float length)
                { lengths.addItem (300 + juce::roundToInt (length * 4.0f), Plural::count (length, "step", "steps"), ! grid, step.length == length); });

    // What a beat adds to the played note: semitones within an octave either way, and
    // whole octaves; the cell shows the sum in semitones.
    juce::PopupMenu semitones, octaves;
    const auto interval = [] (float n, const char* one, const char* many)
    { return StepInterval::signedText (n) + " " + (std::abs (n) == 1.0f ? one : many); };

    addChoices (semitones, wholeNumbers (maxMenuSemitones), step.semitone, interval (step.semitone, "semitone", "semitones"), [&] (float n)
                { semitones.addItem (semitoneItems + (int) n, interval (n, "semitone", "semitones"), ! grid, step.semitone == n); });
    addChoices (octaves, wholeNumbers (maxMenuOctaves), step.octave, interval (step.octave, "octave", "octaves"), [&] (float n)
                { octaves.addItem (octaveItems + (int) n, interval (n, "octave", "octaves"), ! grid, step.octave == n); });

    menu.addSubMenu ("Velocity", velocities);
    menu.addSubMenu ("Length", lengths, ! grid);
    menu.addSubMenu ("Semitones", semitones, ! grid);
    menu.addSubMenu ("Octaves", octaves, ! grid);

    // The selection's tools act on the selection when the cell is in it, else on the cell.
    const auto range = selection.contains (rhythm, beat) ? selection : StepRange::cell (rhythm, beat);
    addSelectionItems (menu, range);

    return menu;
}

void StepGrid::runCellChoice (int rhythm, int beat, int chosen)
{
    const auto* r = document.findRhythm (rhythm);

    if (r == nullptr || chosen <= 0)
        return;

    const auto step = r->beats[(size_t) beat - 1];
    const auto range = selection.contains (rhythm, beat) ? selection : StepRange::cell (rhythm, beat);

    if (chosen >= selectionItems)
        runSelectionItem (chosen, range);
    else if (chosen == 1)
        report (document.toggleStep (rhythm, beat));
    else if (chosen == 2)
        report (document.setSustain (rhythm, beat, ! step.sustain));
    else if (chosen >= octaveItems - maxMenuOctaves)
        report (document.setInterval (rhythm, beat, step.semitone, (float) (chosen - octaveItems)));
    else if (chosen >= semitoneItems - maxMenuSemitones)
        report (document.setInterval (rhythm, beat, (float) (chosen - semitoneItems), step.octave));
    else if (chosen >= 300)
        report (document.setLength (rhythm, beat, (float) (chosen - 300) / 4.0f));
    else if (chosen >= 100)
        report (document.setVelocity (rhythm, beat, (float) (chosen - 100) / 100.0f));
}

namespace
{
constexpr int stepsItems = 1000, barsItems = 2000, playedItems = 3000, switchItem = 4000;
} // namespace

void StepGrid::showValueMenu (int rhythm, RowField field)
{
    const auto* r = document.findRhythm (rhythm);

    if (r == nullptr)
        return;

    juce::PopupMenu menu;

    if (field == RowField::steps)
        for (int n = 1; n <= ModulePattern::maxSteps; ++n)
            menu.addItem (stepsItems + n, juce::String (n), true, r->steps == n);
    else if (field == RowField::bars)
        for (const auto value : barChoices)
            menu.addItem (barsItems + juce::roundToInt (value * 4.0f), ModuleFile::formatNumber (value), true, r->bars == value);
    else if (field == RowField::played)
        for (int n = 0; n <= r->steps; ++n)
            menu.addItem (playedItems + n, juce::String (n), true, r->selection == (float) n);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (localAreaToGlobal (getFieldBounds (rhythm, field))),
                        MenuRepaint::afterClosing (*this, [safe = juce::Component::SafePointer<StepGrid> (this), rhythm] (int chosen)
                                                   {
                            if (safe != nullptr)
                            {
                                safe->takeKeyboardBackFromMenu();
                                safe->runHeaderChoice (rhythm, chosen);
                            } }));
}

void StepGrid::runHeaderChoice (int rhythm, int chosen)
{
    if (chosen >= euclidean)
        runRowTool (rhythm, chosen);
    else if (chosen >= switchItem)
    {
        if (const auto* r = document.findRhythm (rhythm))
            report (document.setRhythmOn (rhythm, ! r->on));
    }
    else if (chosen >= playedItems)
        report (document.setSelection (rhythm, (float) (chosen - playedItems)));
    else if (chosen >= barsItems)
        report (document.setBars (rhythm, (float) (chosen - barsItems) / 4.0f));
    else if (chosen >= stepsItems)
        report (document.setSteps (rhythm, chosen - stepsItems));
    else if (chosen > 0)
        runRowTool (rhythm, chosen);
}

void StepGrid::showHeaderMenu (int rhythm)
{
    if (document.findRhythm (rhythm) == nullptr)
        return;

    createHeaderMenu (rhythm).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                             MenuRepaint::afterClosing (*this, [safe = juce::Component::SafePointer<StepGrid> (this), rhythm] (int chosen)
                                                                        {
                                                 if (safe != nullptr)
                                                 {
                                                     safe->takeKeyboardBackFromMenu();
                                                     safe->runHeaderChoice (rhythm, chosen);
                                                 } }));
}

juce::PopupMenu StepGrid::createHeaderMenu (int rhythm)
{
    const auto* r = document.findRhythm (rhythm);

    if (r == nullptr)
        return {};

    juce::PopupMenu menu, fill, euclid;

    for (int n = 2; n <= 4; ++n)
        fill.addItem (fillEvery2 - 2 + n, "every " + juce::String (n) + (n == 2 ? "nd" : n == 3 ? "rd"
                                                                                                : "th")
                                              + " step");

    // Each count of hits, spread as evenly as the steps allow, then turned by a rotation.
    for (int hits = 1; hits <= r->steps; ++hits)
    {
        juce::PopupMenu rotations;

        for (int rotation = 0; rotation < r->steps; ++rotation)
            rotations.addItem (euclidean + hits * euclideanHits + rotation, rotation == 0 ? juce::String ("from the first step") : "moved " + Plural::count (rotation, "step", "steps") + " later");

        euclid.addSubMenu (Plural::count (hits, "hit", "hits") + " over " + juce::String (r->steps), rotations);
    }

    menu.addItem (switchItem, r->on ? "Switch off" : "Switch on");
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
    return menu;
}

void StepGrid::runRowTool (int rhythm, int tool)
{
    const auto kind = document.getPattern().kind;
    const auto change = [&] (const juce::String& name, std::function<void (ModulePattern::Rhythm&)> f)
    {
        report (document.replaceRhythm (
            rhythm,
            [&f] (ModulePattern::Rhythm& r)
            { f (r); return juce::Result::ok(); },
            name));
    };

    if (tool == clearRow)
        change ("Clear", [] (auto& r)
                { RowTools::clear (r); });
    else if (tool == shiftLeft)
        change ("Shift left", [] (auto& r)
                { RowTools::shift (r, -1); });
    else if (tool == shiftRight)
        change ("Shift right", [] (auto& r)
                { RowTools::shift (r, 1); });
    else if (tool == reverseRow)
        change ("Reverse", [] (auto& r)
                { RowTools::reverse (r); });
    else if (tool == duplicateRow)
        report (document.duplicateRhythm (rhythm));
    else if (tool == removeRow)
        report (document.removeRhythm (rhythm));
    else if (tool == copyRow)
    {
        if (const auto* r = document.findRhythm (rhythm))
            juce::SystemClipboard::copyTextToClipboard (RowTools::toText (*r, kind));
    }
    else if (tool == pasteRow)
    {
        const auto text = juce::SystemClipboard::getTextFromClipboard();
        report (document.replaceRhythm (
            rhythm,
            [&] (ModulePattern::Rhythm& r)
            { return RowTools::fromText (text, kind, rhythm, r); },
            "Paste"));
    }
    else if (tool >= euclidean)
        report (document.replaceRhythm (
            rhythm,
            [&] (ModulePattern::Rhythm& r)
            { return RowTools::fillEuclidean (r, kind, (tool - euclidean) / euclideanHits, (tool - euclidean) % euclideanHits); },
            "Euclidean fill"));
    else if (tool >= fillEvery2)
        change ("Fill", [&] (auto& r)
                { RowTools::fillEvery (r, kind, tool - fillEvery2 + 2); });
}

//==============================================================================
void StepGrid::moveCursor (int rows, int beats, bool extend)
{
    const auto& rhythms = document.getPattern().rhythms;

    if (rhythms.empty())
        return;

    if (extend && selection.isEmpty())
        std::tie (anchorRhythm, anchorBeat) = std::pair (cursorRhythm, cursorBeat);

    const auto row = juce::jlimit (0, (int) rhythms.size() - 1, juce::jmax (0, rowOf (cursorRhythm)) + rows);
    const auto& rhythm = rhythms[(size_t) row];
    setCursor (rhythm.index, juce::jlimit (1, rhythm.steps, cursorBeat + beats));
    setSelection (extend ? StepRange (anchorRhythm, anchorBeat, cursorRhythm, cursorBeat) : StepRange());
}

void StepGrid::setSelection (const StepRange& range)
{
    if (range == selection)
        return;

    repaint (getRangeBounds (selection).expanded (2));
    selection = range;
    repaint (getRangeBounds (selection).expanded (2));
}

StepRange StepGrid::editedRange() const
{
    return selection.isEmpty() ? StepRange::cell (cursorRhythm, cursorBeat) : selection;
}

juce::Rectangle<int> StepGrid::getRangeBounds (const StepRange& range) const
{
    juce::Rectangle<int> area;

    for (const auto index : range.rhythmsIn (document.getPattern()))
    {
        const auto* rhythm = document.findRhythm (index);
        const auto last = juce::jmin (range.getLastBeat(), rhythm->steps);

        if (range.getFirstBeat() <= last)
            area = area.getUnion (getCellBounds (index, range.getFirstBeat()).getUnion (getCellBounds (index, last)));
    }

    return area;
}

void StepGrid::paintSelection (juce::Graphics& g)
{
    if (selection.isEmpty())
        return;

    // Each row's own part of the block, then one outline round the whole.
    g.setColour (lengthColour.withAlpha (0.18f));

    for (const auto index : selection.rhythmsIn (document.getPattern()))
        g.fillRect (getRangeBounds (StepRange (index, selection.getFirstBeat(), index, selection.getLastBeat())));

    g.setColour (lengthColour.withAlpha (0.9f));
    g.drawRect (getRangeBounds (selection), 2);
}

void StepGrid::paintFocusFrame (juce::Graphics& g)
{
    if (! hasKeyboardFocus (false))
        return;

    g.setColour (lengthColour);
    g.drawRect (getLocalBounds(), 2);
}

void StepGrid::focusGained (FocusChangeType)
{
    repaint();
}

void StepGrid::focusLost (FocusChangeType)
{
    repaint();
}

void StepGrid::showReadout (const juce::String& text)
{
    // Above the cell dragged, or below it in the first row, inside the grid.
    const auto cell = getCellBounds (pressed.rhythm, pressed.beat);
    const auto width = juce::roundToInt (readout.getFont().getStringWidthFloat (text)) + 12;
    auto area = juce::Rectangle<int> (width, 18).withCentre ({ cell.getCentreX(), cell.getY() - 11 });

    if (area.getY() < 0)
        area.setY (cell.getBottom() + 2);

    readout.setText (text, juce::dontSendNotification);
    readout.setBounds (area.constrainedWithin (getLocalBounds()));
    readout.setVisible (true);
}

void StepGrid::dragInterval (const juce::MouseEvent& e)
{
    // Semitones with Ctrl, octaves with Ctrl and Shift, from the values at the press; a
    // drag past the bounds stops at them.
    const auto octaves = e.mods.isShiftDown();
    drag = octaves ? Drag::octaves : Drag::semitones;

    if (const auto allowed = StepInterval::checkTransposable (stepAtPress, document.getPattern().kind); allowed.failed())
    {
        report (allowed);
        return;
    }

    const auto by = juce::roundToInt (-(float) e.getDistanceFromDragStartY() / (octaves ? pixelsPerOctave : pixelsPerSemitone));
    auto step = stepAtPress;
    step.semitone = StepInterval::move (step.semitone, octaves ? 0 : by, StepInterval::maxSemitones);
    step.octave = StepInterval::move (step.octave, octaves ? by : 0, StepInterval::maxOctaves);

    if (const auto* rhythm = document.findRhythm (pressed.rhythm); rhythm != nullptr && ! (rhythm->beats[(size_t) pressed.beat - 1] == step))
        report (document.setInterval (pressed.rhythm, pressed.beat, step.semitone, step.octave));

    const auto played = StepInterval::played (step);
    showReadout (StepInterval::signedText ((float) played) + (std::abs (played) == 1 ? " semitone" : " semitones"));
}

juce::StringArray StepGrid::getKeyHelp()
{
    return {
        "Click: switch a step on or off",
        "Drag up or down: velocity (1 to 127)",
        "Shift-drag right or up: longer; left or down: shorter",
        "Ctrl-drag up or down: semitones; Ctrl+Shift-drag: octaves",
        "Shift-click, Shift+arrows: select steps from the cursor; Ctrl+A: all; Escape: none",
        "Right-click: exact values, the selection's tools",
        "Arrows: move the cursor",
        "Space: switch on or off; 1 to 9: velocity; s: sustain; + and -: length",
        "Alt+Up / Alt+Down: a semitone up or down",
        "Alt+Shift+Up / Alt+Shift+Down: an octave up or down",
        "Alt+Left / Alt+Right: nudge a step earlier or later",
        "Delete: clear; Ctrl+C, Ctrl+X, Ctrl+V: copy, cut, paste (the row without a selection)",
        "[ and ]: fewer or more steps; o: the row on or off; Ctrl+D: duplicate the row",
        "The keys act on the selection, else on the cursor's step, while the grid has the keyboard (framed)",
    };
}

juce::String StepGrid::getTooltip()
{
    const auto hit = findHit (getMouseXYRelative());

    if (hit.rhythm < 0 || (hit.onHeader && hit.field == RowField::none) || (! hit.onHeader && hit.beat <= 0))
        return {};

    return describeControl (hit.onHeader ? hit.field : RowField::none);
}

juce::String StepGrid::describeControl (RowField field)
{
    switch (field)
    {
        case RowField::onOff:
            return "Switches the rhythm on or off";
        case RowField::steps:
            return "The rhythm's steps: drag up or down or turn the wheel to change them, click to pick";
        case RowField::bars:
            return "The bars the rhythm's steps span: drag up or down or turn the wheel, click to pick";
        case RowField::played:
            return "How many of the steps play before the rhythm starts again: drag, wheel or click";
        case RowField::menu:
            return "The row tools: clear, copy, paste, duplicate, shift, reverse, fill, Euclidean, remove (or right-click the row)";
        case RowField::none:
            break;
    }

    return "Click: on or off. Drag up or down: velocity. Shift-drag right or up: longer, left or down: shorter. "
           "Ctrl-drag up or down: semitones (with Shift: octaves). Shift-click: select from the cursor. "
           "Right-click: exact values and the selection's tools.";
}

bool StepGrid::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    // With Ctrl held the text character is a control code, so commands go by the key.
    const auto letter = juce::CharacterFunctions::toLowerCase (mods.isCommandDown() || key.getTextCharacter() == 0 ? (juce::juce_wchar) code : key.getTextCharacter());
    const auto vertical = code == juce::KeyPress::upKey ? -1 : code == juce::KeyPress::downKey ? 1
                                                                                               : 0;
    const auto horizontal = code == juce::KeyPress::leftKey ? -1 : code == juce::KeyPress::rightKey ? 1
                                                                                                    : 0;

    if (mods.isCommandDown() && ! mods.isAltDown())
    {
        if (letter == 'c')
            copyRange (selection, false);
        else if (letter == 'x')
            copyRange (selection, true);
        else if (letter == 'v')
            pasteAt (selection);
        else if (letter == 'a' && ! document.getPattern().rhythms.empty())
            setSelection (StepRange (document.getPattern().rhythms.front().index, 1, document.getPattern().rhythms.back().index, ModulePattern::maxSteps));
        else if (letter == 'd')
            runRowTool (cursorRhythm, duplicateRow);
        else
            return false; // undo, redo and the file commands are the window's

        return true;
    }

    if (mods.isAltDown() && ! mods.isCommandDown())
    {
        if (vertical != 0)
        {
            report (RangeEdits::transpose (document, editedRange(), mods.isShiftDown() ? 0 : -vertical, mods.isShiftDown() ? -vertical : 0));
            return true;
        }

        if (horizontal != 0)
        {
            nudge (editedRange(), horizontal);
            return true;
        }

        return false;
    }

    if (vertical != 0 || horizontal != 0)
    {
        moveCursor (vertical, horizontal, mods.isShiftDown());
        return true;
    }

    if (code == juce::KeyPress::escapeKey && ! selection.isEmpty())
    {
        setSelection ({});
        return true;
    }

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        report (RangeEdits::clear (document, editedRange(), "Delete"));
        return true;
    }

    return ! mods.isAltDown() && runStepKey (key);
}

bool StepGrid::runStepKey (const juce::KeyPress& key)
{
    const auto letter = juce::CharacterFunctions::toLowerCase (key.getTextCharacter() == 0 ? (juce::juce_wchar) key.getKeyCode() : key.getTextCharacter());
    const auto r = cursorRhythm, b = cursorBeat;
    const auto* rhythm = document.findRhythm (r);

    if (rhythm == nullptr)
        return false;

    const auto& step = rhythm->beats[(size_t) b - 1];
    constexpr float lengthKeyStep = 0.25f;

    if (key.getKeyCode() == juce::KeyPress::spaceKey)
        report (document.toggleStep (r, b));
    else if (letter >= '1' && letter <= '9')
        report (document.setVelocity (r, b, (float) (letter - '0') / 9.0f));
    else if (letter == 's')
        report (document.setSustain (r, b, ! step.sustain));
    else if (letter == '+' || letter == '=')
        report (document.setLength (r, b, step.length + lengthKeyStep));
    else if (letter == '-')
        report (document.setLength (r, b, juce::jmax (0.0f, step.length - lengthKeyStep)));
    else if (letter == ']')
        report (document.setSteps (r, rhythm->steps + 1));
    else if (letter == '[')
        report (document.setSteps (r, rhythm->steps - 1));
    else if (letter == 'o')
        report (document.setRhythmOn (r, ! rhythm->on));
    else
        return false;

    return true;
}

void StepGrid::copyRange (const StepRange& range, bool cut)
{
    if (range.isEmpty())
    {
        runRowTool (cursorRhythm, copyRow);

        if (cut)
            runRowTool (cursorRhythm, clearRow);

        return;
    }

    juce::SystemClipboard::copyTextToClipboard (RangeEdits::toText (document.getPattern(), range));

    if (cut)
        report (RangeEdits::clear (document, range, "Cut"));
}

void StepGrid::pasteAt (const StepRange& at)
{
    const auto text = juce::SystemClipboard::getTextFromClipboard();

    // Copied steps go from the block's first cell, or the cursor's; a row's text
    // replaces the cursor's row.
    if (! RangeEdits::holdsSteps (text))
    {
        runRowTool (cursorRhythm, pasteRow);
        return;
    }

    const auto rows = at.rhythmsIn (document.getPattern());
    StepRange pasted;
    const auto result = rows.empty() ? RangeEdits::paste (document, text, cursorRhythm, cursorBeat, pasted)
                                     : RangeEdits::paste (document, text, rows.front(), at.getFirstBeat(), pasted);
    report (result);

    if (result.wasOk())
    {
        setCursor (pasted.getFirstRhythm(), pasted.getFirstBeat());
        std::tie (anchorRhythm, anchorBeat) = std::pair (pasted.getFirstRhythm(), pasted.getFirstBeat());
        setSelection (pasted);
    }
}

void StepGrid::nudge (const StepRange& range, int by)
{
    const auto nudged = RangeEdits::nudge (document, range, by);
    report (nudged);

    if (nudged.failed())
        return;

    // The selection and the cursor go with the steps they were on.
    if (range.contains (cursorRhythm, cursorBeat))
        setCursor (cursorRhythm, cursorBeat + by);

    if (range == selection)
    {
        anchorBeat += by;
        setSelection (selection.movedBy (by));
    }
}

namespace
{
enum SelectionItem
{
    copyItem = selectionItems,
    cutItem,
    pasteItem,
    deleteItem,
    nudgeLeftItem,
    nudgeRightItem,
    semitoneUpItem,
    semitoneDownItem,
    octaveUpItem,
    octaveDownItem,
    scaleItems = selectionItems + 100 // + the percentage
};

constexpr std::array<int, 8> scalePercentages { 25, 50, 75, 90, 110, 125, 150, 200 };
} // namespace

void StepGrid::addSelectionItems (juce::PopupMenu& menu, const StepRange& range)
{
    const auto rows = (int) range.rhythmsIn (document.getPattern()).size();
    const auto grid = document.getPattern().kind == ModulePattern::Kind::grid;
    menu.addSeparator();
    menu.addSectionHeader (range == selection ? "Selection: " + juce::String (rows) + (rows == 1 ? " row" : " rows") + " of " + juce::String (range.getWidth()) + (range.getWidth() == 1 ? " step" : " steps")
                                              : juce::String ("This step"));
    menu.addItem (copyItem, "Copy");
    menu.addItem (cutItem, "Cut");
    menu.addItem (pasteItem, "Paste here", RangeEdits::holdsSteps (juce::SystemClipboard::getTextFromClipboard()));
    menu.addItem (deleteItem, "Delete");
    menu.addItem (nudgeLeftItem, "Nudge a step earlier");
    menu.addItem (nudgeRightItem, "Nudge a step later");

    juce::PopupMenu transpose, scaling;
    transpose.addItem (semitoneUpItem, "A semitone up");
    transpose.addItem (semitoneDownItem, "A semitone down");
    transpose.addItem (octaveUpItem, "An octave up");
    transpose.addItem (octaveDownItem, "An octave down");
    menu.addSubMenu ("Transpose", transpose, ! grid);

    for (const auto percent : scalePercentages)
        scaling.addItem (scaleItems + percent, juce::String (percent) + "%");

    menu.addSubMenu ("Scale velocities", scaling);
}

void StepGrid::runSelectionItem (int chosen, const StepRange& range)
{
    // The items act on the block the menu was opened for, as the keys act on the selection.
    if (chosen >= scaleItems)
        report (RangeEdits::scaleVelocities (document, range, (float) (chosen - scaleItems) / 100.0f));
    else if (chosen == copyItem || chosen == cutItem)
        copyRange (range, chosen == cutItem);
    else if (chosen == pasteItem)
        pasteAt (range);
    else if (chosen == deleteItem)
        report (RangeEdits::clear (document, range, "Delete"));
    else if (chosen == semitoneUpItem || chosen == semitoneDownItem)
        report (RangeEdits::transpose (document, range, chosen == semitoneUpItem ? 1 : -1, 0));
    else if (chosen == octaveUpItem || chosen == octaveDownItem)
        report (RangeEdits::transpose (document, range, 0, chosen == octaveUpItem ? 1 : -1));
    else if (chosen == nudgeLeftItem || chosen == nudgeRightItem)
        nudge (range, chosen == nudgeLeftItem ? -1 : 1);
}
