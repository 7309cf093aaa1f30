#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/** A host transport that a test or the render tool sets block by block.

    Holds either a position (tempo, time signature, quarter-note position, loop
    points and the playing and looping flags) or no position at all, and answers
    the plug-in's getPosition() with it.
*/
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    /** The transport fields a block can carry; the defaults are a stopped 120 bpm 4/4 at 0. */
    struct Transport
    {
        double bpm = 120.0;
        int timeSigNumerator = 4;
        int timeSigDenominator = 4;
        double ppqPosition = 0.0;
        bool playing = false;
        bool looping = false;
        double loopStart = 0.0;
        double loopEnd = 0.0;
        juce::int64 timeInSamples = 0;
    };

    TestPlayHead() = default;

    void setTransport (const Transport& transport);
    void setNoPosition();
    void setPosition (const juce::Optional<PositionInfo>& newPosition);

    juce::Optional<PositionInfo> getPosition() const override;

    static PositionInfo toPositionInfo (const Transport& transport);

private:
    juce::Optional<PositionInfo> position { toPositionInfo ({}) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestPlayHead)
};
