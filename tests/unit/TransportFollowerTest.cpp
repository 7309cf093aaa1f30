/*
 * Plays scripted runs of audio blocks through a simulated host and holds two TransportFollower
 * objects to what that host reports. One is handed the host's position in every block, the other
 * only in blocks whose script carries a change, with nullopt in between. In each block the change
 * is applied, the position read, both followers asked, and only then is the host moved on, so a
 * position belongs to the block's start. A last test checks by fixed numbers what a follower keeps
 * when it has to work out the position itself.
 */
#include "plugin/TransportFollower.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

// A host that reports the transport only when it changes must leave the plug-in with the
// same position in every block as a host that reports it every block.
namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;

/** What a host changes at the start of a block; fields left empty carry on. */
struct Change
{
    // The helpers below fill these fields by position, so a field added or moved here shifts their
    // values.
    std::optional<double> bpm, ppq;
    std::optional<bool> playing;
    std::optional<juce::AudioPlayHead::TimeSignature> metre;
    std::optional<juce::int64> frame;
};

// Fills every field, so a script that begins with it leaves none of HostTransport's zero defaults
// in the first position.
Change start (double bpm, double ppq, juce::int64 frame, int numerator = 4, int denominator = 4)
{
    return { bpm, ppq, true, juce::AudioPlayHead::TimeSignature { numerator, denominator }, frame };
}

Change stopped (double bpm, double ppq, juce::int64 frame)
{
    auto change = start (bpm, ppq, frame);
    change.playing = false;
    return change;
}

// The false is a value and stops the host; an empty field there would leave it playing.
Change stop() { return { {}, {}, false, {}, {} }; }
Change playOn() { return { {}, {}, true, {}, {} }; }
Change tempo (double bpm) { return { bpm, {}, {}, {}, {} }; }
Change metre (int numerator, int denominator) { return { {}, {}, {}, juce::AudioPlayHead::TimeSignature { numerator, denominator }, {} }; }
// Beat and frame are set independently and need not agree: 64 beats at 140 bpm would be about
// frame 1316571, while the relocation case sends 1234567. A follower has to move each on from its
// own last value.
Change jumpTo (double ppq, juce::int64 frame) { return { {}, ppq, {}, {}, frame }; }

struct Block
{
    int numSamples;
    // Empty means that the change-only follower gets nullopt for this block; the other still gets
    // the full position.
    std::optional<Change> change {};
};

struct FollowCase
{
    // Becomes the end of the test's name through nameOfCase, so it must be unique and made of
    // letters and digits.
    const char* name;
    double sampleRate;
    std::vector<Block> blocks;
};

// GoogleTest finds this when it prints a parameter; without it a failure would show the struct's
// raw bytes.
std::ostream& operator<< (std::ostream& os, const FollowCase& c) { return os << c.name; }

std::string nameOfCase (const ::testing::TestParamInfo<FollowCase>& info) { return info.param.name; }

/** The host's side: its transport at the start of each block, moved on as it plays. */
class HostTransport
{
public:
    explicit HostTransport (double rate)
        : sampleRate (rate)
    {
    }

    void apply (const Change& change)
    {
        bpm = change.bpm.value_or (bpm);
        ppq = change.ppq.value_or (ppq);
        playing = change.playing.value_or (playing);
        timeSignature = change.metre.value_or (timeSignature);
        frame = change.frame.value_or (frame);
        // Any change makes the position known, even one that sets a single field.
        known = true;
    }

    /** The position as JUCE's LV2 client builds it from a host's time:Position. */
    juce::Optional<PositionInfo> position() const
    {
        // Until the first change there is nothing to report, which the late and the absent
        // position cases rely on.
        if (! known)
            return juce::nullopt;

        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (timeSignature);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        info.setTimeInSamples (frame);
        // Worked out from the frame each time rather than summed, so the two cannot drift apart.
        info.setTimeInSeconds ((double) frame / sampleRate);
        return info;
    }

