#include "patterneditor/EditorQuestion.h"

#include "patterneditor/PatternPanel.h"

namespace
{
// The space AlertWindow leaves left of the text for an icon.
constexpr int iconColumn = 80;
constexpr int iconSize = 48;
constexpr int textTop = 30;
} // namespace

/** The editor's colours; the stock look draws its icon partly outside the window. */
class EditorQuestion::Look final : public juce::LookAndFeel_V4
{
public:
    Look() { PatternPanel::setUpColours (*this); }

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&, juce::TextLayout& textLayout) override
    {
        const auto bounds = alert.getLocalBounds().toFloat();
        g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
        g.fillRect (bounds);
        g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
        g.drawRect (bounds, 1.0f);

        const juce::Rectangle<float> icon ((float) (iconColumn - iconSize) / 2.0f, (float) textTop, (float) iconSize, (float) iconSize);
        g.setColour (juce::Colour (0xff00b0b9).withAlpha (0.5f));
        g.fillEllipse (icon);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font ((float) iconSize * 0.7f, juce::Font::bold));
        g.drawText ("?", icon, juce::Justification::centred, false);

        g.setColour (alert.findColour (juce::AlertWindow::textColourId));
        textLayout.draw (g, juce::Rectangle<float> ((float) iconColumn, (float) textTop, bounds.getWidth() - (float) iconColumn - 10.0f, bounds.getHeight() - (float) (getAlertWindowButtonHeight() + 20)));
    }
};

EditorQuestion::EditorQuestion (const juce::String& title, const juce::String& message, const std::vector<Answer>& answers, juce::Component* over)
    : AlertWindow (title, message, juce::MessageBoxIconType::QuestionIcon, over)
{
    setLookAndFeel (&look.get());

    for (size_t i = 0; i < answers.size(); ++i)
        addButton (answers[i].text, (int) i + 1, answers[i].key);

    setEscapeKeyCancels (true);
}

EditorQuestion::~EditorQuestion()
{
    setLookAndFeel (nullptr);
}

void EditorQuestion::ask (const juce::String& title,
                          const juce::String& message,
                          const std::vector<Answer>& answers,
                          juce::Component* over,
                          std::function<void (int)> chosen)
{
    // The keyboard goes back where it was once the question's window is gone (its going
    // takes the focus with it); asked from a menu, which had it and is gone, to the window
    // the question is over.
    juce::Component::SafePointer<juce::Component> focused (juce::Component::getCurrentlyFocusedComponent()), window (over);
    auto* question = new EditorQuestion (title, message, answers, over);
    question->enterModalState (true, juce::ModalCallbackFunction::create ([chosen, focused, window] (int result)
                                                                          {
                                                                              juce::MessageManager::callAsync ([focused, window]
                                                                                                               {
                                                                                                                   if (focused != nullptr && focused->isShowing())
                                                                                                                       focused->grabKeyboardFocus();
                                                                                                                   else if (window != nullptr && window->isShowing())
                                                                                                                       window->grabKeyboardFocus(); });
                                                                              chosen (result - 1); }),
                               true);
}
