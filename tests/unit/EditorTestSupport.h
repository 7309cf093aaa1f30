#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>

#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
namespace juce
{
// JUCE's own message-loop step; the public loop runners need modal loops, which the
// plug-in's configuration switches off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace editortest
{
const juce::Colour mauve { 0xffac6675 };
const juce::Colour lightRose { 0xffda8497 };
const juce::Colour roseBrown { 0xffb76e7e };
const juce::Colour darkPlum { 0xff7e4d58 };

/** Delivers the posted messages (asynchronous clicks and notifications). */
inline void pumpMessages (int milliseconds = 50)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
#else
    juce::ignoreUnused (milliseconds);
    GTEST_SKIP() << "no way to run the message loop here";
#endif
}

/** Runs the message loop until the condition holds, or at most for the given time; true
    if it held. For what the editor's timer picks up, whose next call may be frames away.
*/
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMilliseconds = 5000)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
#else
    juce::ignoreUnused (condition, timeoutMilliseconds);
    return false;
#endif
}

/** Names the editor colour a pixel is nearest to, or "clear" where little is painted,
    so that antialiased edges and the odd rounding step do not make checks brittle.
*/
inline std::string colourName (juce::Colour c)
{
    if (c.getAlpha() < 128)
        return "clear";

    const std::pair<const char*, juce::Colour> palette[] = {
        { "mauve", mauve },
        { "lightRose", lightRose },
        { "roseBrown", roseBrown },
        { "darkPlum", darkPlum },
        { "black", juce::Colours::black },
    };

    const char* best = nullptr;
    int bestDistance = 0;

    for (const auto& [name, colour] : palette)
    {
        const auto dr = (int) c.getRed() - (int) colour.getRed();
        const auto dg = (int) c.getGreen() - (int) colour.getGreen();
        const auto db = (int) c.getBlue() - (int) colour.getBlue();
        const auto distance = dr * dr + dg * dg + db * db;

        if (best == nullptr || distance < bestDistance)
        {
            best = name;
            bestDistance = distance;
        }
    }

    return best;
}

inline std::string colourAt (const juce::Image& image, int x, int y)
{
    return colourName (image.getPixelAt (x, y));
}

/** The component drawn on its own, as it would appear on a transparent ground. */
inline juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** The component's look with the mouse over it, drawn straight through paintButton. */
template <typename ButtonType>
juce::Image renderButton (ButtonType& button, bool highlighted)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, false);
    return image;
}

/** Counts the parameter changes that reach the processor's listeners, as a host's
    controller would see them.
*/
struct HostWatcher final : juce::AudioProcessorListener
{
    explicit HostWatcher (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostWatcher() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    juce::Array<int> changed;
};
} // namespace editortest
