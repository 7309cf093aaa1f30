#include "plugin/PassThroughNotes.h"

#include "engine/MidiBytes.h"

PassThroughNotes::Kind PassThroughNotes::kindOf (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 3 || ! MidiBytes::hasCleanDataBytes (data, numBytes))
        return Kind::other;

    if (MidiBytes::isNoteOff (data, numBytes))
        return Kind::noteOff;

    return MidiBytes::isNoteOn (data, numBytes) ? Kind::noteOn : Kind::other;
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
