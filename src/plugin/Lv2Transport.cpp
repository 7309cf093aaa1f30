#include "plugin/Lv2Transport.h"

#include <cmath>

namespace
{
double positiveOr (const std::optional<double>& value, double fallback) noexcept
{
    return value.has_value() && *value > 0.0 && std::isfinite (*value) ? *value : fallback;
}

double finiteOr (const std::optional<double>& value, double fallback) noexcept
{
    return value.has_value() && std::isfinite (*value) ? *value : fallback;
}

double quartersPerSecond (const Lv2Transport::Position& p) noexcept
{
    return p.beatsPerMinute / 60.0 * p.speed;
}
} // namespace

double Lv2Transport::countedQuarters (double sampleRate) const noexcept
{
    if (sampleRate <= 0.0)
        return placed.quarters;

    return placed.quarters + quartersPerSecond (placed) * (double) framesPlayed / sampleRate;
}

std::optional<juce::int64> Lv2Transport::countedFrame() const noexcept
{
    if (! placed.frame.has_value())
        return std::nullopt;

    return *placed.frame + (juce::int64) std::llround ((double) framesPlayed * placed.speed);
}

void Lv2Transport::take (const HostPosition& sent, double sampleRate) noexcept
{
    const auto counted = countedQuarters (sampleRate);
    const auto countedAt = countedFrame();

    Position next;
    next.beatsPerMinute = positiveOr (sent.beatsPerMinute, known ? placed.beatsPerMinute : EngineConstants::defaultBpm);
    next.speed = finiteOr (sent.speed, known ? placed.speed : 0.0);
    next.beatsPerBar = positiveOr (sent.beatsPerBar, known ? placed.beatsPerBar : 4.0);
    next.beatUnit = positiveOr (sent.beatUnit, known ? placed.beatUnit : 4.0);
    next.frame = sent.frame.has_value() ? sent.frame : countedAt;

    const auto quartersPerBeat = 4.0 / next.beatUnit;
    std::optional<double> hostQuarters;

    if (sent.beat.has_value() && std::isfinite (*sent.beat))
        hostQuarters = *sent.beat;
    else if (sent.bar.has_value() && sent.barBeat.has_value() && std::isfinite (*sent.bar) && std::isfinite (*sent.barBeat))
        hostQuarters = (*sent.bar * next.beatsPerBar + *sent.barBeat) * quartersPerBeat;
    else if (sent.frame.has_value() && sampleRate > 0.0)
    {
        // Nothing musical: a frame the count did not reach is a jump, made at the tempo
        // played; the very first frame is read as a timeline at one tempo from frame 0.
        if (known && countedAt.has_value())
            hostQuarters = counted + (double) (*sent.frame - *countedAt) / sampleRate * placed.beatsPerMinute / 60.0;
        else if (! known)
            hostQuarters = (double) *sent.frame / sampleRate * next.beatsPerMinute / 60.0;
    }

    // The host went on from where the count is: its frame moved on by exactly the frames
    // played, and a beat it sent is within its own rounding of the count. Bar and beat are
    // not held to that: hosts round them to ticks, and some count the part of a beat in
    // quarter-note ticks whatever the beat unit, so while the frame runs on they never
    // move the count. Then the count stays exact, at whatever tempo, metre and speed the
    // host now gives.
    const auto framesGoOn = ! sent.frame.has_value() || ! countedAt.has_value() || *sent.frame == *countedAt;
    const auto barAndBeatOnly = ! sent.beat.has_value() && sent.frame.has_value() && countedAt.has_value();
    const auto withinRounding = ! hostQuarters.has_value() || std::abs (*hostQuarters - counted) <= HostRounding::tolerance;
    const auto goesOn = known && framesGoOn && (barAndBeatOnly || withinRounding);
    const auto sameRate = known
                          && next.beatsPerMinute == placed.beatsPerMinute
                          && next.speed == placed.speed
                          && next.beatsPerBar == placed.beatsPerBar
                          && next.beatUnit == placed.beatUnit;

    if (! (goesOn && sameRate))
    {
        next.quarters = goesOn ? counted : hostQuarters.value_or (known ? counted : 0.0);
        placed = next;
        framesPlayed = 0;
    }

    known = true;
}

std::optional<Lv2Transport::Position> Lv2Transport::playBlock (int numSamples, double sampleRate) noexcept
{
    if (! known)
        return std::nullopt;

    auto now = placed;
    now.quarters = countedQuarters (sampleRate);
    now.frame = countedFrame();

    // A stopped transport stays where it stopped until the host says otherwise.
    if (placed.isPlaying())
        framesPlayed += juce::jmax (numSamples, 0);

    return now;
}
