#include "plugin/Lv2Transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// LV2 hosts tell a plug-in the transport in different ways: the running beat, or the bar
// and the beat within it rounded to the host's ticks, or only a frame, a speed and a
// tempo; every block, or only when something changes. Whatever the host sends, the
// plug-in must be at the host's position at the start of every block, to the sample.
namespace
{
using HostPosition = Lv2Transport::HostPosition;

/** What a host's transport does at the start of a block. */
struct Change
{
    enum class Kind
    {
        start, // playing from a position at a tempo and metre
        startStopped,
        stop,
        playOn,
        tempo,
        metre,
        jumpTo, // to a position and frame
        jumpFrames, // by frames, at the tempo played (all a host without beats can say)
    };

    Kind kind;
    double bpm = 0.0, quarters = 0.0;
    juce::int64 frame = 0;
    int numerator = 4, denominator = 4;
};

Change start (double bpm, double quarters, juce::int64 frame, int numerator = 4, int denominator = 4)
{
    return { Change::Kind::start, bpm, quarters, frame, numerator, denominator };
}

Change startStopped (double bpm, double quarters, juce::int64 frame)
{
    return { Change::Kind::startStopped, bpm, quarters, frame };
}

Change stop() { return { Change::Kind::stop }; }
Change playOn() { return { Change::Kind::playOn }; }
Change tempo (double bpm) { return { Change::Kind::tempo, bpm }; }
Change metre (int numerator, int denominator) { return { Change::Kind::metre, 0.0, 0.0, 0, numerator, denominator }; }
Change jumpTo (double quarters, juce::int64 frame) { return { Change::Kind::jumpTo, 0.0, quarters, frame }; }
Change jumpFrames (juce::int64 frames) { return { Change::Kind::jumpFrames, 0.0, 0.0, frames }; }

/** How a host writes its time:Position objects. */
enum class Writes
{
    beat, // frame, speed, the running beat in quarters, metre and tempo
    barAndBeat, // frame, speed, bar, barBeat in ticks of 1/1920 beat as a float, metre and tempo; never a beat
    quarterTicks, // as barAndBeat, but the part of a beat in ticks of 1/1920 quarter whatever the beat unit
    frameOnly, // frame, speed and tempo: nothing musical
    beatNoFrame, // speed, the running beat, metre and tempo; no frame
};

/** When a host sends a position. */
enum class Sends
{
    everyBlock,
    onChange,
};

struct Block
{
    int numSamples;
    std::optional<Change> change {};
};

struct HostCase
{
    const char* name;
    Writes writes;
    Sends sends;
    double sampleRate;
    std::vector<Block> blocks;
};

std::ostream& operator<< (std::ostream& os, const HostCase& c) { return os << c.name; }

std::string nameOfCase (const ::testing::TestParamInfo<HostCase>& info) { return info.param.name; }

/** The host's side: its transport, exact, moved on as it plays. */
class HostTransport
{
public:
    explicit HostTransport (double rate)
        : sampleRate (rate)
    {
    }

    void apply (const Change& change)
    {
        switch (change.kind)
        {
            case Change::Kind::start:
            case Change::Kind::startStopped:
                bpm = change.bpm;
                quarters = change.quarters;
                frame = change.frame;
                numerator = change.numerator;
                denominator = change.denominator;
                playing = change.kind == Change::Kind::start;
                break;
            case Change::Kind::stop:
                playing = false;
                break;
            case Change::Kind::playOn:
                playing = true;
                break;
            case Change::Kind::tempo:
                bpm = change.bpm;
                break;
            case Change::Kind::metre:
                numerator = change.numerator;
                denominator = change.denominator;
                break;
            case Change::Kind::jumpTo:
                quarters = change.quarters;
                frame = change.frame;
                break;
            case Change::Kind::jumpFrames:
                quarters += (double) change.frame / sampleRate * bpm / 60.0;
                frame += change.frame;
                break;
        }
    }

