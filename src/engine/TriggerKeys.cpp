#include "engine/TriggerKeys.h"

void TriggerKeys::follow (const juce::MidiMessage& message) noexcept
{
    const auto channelBit = (juce::uint16) (1 << (message.getChannel() - 1));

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
