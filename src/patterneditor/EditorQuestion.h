#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/** A question either pattern editor (the standalone editor's window, the plug-in's pattern
    window) asks in a window of its own, with a button for each answer and a key for each,
    drawn in the pattern pictures' colours with its icon whole inside the window.
*/
class EditorQuestion final : public juce::AlertWindow
{
public:
    struct Answer
    {
        juce::String text;
        juce::KeyPress key;
    };

    /** Escape gives no answer (-1), as a cancel does. */
    EditorQuestion (const juce::String& title, const juce::String& message, const std::vector<Answer>& answers, juce::Component* over);
    ~EditorQuestion() override;

    /** Shows a question over the component and calls back with the index of the chosen
        answer, or -1 when it was put away without one; the keyboard focus goes back to
        where it was first. */
    static void ask (const juce::String& title,
                     const juce::String& message,
                     const std::vector<Answer>& answers,
                     juce::Component* over,
                     std::function<void (int)> chosen);

private:
    class Look;
    juce::SharedResourcePointer<Look> look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorQuestion)
};
