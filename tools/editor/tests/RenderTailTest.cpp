#include "authoring/RenderTail.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

TempoMap tempoMap (double bpm, int numerator, int denominator)
{
    juce::MidiMessageSequence meta;
    meta.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / bpm)));
    meta.addEvent (juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator));
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (meta);
    return TempoMap::fromMidiFile (file);
}

struct TailCase
{
    const char* name;
    double bpm;
    int numerator, denominator;
    juce::int64 lastInput;
    float release;
    double tailBars;
    juce::int64 end, quietFrom; // the tail's last sample, and the first sample quiet may end at
};

void PrintTo (const TailCase& c, std::ostream* os) { *os << c.name; }

class Tails : public ::testing::TestWithParam<TailCase>
{
};

TEST_P (Tails, EndWhenQuietAfterTheReleaseOrWhenTheBarsAreUp)
{
    const auto& c = GetParam();
    const RenderTail tail (tempoMap (c.bpm, c.numerator, c.denominator), c.lastInput, rate, 512, c.release, c.tailBars);
    EXPECT_EQ (tail.getEndSample(), c.end);

    EXPECT_FALSE (tail.endsAt (c.quietFrom - 1, 0, true)) << "too soon after the input";
    EXPECT_TRUE (tail.endsAt (c.quietFrom, 0, true));
    EXPECT_FALSE (tail.endsAt (c.quietFrom, 1, true)) << "a note still sounds";
    EXPECT_FALSE (tail.endsAt (c.quietFrom, 0, false)) << "a key or the pedal is down";
    EXPECT_FALSE (tail.endsAt (c.end - 1, 3, false));
    EXPECT_TRUE (tail.endsAt (c.end, 3, false)) << "the bars are up";
}

// A bar of 4/4 at 120 bpm is 2 s; quiet takes the release, 10 ms and a block of 512.
INSTANTIATE_TEST_SUITE_P (RenderTail,
                          Tails,
                          ::testing::Values (TailCase { "EightBarsAt120", 120.0, 4, 4, 48000, 0.0f, 8.0, 48000 + 16 * 48000, 48000 + 480 + 512 },
                                             TailCase { "AHalfSecondRelease", 120.0, 4, 4, 0, 0.5f, 8.0, 16 * 48000, 24000 + 480 + 512 },
                                             TailCase { "TwoBarsOfThreeFourAt60", 60.0, 3, 4, 96000, 0.0f, 2.0, 96000 + 6 * 48000, 96000 + 992 },
                                             TailCase { "SixEightIsThreeQuartersABar", 120.0, 6, 8, 0, 0.0f, 4.0, 4 * 72000, 992 }));
} // namespace