    void play (int numSamples)
    {
        if (! known || ! playing)
            return;

        // The beat counts quarter notes, so the metre plays no part. At 120 bpm, 480 samples at
        // 48000 Hz last 0.01 s and add 2 * 0.01 = 0.02 beats.
        ppq += bpm / 60.0 * numSamples / sampleRate;
        frame += numSamples;
    }

private:
    double sampleRate;
    bool known = false;
    double bpm = 0.0, ppq = 0.0;
    bool playing = false;
    juce::AudioPlayHead::TimeSignature timeSignature;
    juce::int64 frame = 0;
};

std::string describe (const juce::Optional<PositionInfo>& position)
{
    if (! position.hasValue())
        return "no position";

    std::ostringstream os;
    // Seventeen digits tell any two doubles apart, so a failure near the 1e-9 tolerance still
    // shows a difference.
    os.precision (17);
    os << "bpm " << position->getBpm().orFallback (-1.0)
       << ", ppq " << position->getPpqPosition().orFallback (-1.0)
       << ", " << (position->getIsPlaying() ? "playing" : "stopped")
       << ", frame " << position->getTimeInSamples().orFallback (-1)
       << ", metre " << position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {}).numerator
       << "/" << position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {}).denominator;
    return os.str();
}

/** The same position; the beat and the time in seconds to rounding, since a host summing
    block by block and one counting from where it last reported round differently. */
void expectSamePosition (const juce::Optional<PositionInfo>& actual, const juce::Optional<PositionInfo>& expected)
{
    // A failed ASSERT returns from this function, so the dereferences below are reached only with
    // both positions present; the test itself goes on to the next block.
    ASSERT_EQ (actual.hasValue(), expected.hasValue()) << describe (actual) << " / " << describe (expected);

    if (! expected.hasValue())
        return;

    auto rounded = *actual;
    // One sample at 48000 Hz is about 2e-5 s, so this tolerance lets rounding through but not a
    // slip of a single sample.
    EXPECT_NEAR (*actual->getPpqPosition(), *expected->getPpqPosition(), 1.0e-9);
    EXPECT_NEAR (*actual->getTimeInSeconds(), *expected->getTimeInSeconds(), 1.0e-9);
    rounded.setPpqPosition (expected->getPpqPosition());
    rounded.setTimeInSeconds (expected->getTimeInSeconds());
    // With the two rounded fields copied over, everything else, such as tempo, metre, frame and
    // playing state, must match exactly.
    EXPECT_TRUE (rounded == *expected) << describe (actual) << " / " << describe (expected);
}

class FollowingTheHost : public ::testing::TestWithParam<FollowCase>
{
};

// A change acts at the start of its block. In StopHoldsThePosition four blocks of 480 samples
// reach beat 0.08 and frame 1920, and the stop in the fifth holds both there.
const FollowCase followCases[] = {
    { "SteadyPlay", 48000.0, { { 512, start (137.0, 0.0, 0) }, { 512 }, { 512 }, { 512 }, { 512 }, { 512 }, { 512 }, { 512 }, { 512 }, { 512 } } },
    { "UnevenBlocks", 44100.0, { { 1, start (96.5, 3.25, 88200, 3, 4) }, { 0 }, { 441 }, { 4096 }, { 37 }, { 2048 }, { 1 } } },
    { "StopHoldsThePosition", 48000.0, { { 480, start (120.0, 0.0, 0) }, { 480 }, { 480 }, { 480 }, { 480, stop() }, { 480 }, { 480 }, { 480 }, { 480 } } },
    { "StartAfterAStop", 48000.0, { { 256, stopped (100.0, 8.0, 192000) }, { 256 }, { 256, playOn() }, { 256 }, { 256 }, { 256, stop() }, { 256 }, { 256, playOn() }, { 256 } } },
    { "RelocationWhilePlaying", 48000.0, { { 512, start (140.0, 0.0, 0) }, { 512 }, { 512 }, { 512, jumpTo (64.0, 1234567) }, { 512 }, { 512 }, { 512, jumpTo (2.5, 51429) }, { 512 } } },
    { "RelocationWhileStopped", 48000.0, { { 512, stopped (120.0, 8.0, 192000) }, { 512 }, { 512, jumpTo (16.0, 384000) }, { 512 }, { 512, playOn() }, { 512 }, { 512 } } },
    { "TempoChange", 48000.0, { { 512, start (90.0, 0.0, 0) }, { 512 }, { 512 }, { 512, tempo (174.0) }, { 512 }, { 512 }, { 512, tempo (61.25) }, { 512 } } },
    { "MetreChange", 96000.0, { { 1024, start (120.0, 0.0, 0) }, { 1024 }, { 1024, metre (7, 8) }, { 1024 }, { 1024 } } },
    { "PositionArrivesLate", 48000.0, { { 512 }, { 512 }, { 512 }, { 512, start (128.0, 12.0, 270000) }, { 512 }, { 512 } } },
    { "NoPositionEver", 48000.0, { { 512 }, { 512 }, { 64 }, { 512 } } },
};
} // namespace

