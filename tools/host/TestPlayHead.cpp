/*
 * Keeps one optional position that each setter replaces whole and getPosition() hands back
 * unchanged, so the transport stands still until a setter is called again.
 */
#include "TestPlayHead.h"

void TestPlayHead::setTransport (const Transport& transport)
{
    position = toPositionInfo (transport);
}

void TestPlayHead::setNoPosition()
{
    position = juce::nullopt;
}

void TestPlayHead::setPosition (const juce::Optional<PositionInfo>& newPosition)
{
    position = newPosition;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    return position;
}

juce::AudioPlayHead::PositionInfo TestPlayHead::toPositionInfo (const Transport& transport)
{
    // Loop points are filled in even while looping is off; fields not set here, such as the time
    // in seconds, stay unknown.
    PositionInfo info;
    info.setBpm (transport.bpm);
    info.setTimeSignature (TimeSignature { transport.timeSigNumerator, transport.timeSigDenominator });
    info.setPpqPosition (transport.ppqPosition);
    info.setIsPlaying (transport.playing);
    info.setIsLooping (transport.looping);
    info.setLoopPoints (LoopPoints { transport.loopStart, transport.loopEnd });
    info.setTimeInSamples (transport.timeInSamples);
    return info;
}
