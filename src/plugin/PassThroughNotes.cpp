#include "plugin/PassThroughNotes.h"

PassThroughNotes::Kind PassThroughNotes::kindOf (const juce::uint8* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes < 3)
        return Kind::other;

    for (int i = 1; i < numBytes; ++i)
        if (data[i] >= 0x80)
            return Kind::other;

    const auto status = data[0] & 0xf0;

    if (status == 0x80 || (status == 0x90 && data[2] == 0))
        return Kind::noteOff;

    return status == 0x90 ? Kind::noteOn : Kind::other;
}

size_t PassThroughNotes::slotOf (const juce::uint8* data) noexcept
{
    return (size_t) (data[0] & 0x0f) * 128 + data[1];
}

void PassThroughNotes::followPassedEvent (const juce::uint8* data, int numBytes) noexcept
{
    switch (kindOf (data, numBytes))
    {
        case Kind::noteOn:
            held.set (slotOf (data));
            break;
        case Kind::noteOff:
            held.reset (slotOf (data));
            break;
        case Kind::other:
            break;
    }
}

bool PassThroughNotes::takeNoteOff (const juce::uint8* data, int numBytes) noexcept
{
    if (kindOf (data, numBytes) != Kind::noteOff || ! held.test (slotOf (data)))
        return false;

    held.reset (slotOf (data));
    return true;
}