TEST_P (FollowingTheHost, OnlyOnChangeGivesThePositionOfEveryBlock)
{
    const auto& c = GetParam();
    HostTransport host (c.sampleRate);
    TransportFollower everyBlock, onlyOnChange;

    for (size_t i = 0; i < c.blocks.size(); ++i)
    {
        SCOPED_TRACE ("block " + std::to_string (i));
        const auto& block = c.blocks[i];

        if (block.change.has_value())
            host.apply (*block.change);

        const auto truth = host.position();
        // A change sends the whole position, not only the fields that changed.
        const auto sent = block.change.has_value() ? truth : juce::nullopt;

        // A host position is handed on exactly as it came.
        const auto passedOn = everyBlock.follow (truth, block.numSamples, c.sampleRate);
        EXPECT_EQ (passedOn.hasValue(), truth.hasValue());
        EXPECT_TRUE (! truth.hasValue() || *passedOn == *truth) << describe (passedOn) << " / " << describe (truth);

        expectSamePosition (onlyOnChange.follow (sent, block.numSamples, c.sampleRate), truth);

        // Must come after both followers have answered, or the truth would already be that of the
        // next block.
        host.play (block.numSamples);
    }
}

INSTANTIATE_TEST_SUITE_P (TransportFollower, FollowingTheHost, ::testing::ValuesIn (followCases), nameOfCase);

TEST (TransportFollower, ABarCountIsDroppedOnceThePositionMovesOn)
{
    PositionInfo host;
    host.setBpm (120.0);
    host.setPpqPosition (4.0);
    host.setBarCount (1);
    host.setPpqPositionOfLastBarStart (4.0);
    host.setHostTimeNs (1000);

    TransportFollower follower;

    // Stopped, nothing moves: everything the host said still holds.
    EXPECT_TRUE (*follower.follow (host, 48000, 48000.0) == host);
    EXPECT_TRUE (*follower.follow (juce::nullopt, 48000, 48000.0) == host);

    // The block passed with this position counts towards the next call: this one still returns
    // beat 4.0.
    host.setIsPlaying (true);
    EXPECT_TRUE (*follower.follow (host, 48000, 48000.0) == host);

    // One second at 120 bpm is two beats, so 4.0 becomes 6.0. The bar count, bar start and host
    // time described the earlier moment and must come back empty, not stale.
    const auto movedOn = follower.follow (juce::nullopt, 48000, 48000.0);
    ASSERT_TRUE (movedOn.hasValue());
    EXPECT_DOUBLE_EQ (*movedOn->getPpqPosition(), 6.0);
    EXPECT_FALSE (movedOn->getBarCount().hasValue());
    EXPECT_FALSE (movedOn->getPpqPositionOfLastBarStart().hasValue());
    EXPECT_FALSE (movedOn->getHostTimeNs().hasValue());
}
