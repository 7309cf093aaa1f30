#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** A panel over the window's lower part that shows a long text whole (an import's report,
    a message too long for the message line), with its title and a button that closes it;
    Escape closes it too.
*/
class ReportPanel final : public juce::Component
{
public:
    ReportPanel();

    /** Shows the text and makes the panel visible. */
    void show (const juce::String& title, const juce::String& text);

    juce::String getTitle() const { return title; }
    juce::String getText() const { return body.getText(); }

    /** Called once the panel has hidden itself. */
    std::function<void()> onClose;

    void close();

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    juce::String title;
    juce::TextEditor body;
    juce::TextButton closeButton { "Close" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReportPanel)
};
