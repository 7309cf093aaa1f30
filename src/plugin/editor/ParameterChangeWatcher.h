#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

//==============================================================================
/** Tells the editor, on the message thread, that some parameter of a processor changed,
    whoever changed it: the editor's own controls, a host's generic view, a host's undo
    or automation on the audio thread.

    A change made on the message thread asks for an update at once; one made on any other
    thread only raises a flag, as nothing else may happen on the audio thread, and waits
    for the owner's next call to deliverPending().
*/
class ParameterChangeWatcher final : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    ParameterChangeWatcher (juce::AudioProcessor& processor, std::function<void()> onChange);
    ~ParameterChangeWatcher() override;

    /** Calls onChange if a change came since the last call. Message thread only. */
    void deliverPending();

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void handleAsyncUpdate() override;

    juce::AudioProcessor& processor;
    std::function<void()> onChange;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterChangeWatcher)
};
