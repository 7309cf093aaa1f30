#include "engine/MidiVoice.h"

#include "engine/Transposition.h"

#include <algorithm>

MidiVoice::MidiVoice (std::atomic<float>* releaseTimeParameter, int poolCapacity)
    : MidiController (poolCapacity)
    , releaseParameter (releaseTimeParameter)
{
}

MidiVoice::MidiVoice (std::atomic<float>* releaseTimeParameter, MessagePool& sharedStore, TimedNoteOffQueue::EntryNumber* dueScratch)
    : MidiController (sharedStore, defaultPoolCapacity, dueScratch)
    , releaseParameter (releaseTimeParameter)
{
}

void MidiVoice::prepare (double rate)
{
    prepareTiming (rate);
    resetState();
}

void MidiVoice::press (const juce::MidiMessage& message, bool pedalDown)
{
    keyDown = true;
    sustained = pedalDown;
    releasing = false;
    releaseLevel = 0.0f;
    releaseLength = 0.0;
    releaseElapsed = 0.0;
    playedNoteOn = message;
    requestResync (truncateToOffset (message.getTimeStamp()));
    active = true;
}

void MidiVoice::release (double timestamp)
{
    keyDown = false;

    if (! sustained)
        startRelease (timestamp);
}

void MidiVoice::setSustain (bool pedalDown, double timestamp)
{
    sustained = pedalDown;

    if (! pedalDown && ! keyDown)
        startRelease (timestamp);
}

void MidiVoice::flushEverything (BlockEvents& events, int n, bool firstNoteOffsOnly)
{
    if (! (firstNoteOffsOnly && sendFirstOwedNoteOffsAndForget (events, n)))
        sendEverythingOwed (events, n);

    if (active && n > 0)
        events.add (juce::MidiMessage::noteOff (playedNoteOn.getChannel(),
                                                playedNoteOn.getNoteNumber(),
                                                (juce::uint8) 0),
                    0);

    resetState();
}

void MidiVoice::modifyMessage (juce::MidiMessage& message, int)
{
    const auto status = message.getRawData()[0] & 0xf0;

    if (status < 0x80 || status > 0xa0)
        return;

    message.setNoteNumber (playedNoteOn.getNoteNumber());
    scaleVelocity (message);
}

void MidiVoice::scaleVelocity (juce::MidiMessage& message) const
{
    const auto status = message.getRawData()[0] & 0xf0;

    if (status != 0x80 && status != 0x90)
        return;

    message.setVelocity (scaledLevel (message.getVelocity(), playedNoteOn.getVelocity(), releaseLevel));
}

juce::uint8 MidiVoice::scaledVelocity (juce::uint8 templateVelocity, juce::uint8 playedVelocity, float releaseLevel) noexcept
{
    // setVelocity converts the level to its byte with this same function.
    return juce::MidiMessage::floatValueToMidiByte (scaledLevel (templateVelocity, playedVelocity, releaseLevel));
}

float MidiVoice::scaledLevel (juce::uint8 templateVelocity, juce::uint8 playedVelocity, float releaseLevel) noexcept
{
    // The levels as MidiMessage::getFloatVelocity reads them; limited before the conversion,
    // which expects 0 to 1, for a release that has faded the level below zero.
    const auto level = (float) templateVelocity * (1.0f / 127.0f) * ((float) playedVelocity * (1.0f / 127.0f)) - releaseLevel;
    return level > 1.0f ? 1.0f : (level >= 0.0f ? level : 0.0f);
}

int MidiVoice::transposedNote (float octaveInSemitones, float semitone) const noexcept
{
    return Transposition::apply (playedNoteOn.getNoteNumber(), octaveInSemitones, semitone);
}

void MidiVoice::advanceRelease (int n)
{
    if (! releasing)
        return;

    releaseElapsed += std::max (n, 0);
    releaseLevel = releaseLength > 0.0 ? (float) (releaseElapsed / releaseLength) : 1.0f;

    if (releaseLevel >= 1.0f)
    {
        releasing = false;
        stopVoice (truncateToOffset (playedNoteOn.getTimeStamp()));
    }
}

void MidiVoice::startRelease (double timestamp)
{
    releaseLength = (double) releaseParameter->load() * getSampleRate();
    releaseElapsed = 0.0;

    if (releaseLength > 0.0)
    {
        releasing = true;
        releaseLevel = 0.0f;
    }
    else
    {
        stopVoice (truncateToOffset (timestamp));
    }
}

void MidiVoice::stopVoice (int offset)
{
    requestResync (offset);
    active = false;
}

void MidiVoice::resetState()
{
    forgetTiming();
    releaseLevel = 0.0f;
    releaseLength = 0.0;
    releaseElapsed = 0.0;
    active = false;
    keyDown = false;
    sustained = false;
    releasing = false;
}
