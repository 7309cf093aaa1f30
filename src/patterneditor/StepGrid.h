#pragma once

#include "patterneditor/PatternDocument.h"
#include "patterneditor/StepGridScale.h"
#include "patterneditor/StepRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

//==============================================================================
/** Every rhythm of the pattern as a row of step cells, drawn as the pattern pictures draw
    them: cells shaded by velocity, the sounding length as a bar beneath, an arrow for a
    sustained note, steps past the played selection hollow, bar lines through the row.

    A row's header holds its controls: the on/off switch, then its steps, bars and played
    steps as value boxes (a drag up or down or the mouse wheel moves the value, a click
    lists the values to choose from) and a menu of the row tools. A click on a cell toggles
    it, a drag up or down sets its velocity, a drag with Shift its length (right or up
    longer, left or down shorter), a drag with Ctrl its semitones and with Ctrl+Shift its
    octaves; the value is shown while it is dragged. Shift-click selects the block of steps
    from the cursor to the cell clicked. The cell menu sets sustain and exact values, and
    holds the selection's tools. Every change is one of the document's undoable edits, a
    drag one undo step.

    The grid takes the keyboard when clicked and draws a frame round itself while it has
    it; its keys (getKeyHelp) act only then, so a key typed into a text box never reaches
    it. The cursor is drawn as a frame on its cell, the selection as a shaded block.

    A ruler runs above the rows: step numbers, or at time scale ("Time scale" at its left)
    bar numbers, where every step is as wide as the time it lasts, so that rows of
    different lengths line up. Ctrl with the mouse wheel (or the ruler's - and +) zooms in
    across; the wheel sideways, Shift with the wheel or the ruler's scroll bar then moves
    along the rows. Every cell is placed by getCellBounds, which hit-testing follows.
*/
class StepGrid final : public juce::Component, public juce::TooltipClient, private juce::ScrollBar::Listener
{
public:
    explicit StepGrid (PatternDocument& document);

    /** Reports what an edit was refused for (or an empty string once one succeeds). */
    std::function<void (const juce::String&)> onMessage;

    enum RowTool
    {
        clearRow = 1,
        copyRow,
        pasteRow,
        duplicateRow,
        shiftLeft,
        shiftRight,
        reverseRow,
        removeRow,
        fillEvery2 = 100, // + 2, 3, 4 (fillEvery2 - 2 + n)
        euclidean = 10000 // + hits * euclideanHits + rotation
    };

    static constexpr int euclideanHits = 100;

    /** Runs a row tool on a rhythm, as its header's menu does: one undoable edit (copy and
        paste go through the system clipboard). */
    void runRowTool (int rhythm, int tool);

    /** The controls of a row's header. */
    enum class RowField
    {
        none,
        onOff,
        steps,
        bars,
        played,
        menu
    };

    static constexpr int headerWidth = 290;
    static constexpr int rowHeight = 20;
    static constexpr int maxRowHeight = 44;
    static constexpr int rulerHeight = 20; // above the rows

    /** Draws every step as wide as the time it lasts, or every step alike. */
    void setTimeScale (bool timeScale);
    bool isTimeScale() const noexcept { return scale.getMode() == StepGridScale::Mode::time; }

    /** Zooms in across the cells (1 shows the whole rows), keeping the left edge's step in place. */
    void setZoom (float zoom);
    float getZoom() const noexcept { return scale.getZoom(); }

    /** Moves along the rows, in pixels, when zoomed in. */
    void setScroll (float pixels);
    float getScroll() const noexcept { return scale.getScroll(); }

    juce::Button& getTimeScaleButton() noexcept { return timeScaleButton; }

    /** The cell of a rhythm's beat (1-based), or an empty rectangle for one not shown (at
        time scale, past the row's steps; scrolled out of sight); the part in sight of one
        scrolled half out. */
    juce::Rectangle<int> getCellBounds (int rhythm, int beat) const;

    /** A control of a rhythm's header, or an empty rectangle where the kind has none (a
        grid layer's bars and played steps are fixed). */
    juce::Rectangle<int> getFieldBounds (int rhythm, RowField field) const;

    /** A row's value moved by whole steps, as a drag or the wheel moves it: steps and played
        steps by one, bars through barChoices; kept within what the row allows. */
    static float stepRowValue (const ModulePattern::Rhythm& rhythm, RowField field, int delta);

    /** Sets a row's steps, bars or played steps through the document. */
    juce::Result setRowValue (int rhythm, RowField field, float value);

    static constexpr std::array<float, 10> barChoices { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f };

    /** The height the grid needs for its rows. */
    int getNeededHeight() const;

    void setCursor (int rhythm, int beat);

    /** Moves the cursor by rows and steps within the rows' steps; with extend, the
        selection grows from where it started to the cursor, else it ends. */
    void moveCursor (int rows, int beats, bool extend = false);