    HostPosition write (Writes writes) const
    {
        HostPosition sent;
        sent.speed = playing ? 1.0 : 0.0;
        sent.beatsPerMinute = (float) bpm;

        if (writes != Writes::beatNoFrame)
            sent.frame = frame;

        if (writes == Writes::frameOnly)
            return sent;

        sent.beatUnit = denominator;
        sent.beatsPerBar = numerator;

        if (writes == Writes::barAndBeat || writes == Writes::quarterTicks)
        {
            const auto quartersPerBeat = 4.0 / denominator;
            const auto beats = quarters / quartersPerBeat;
            const auto bar = std::floor (beats / numerator + 1.0e-9);
            const auto beatInBar = beats - bar * numerator;
            const auto whole = std::floor (beatInBar + 1.0e-9);
            sent.bar = bar;
            sent.barBeat = writes == Writes::barAndBeat
                               ? (float) (std::round (beatInBar * 1920.0) / 1920.0)
                               : (float) (whole + std::round ((beatInBar - whole) * quartersPerBeat * 1920.0) / 1920.0);
            return sent;
        }

        sent.beat = quarters;
        return sent;
    }

    void play (int numSamples)
    {
        if (! playing)
            return;

        quarters += bpm / 60.0 * numSamples / sampleRate;
        frame += numSamples;
    }

