#include "engine/TriggerKeys.h"

void TriggerKeys::follow (const juce::MidiMessage& message) noexcept
{
    // A system message has no channel (getChannel() gives 0), and is neither a note nor a
    // controller; any message whose second byte names a trigger key may still come here.
    const auto channel = message.getChannel();

    if (channel < 1 || channel > 16)
        return;

    const auto channelBit = (juce::uint16) (1 << (channel - 1));

    if (message.isNoteOn())
    {
        if (juce::isPositiveAndBelow (message.getNoteNumber(), 128))
            channelsHolding[(size_t) message.getNoteNumber()] |= channelBit;
    }
    else if (message.isNoteOff())
    {
        if (juce::isPositiveAndBelow (message.getNoteNumber(), 128))
            channelsHolding[(size_t) message.getNoteNumber()] &= (juce::uint16) ~channelBit;
    }
    else if (message.isAllNotesOff())
    {
        for (auto& channels : channelsHolding)
            channels &= (juce::uint16) ~channelBit;
    }
}

bool TriggerKeys::isHeldOnAnyOf (int channelMask, int noteNumber) const noexcept
{
    return juce::isPositiveAndBelow (noteNumber, 128) && (channelsHolding[(size_t) noteNumber] & channelMask) != 0;
}

void TriggerKeys::clear() noexcept
{
    channelsHolding.fill (0);
}
