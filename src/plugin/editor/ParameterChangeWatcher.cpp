/*
 * Listens to the processor's parameters and funnels their changes through one atomic flag into a
 * single callback. Several changes before a delivery therefore give one call.
 */
#include "plugin/editor/ParameterChangeWatcher.h"

ParameterChangeWatcher::ParameterChangeWatcher (juce::AudioProcessor& p, std::function<void()> callback)
    : processor (p)
    , onChange (std::move (callback))
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

ParameterChangeWatcher::~ParameterChangeWatcher()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);

    // Comes after the listeners are removed, so that no later change can post another update.
    cancelPendingUpdate();
}

void ParameterChangeWatcher::deliverPending()
{
    // The flag is cleared before the callback runs, so a change arriving during it stays pending.
    if (pending.exchange (false) && onChange != nullptr)
        onChange();
}

void ParameterChangeWatcher::parameterValueChanged (int, float)
{
    pending.store (true);

    // Posting a message may lock and allocate, which only the message thread may do here.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void ParameterChangeWatcher::parameterGestureChanged (int, bool) {}

void ParameterChangeWatcher::handleAsyncUpdate()
{
    deliverPending();
}