    double sampleRate;
    double bpm = 120.0, quarters = 0.0;
    juce::int64 frame = 0;
    int numerator = 4, denominator = 4;
    bool playing = false;
};

class FollowingTheHost : public ::testing::TestWithParam<HostCase>
{
};

constexpr auto beat = Writes::beat;
constexpr auto barAndBeat = Writes::barAndBeat;
constexpr auto quarterTicks = Writes::quarterTicks;
constexpr auto frameOnly = Writes::frameOnly;
constexpr auto beatNoFrame = Writes::beatNoFrame;
constexpr auto everyBlock = Sends::everyBlock;
constexpr auto onChange = Sends::onChange;

std::vector<Block> steady (std::optional<Change> first, int numBlocks, int numSamples)
{
    std::vector<Block> blocks { { numSamples, first } };
    blocks.resize ((size_t) numBlocks, Block { numSamples });
    return blocks;
}

std::vector<Block> concat (std::initializer_list<std::vector<Block>> parts)
{
    std::vector<Block> blocks;

    for (const auto& part : parts)
        blocks.insert (blocks.end(), part.begin(), part.end());

    return blocks;
}

const HostCase hostCases[] = {
    // The running beat, as JUCE's hosting sends it.
    { "BeatEveryBlock", beat, everyBlock, 48000.0, steady (start (137.0, 0.0, 0), 12, 512) },
    { "BeatOnChangeUnevenBlocks", beat, onChange, 44100.0, { { 1, start (96.5, 3.25, 88200, 3, 4) }, { 0 }, { 441 }, { 4096 }, { 37 }, { 2048 }, { 1 } } },
    { "BeatWithoutFrameOnChange", beatNoFrame, onChange, 48000.0, concat ({ steady (start (140.0, 0.0, 0), 6, 512), steady (jumpTo (64.0, 0), 6, 512) }) },

    // Bar and beat in ticks, never a beat, every block: the count must not follow the
    // host's rounding from block to block.
    { "BarAndBeatFourFour", barAndBeat, everyBlock, 48000.0, steady (start (120.0, 0.0, 0), 200, 1024) },
    { "BarAndBeatSevenEight", barAndBeat, everyBlock, 48000.0, steady (start (120.0, 0.0, 0, 7, 8), 200, 1024) },
    { "BarAndBeatSixEight", barAndBeat, everyBlock, 44100.0, steady (start (93.0, 0.0, 0, 6, 8), 200, 256) },
    { "BarAndBeatThreeTwo", barAndBeat, everyBlock, 96000.0, steady (start (61.0, 0.0, 0, 3, 2), 200, 4096) },
    { "BarAndBeatFromMidBar", barAndBeat, everyBlock, 48000.0, steady (start (120.0, 5.5, 132000, 7, 8), 100, 256) },
    { "BarAndBeatOnChange", barAndBeat, onChange, 48000.0, concat ({ steady (start (110.0, 0.0, 0, 7, 8), 40, 1024), steady (tempo (150.0), 40, 1024), steady (metre (4, 4), 40, 1024) }) },

    // The part of a beat in quarter-note ticks, in metres of eighths: while the frame
    // runs on, it never moves the count.
    { "QuarterTicksSevenEight", quarterTicks, everyBlock, 48000.0, concat ({ steady (start (120.0, 0.0, 0, 7, 8), 200, 1024), steady (tempo (97.0), 100, 1024), steady (jumpTo (0.0, 0), 50, 1024) }) },
    { "QuarterTicksSixEight", quarterTicks, everyBlock, 44100.0, steady (start (120.0, 0.0, 0, 6, 8), 200, 256) },

    // A start whose first two blocks are both at frame 0, as a host that rolls twice.
    { "RollStartsAgain", barAndBeat, everyBlock, 48000.0, concat ({ steady (start (120.0, 0.0, 0), 1, 1024), steady (jumpTo (0.0, 0), 30, 1024) }) },

    // Nothing musical: the frame and the tempo still lock the pattern.
    { "FrameAndSpeedOnly", frameOnly, everyBlock, 48000.0, steady (start (128.0, 0.0, 0), 100, 512) },
    { "FrameAndSpeedOnlyFromLaterFrame", frameOnly, onChange, 48000.0, steady (start (100.0, 100.0, 2880000), 50, 512) },
    { "FrameAndSpeedOnlyJumpsAndTempo", frameOnly, everyBlock, 48000.0, concat ({ steady (start (128.0, 0.0, 0), 20, 512), steady (jumpFrames (96000), 20, 512), steady (tempo (90.0), 20, 512), steady (jumpFrames (-30000), 20, 512) }) },

    // Stopped: speed 0 holds the position; every block and on change alike.
    { "SpeedZeroEveryBlock", barAndBeat, everyBlock, 48000.0, concat ({ steady (start (120.0, 0.0, 0), 20, 480), steady (stop(), 20, 480), steady (playOn(), 20, 480) }) },
    { "SpeedZeroOnChange", beat, onChange, 48000.0, concat ({ steady (startStopped (100.0, 8.0, 192000), 3, 256), steady (playOn(), 3, 256), steady (stop(), 3, 256), steady (playOn(), 3, 256) }) },

    // Relocations, playing and stopped.
    { "RelocationWhilePlaying", barAndBeat, everyBlock, 48000.0, concat ({ steady (start (140.0, 0.0, 0), 10, 512), steady (jumpTo (64.0, 1234567), 10, 512), steady (jumpTo (2.5, 51429), 10, 512) }) },
    { "RelocationWhilePlayingOnChange", beat, onChange, 48000.0, concat ({ steady (start (140.0, 0.0, 0), 10, 512), steady (jumpTo (64.0, 1234567), 10, 512), steady (jumpTo (2.5, 51429), 10, 512) }) },
    { "RelocationWhileStopped", barAndBeat, onChange, 48000.0, concat ({ steady (startStopped (120.0, 8.0, 192000), 2, 512), steady (jumpTo (16.0, 384000), 2, 512), steady (playOn(), 10, 512) }) },

    // Tempo changes inside a run of positions.
    { "TempoChangesEveryBlock", barAndBeat, everyBlock, 48000.0, concat ({ steady (start (90.0, 0.0, 0), 30, 512), steady (tempo (174.0), 30, 512), steady (tempo (61.25), 30, 512) }) },
    { "TempoChangesOnChange", beat, onChange, 48000.0, concat ({ steady (start (90.0, 0.0, 0), 30, 512), steady (tempo (174.0), 30, 512), steady (tempo (61.25), 30, 512) }) },
    { "MetreChange", barAndBeat, everyBlock, 96000.0, concat ({ steady (start (120.0, 0.0, 0), 30, 1024), steady (metre (7, 8), 30, 1024) }) },

    // A loop in the host's timeline: the bar count starts again every two bars.
    { "LoopInTheTimeline", barAndBeat, everyBlock, 48000.0, concat ({ steady (start (120.0, 0.0, 0), 94, 1024), steady (jumpTo (0.0, 0), 94, 1024), steady (jumpTo (0.0, 0), 94, 1024) }) },

    // Before the host says anything there is no position; the first one places it.
    { "PositionArrivesLate", beat, onChange, 48000.0, concat ({ steady (std::nullopt, 3, 512), steady (start (128.0, 12.0, 270000), 3, 512) }) },
    { "NoPositionEver", beat, onChange, 48000.0, steady (std::nullopt, 4, 512) },
};

std::string describe (const std::optional<Lv2Transport::Position>& p)
{
    if (! p.has_value())
        return "no position";

    std::ostringstream os;
    os.precision (12);
    os << p->quarters << " q, " << p->beatsPerMinute << " bpm, " << p->beatsPerBar << "/" << p->beatUnit
       << (p->isPlaying() ? ", playing" : ", stopped");
    return os.str();
}
} // namespace

