#include "patterneditor/MenuRepaint.h"

std::function<void (int)> MenuRepaint::afterClosing (juce::Component& over, std::function<void (int)> chosen)
{
    return [window = juce::Component::SafePointer<juce::Component> (&over), chosen = std::move (chosen)] (int result)
    {
        // The whole window, not the menu's area: a submenu may have stood anywhere over
        // it, and the menu's windows are gone by the time this runs.
        if (window != nullptr)
            window->getTopLevelComponent()->repaint();

        if (chosen)
            chosen (result);
    };
}

void MenuRepaint::whenOpenMenuCloses (juce::Component& over)
{
    // A menu shown with showMenuAsync is the modal component from then until it closes, and
    // the callbacks attached to it run when it does.
    if (auto* menu = juce::Component::getCurrentlyModalComponent())
        juce::ModalComponentManager::getInstance()->attachCallback (menu, juce::ModalCallbackFunction::create (afterClosing (over, {})));
}
