#include "patterneditor/MenuComboBox.h"

#include "patterneditor/MenuRepaint.h"

void MenuComboBox::showPopup()
{
    juce::ComboBox::showPopup();
    MenuRepaint::whenOpenMenuCloses (*this);
}
