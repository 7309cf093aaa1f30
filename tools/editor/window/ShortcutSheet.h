#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Every key and mouse gesture of the editor, over the whole window, read from the one
    table the window runs its keys by (EditorShortcuts). F1, "?", Escape or a click closes
    it.
*/
class ShortcutSheet final : public juce::Component
{
public:
    ShortcutSheet();

    /** Shows the sheet and gives it the keyboard (so that Escape reaches it). */
    void open();
    void close();

    std::function<void()> onClose;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The card the table is drawn on, in this component's coordinates. */
    juce::Rectangle<int> getCardBounds() const;

    /** The widths of the columns at full size: the window's keys and gestures, what they
        do, and the grid's lines. Each is as wide as its longest text, so none is cut. */
    struct Columns
    {
        int label, text, grid;
    };
    static Columns getColumns();

    static const char* const gridHeading;

private:
    juce::TextButton closeButton { "Close" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutSheet)
};
