#include "authoring/SoundingPitches.h"

void SoundingPitches::follow (const juce::MidiMessage& message) noexcept
{
    // A note-on of velocity 0 is a note-off, as isNoteOff reads it.
    if (! message.isNoteOn() && ! message.isNoteOff())
        return;

    const auto slot = (size_t) ((message.getChannel() - 1) * 128 + message.getNoteNumber());

    if (sounding[slot] != message.isNoteOn())
        numSounding += message.isNoteOn() ? 1 : -1;

    sounding[slot] = message.isNoteOn();
}
