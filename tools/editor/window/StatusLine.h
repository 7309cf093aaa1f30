#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** The window's line of messages: a message is shown whole, wrapped onto a second line
    where it needs one. One longer than two lines keeps its first two and a "Show all"
    button that hands the whole message to the owner to show in a panel, so no message is
    ever cut off unseen.
*/
class StatusLine final : public juce::Component
{
public:
    StatusLine();

    void setMessage (const juce::String& text);
    const juce::String& getMessage() const noexcept { return message; }

    /** True while the message needs more than the line's two lines (the button shows). */
    bool needsMoreRoom() const;

    /** Asked for by "Show all", with the whole message. */
    std::function<void (const juce::String&)> onShowAll;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int lineHeight = 17, maxLines = 2, height = maxLines * lineHeight + 6;
    static constexpr float fontHeight = 14.0f;

private:
    // Tests that press "Show all".
    friend struct StatusLineTestAccess;

    int linesNeeded (int width) const;
    juce::TextLayout makeLayout (int width) const;
    juce::Rectangle<int> getTextArea() const;

    juce::String message;
    juce::TextButton showAllButton { "Show all" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusLine)
};