TEST_P (FollowingTheHost, EveryBlockStartsWhereTheHostIsToTheSample)
{
    const auto& c = GetParam();
    HostTransport host (c.sampleRate);
    Lv2Transport transport;
    bool hostKnown = false;

    for (size_t i = 0; i < c.blocks.size(); ++i)
    {
        const auto& block = c.blocks[i];

        if (block.change.has_value())
        {
            host.apply (*block.change);
            hostKnown = true;
        }

        if (hostKnown && (c.sends == everyBlock || block.change.has_value()))
            transport.take (host.write (c.writes), c.sampleRate);

        const auto derived = transport.playBlock (block.numSamples, c.sampleRate);
        SCOPED_TRACE ("block " + std::to_string (i) + ": " + describe (derived));
        ASSERT_EQ (derived.has_value(), hostKnown);

        if (hostKnown)
        {
            const auto samplesPerQuarter = 60.0 / host.bpm * c.sampleRate;
            EXPECT_LT (std::abs (derived->quarters - host.quarters) * samplesPerQuarter, 0.5) << "host at " << host.quarters;
            EXPECT_EQ (derived->isPlaying(), host.playing);
            EXPECT_EQ (derived->beatsPerMinute, (double) (float) host.bpm);

            if (c.writes != frameOnly)
            {
                EXPECT_EQ (derived->beatsPerBar, host.numerator);
                EXPECT_EQ (derived->beatUnit, host.denominator);
            }

            if (c.writes != beatNoFrame)
            {
                ASSERT_TRUE (derived->frame.has_value());
                EXPECT_EQ (*derived->frame, host.frame);
            }
        }

        host.play (block.numSamples);
    }
}

INSTANTIATE_TEST_SUITE_P (Lv2Transport, FollowingTheHost, ::testing::ValuesIn (hostCases), nameOfCase);

