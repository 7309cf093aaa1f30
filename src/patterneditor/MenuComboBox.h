#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** A combo box whose menu leaves no picture of itself on the window once it has closed,
    as the menus MenuRepaint::afterClosing wraps: the box holds its menu's callback itself,
    so the repaint is attached to the menu as it opens.
*/
class MenuComboBox final : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    void showPopup() override;
};
