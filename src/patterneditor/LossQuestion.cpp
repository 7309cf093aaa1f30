#include "patterneditor/LossQuestion.h"

#include "patterneditor/EditorQuestion.h"

juce::String LossQuestion::actionFor (const juce::String& edit, bool toGrid)
{
    return edit == "Kind" ? juce::String (toGrid ? "Switch to grid" : "Switch to detailed") : juce::String ("Lower the steps");
}

juce::String LossQuestion::describe (const juce::StringArray& losses)
{
    return "This drops:\n- " + losses.joinIntoString ("\n- ") + "\n\nUndo brings it back.";
}

void LossQuestion::show (juce::Component* over, const juce::String& edit, bool toGrid, const juce::StringArray& losses, std::function<void (bool)> answer)
{
    const auto action = actionFor (edit, toGrid);
    EditorQuestion::ask (action + "?", describe (losses), { { action, juce::KeyPress (juce::KeyPress::returnKey) }, { "Cancel", {} } }, over, [answer] (int chosen)
                         { answer (chosen == 0); });
}