TEST (Lv2Transport, BarAndBeatInBeatUnitsBecomeQuarters)
{
    struct Row
    {
        double bar, barBeat, beatsPerBar, beatUnit, quarters;
    };

    // A bar of 7/8 is 3.5 quarters, of 6/8 three, of 3/2 six.
    const Row rows[] = {
        { 0.0, 0.0, 4.0, 4.0, 0.0 },
        { 2.0, 1.5, 4.0, 4.0, 9.5 },
        { 1.0, 0.0, 7.0, 8.0, 3.5 },
        { 3.0, 5.0, 7.0, 8.0, 13.0 },
        { 2.0, 3.0, 6.0, 8.0, 7.5 },
        { 1.0, 2.0, 3.0, 2.0, 10.0 },
    };

    for (const auto& row : rows)
    {
        Lv2Transport transport;
        HostPosition sent;
        sent.speed = 1.0;
        sent.bar = row.bar;
        sent.barBeat = row.barBeat;
        sent.beatsPerBar = row.beatsPerBar;
        sent.beatUnit = row.beatUnit;
        transport.take (sent, 48000.0);
        EXPECT_DOUBLE_EQ (transport.playBlock (512, 48000.0)->quarters, row.quarters)
            << "bar " << row.bar << " beat " << row.barBeat << " of " << row.beatsPerBar << "/" << row.beatUnit;
    }
}

namespace
{
/** A host playing at 120 bpm from frame 0, at a beat. */
HostPosition playingAt (double quarters)
{
    HostPosition sent;
    sent.speed = 1.0;
    sent.frame = 0;
    sent.beat = quarters;
    sent.beatsPerMinute = 120.0;
    return sent;
}
} // namespace

TEST (Lv2Transport, TheBeatWinsOverBarAndBeatAndAnEmptyPositionChangesNothing)
{
    Lv2Transport transport;
    auto sent = playingAt (10.0);
    sent.bar = 0.0;
    sent.barBeat = 0.0;
    transport.take (sent, 48000.0);
    EXPECT_DOUBLE_EQ (transport.playBlock (24000, 48000.0)->quarters, 10.0);

    // A position object without properties (some hosts send one when they stop
    // processing) neither stops nor moves the transport.
    transport.take (HostPosition {}, 48000.0);
    const auto after = transport.playBlock (24000, 48000.0);
    EXPECT_DOUBLE_EQ (after->quarters, 11.0);
    EXPECT_TRUE (after->isPlaying());
}

TEST (Lv2Transport, WhileTheFrameRunsOnBarAndBeatNeverMoveTheCountButABeatDoes)
{
    Lv2Transport transport;
    auto sent = playingAt (0.0);
    sent.beat.reset();
    sent.bar = 0.0;
    sent.barBeat = 0.0;
    transport.take (sent, 48000.0);
    transport.playBlock (480, 48000.0);

    // Whatever bar and beat come with a frame the count reached...
    sent.frame = 480;
    sent.barBeat = 1.0;
    transport.take (sent, 48000.0);
    EXPECT_DOUBLE_EQ (transport.playBlock (480, 48000.0)->quarters, 0.02);

    // ...but a frame it did not reach is a jump to the host's bar and beat,
    sent.frame = 48000;
    sent.bar = 1.0;
    sent.barBeat = 3.0;
    transport.take (sent, 48000.0);
    EXPECT_DOUBLE_EQ (transport.playBlock (480, 48000.0)->quarters, 7.0);

    // and so is a running beat beyond the host's rounding, frame or not.
    sent.frame = 48480;
    sent.beat = 9.0;
    transport.take (sent, 48000.0);
    EXPECT_DOUBLE_EQ (transport.playBlock (480, 48000.0)->quarters, 9.0);
}

TEST (Lv2Transport, WithoutFramesABeatBeyondTheHostsRoundingIsAJump)
{
    Lv2Transport transport;
    auto sent = playingAt (0.0);
    sent.frame.reset();
    transport.take (sent, 48000.0);
    transport.playBlock (480, 48000.0);

    sent.beat = 0.02 + HostRounding::tolerance / 2.0;
    transport.take (sent, 48000.0);
    EXPECT_DOUBLE_EQ (transport.playBlock (480, 48000.0)->quarters, 0.02);

    sent.beat = 0.04 + HostRounding::tolerance * 2.0;
    transport.take (sent, 48000.0);
    EXPECT_DOUBLE_EQ (transport.playBlock (480, 48000.0)->quarters, 0.04 + HostRounding::tolerance * 2.0);
}
