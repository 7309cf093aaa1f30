#include "patterneditor/LossQuestion.h"

void LossQuestion::show (juce::Component* over, const juce::String& edit, bool toGrid, const juce::StringArray& losses, std::function<void (bool)> answer)
{
    const auto action = edit == "Kind" ? juce::String (toGrid ? "Switch to grid" : "Switch to detailed") : juce::String ("Lower the steps");
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, action + "?", "This drops:\n- " + losses.joinIntoString ("\n- ") + "\n\nUndo brings it back.", action, "Cancel", over, juce::ModalCallbackFunction::create ([answer] (int result)
                                                                                                                                                                                                                                           { answer (result != 0); }));
}