    /** Selects a block of steps (empty for none). */
    void setSelection (const StepRange& range);

    /** The menus a right-click on a cell and a click on a row's dots open, and what a
        choice from the row's menus does (the cell menu runs its own choices). */
    juce::PopupMenu createCellMenu (int rhythm, int beat);
    juce::PopupMenu createHeaderMenu (int rhythm);
    void runHeaderChoice (int rhythm, int chosen);

    /** The grid's keys and mouse gestures, a line each ("Alt+Up / Alt+Down: ..."), for the
        window's help. */
    static juce::StringArray getKeyHelp();

    /** The beat each rhythm's playhead is on (1-based, 0 for none), from the owner. */
    void setPlayingBeats (std::vector<std::pair<int, int>> rhythmAndBeat);

    /** Brings the grid up to date with the document: repaints the cells and rows that
        differ from what it last showed, or everything when the rows themselves changed. */
    void showPattern();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    juce::String getTooltip() override;

    /** What a row's control, or (with RowField::none) a step cell, does, as its tooltip says. */
    static juce::String describeControl (RowField field);

    /** The ruler's place: the grid's top, or in a view that scrolls the rows, the top of
        what it shows (the ruler stays in sight, drawn over the rows scrolled under it). */
    juce::Rectangle<int> getRulerBounds() const;

    /** The largest length a drag sets, in steps. */
    static constexpr float maxDraggedLength = 8.0f;

private:
    // Tests that read the cursor, the selection and a drag's readout.
    friend struct StepGridTestAccess;

    struct Hit
    {
        int rhythm = -1, beat = 0;
        bool onHeader = false;
        RowField field = RowField::none;
    };

    Hit findHit (juce::Point<int> position) const;
    void layOutRuler();
    int rowOf (int rhythm) const;
    int rowTop (int row) const;
    int currentRowHeight() const;
    float stepWidth (int rhythm) const;
    juce::Rectangle<int> getCellSpan (int rhythm, int beat) const;
    juce::Rectangle<int> getCellsArea() const;
    float longestBars() const;
    void updateScale();
    void zoomBy (float factor, float x);
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void paintRuler (juce::Graphics& g);
    void report (const juce::Result& result);
    void takeKeyboardBackFromMenu();
    void showCellMenu (int rhythm, int beat);
    void showHeaderMenu (int rhythm);
    void showValueMenu (int rhythm, RowField field);
    void runCellChoice (int rhythm, int beat, int chosen);
    static juce::String describeField (const ModulePattern::Rhythm& rhythm, RowField field);
    void paintRow (juce::Graphics& g, const ModulePattern::Rhythm& rhythm, int row, juce::Rectangle<int> clip);
    void paintHeader (juce::Graphics& g, const ModulePattern::Rhythm& rhythm, int top, int h);
    juce::Rectangle<int> getRowBounds (int rhythm) const;
    juce::Rectangle<int> getStepArea (const ModulePattern::Rhythm& rhythm, int beat) const;
    void repaintCell (int rhythm, int beat);

    // The selection, the keyboard and the value shown while dragging.
    enum class Drag
    {
        none,
        velocity,
        length,
        semitones,
        octaves
    };

    StepRange editedRange() const;
    juce::Rectangle<int> getRangeBounds (const StepRange& range) const;
    void paintSelection (juce::Graphics& g);
    void paintFocusFrame (juce::Graphics& g);
    void showReadout (const juce::String& text);
    void dragInterval (const juce::MouseEvent& e);
    bool runStepKey (const juce::KeyPress& key);
    void copyRange (const StepRange& range, bool cut);
    void pasteAt (const StepRange& at);
    void nudge (const StepRange& range, int by);
    void addSelectionItems (juce::PopupMenu& menu, const StepRange& range);
    void runSelectionItem (int chosen, const StepRange& range);

    PatternDocument& document;
    int cursorRhythm = 0, cursorBeat = 1;
    int rulerTop = 0; // where the ruler is drawn: the top of what an enclosing view shows
    Hit pressed;
    bool dragged = false;
    Drag drag = Drag::none;
    float velocityAtPress = 0.0f, lengthAtPress = 0.0f;
    ModulePattern::Step stepAtPress;
    StepRange selection;
    int anchorRhythm = 0, anchorBeat = 1;
    juce::Label readout;
    ModulePattern::Rhythm rowAtPress;
    std::vector<std::pair<int, int>> playing;

    StepGridScale scale;
    juce::ToggleButton timeScaleButton { "Time scale" };
    juce::TextButton zoomOutButton { "-" }, zoomInButton { "+" };
    juce::ScrollBar scrollBar { false };

    // What was painted last, to repaint only what an edit changed.
    ModulePattern::Kind shownKind = ModulePattern::Kind::detailed;
    std::vector<ModulePattern::Rhythm> shownRhythms;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepGrid)
};
