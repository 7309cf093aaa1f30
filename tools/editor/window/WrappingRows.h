#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/** Lays controls out left to right in rows of one height, starting a new row where the
    next group does not fit, so that no control is ever pushed out of a narrow window.

    A group (a button, or a label with its box) stays on one row; groups are set apart by
    a gap. An item that stretches takes its share of what its row leaves over.
*/
class WrappingRows final
{
public:
    /** Adds a control of a given width; startsGroup false keeps it on the row of the item
        before it (a box after its label). */
    void add (juce::Component& component, int width, bool startsGroup = true, bool stretches = false);

    /** Adds a button as wide as its text needs. */
    void addButton (juce::Button& button);

    /** Places every item in the area from its top; gives the height the rows take. */
    int layOut (juce::Rectangle<int> area) const;

    /** The height the rows take at a width, without moving anything. */
    int getHeightFor (int width) const;

    static constexpr int rowHeight = 28, rowGap = 4, groupGap = 10, itemGap = 4;

private:
    struct Item
    {
        juce::Component* component = nullptr;
        int width = 0;
        bool startsGroup = true, stretches = false;
    };

    /** Each item's place; the height is the bottom of the last row. */
    int place (int width, std::vector<juce::Rectangle<int>>& places) const;

    std::vector<Item> items;

    JUCE_LEAK_DETECTOR (WrappingRows)
};
