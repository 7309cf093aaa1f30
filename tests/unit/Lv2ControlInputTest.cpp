#include "plugin/Lv2ControlInput.h"
#include "support/Lv2HostSequence.h"

#include <lv2/atom/util.h>

#include <gtest/gtest.h>

#include <vector>

// The control input the plug-in hears under LV2: the host's own events untouched and in
// order, and one complete time:Position at the start of the block in place of whatever
// positions the host sent.
namespace
{
using kandrel::test::HostSequence;
using kandrel::test::UridMap;

struct Event
{
    int64_t frame;
    LV2_URID type;
    std::vector<uint8_t> body;

    bool operator== (const Event& other) const { return frame == other.frame && type == other.type && body == other.body; }
};

std::ostream& operator<< (std::ostream& os, const Event& e) { return os << "{" << e.frame << ", type " << e.type << ", " << e.body.size() << " bytes}"; }

std::vector<Event> eventsOf (const LV2_Atom_Sequence* sequence)
{
    std::vector<Event> events;

    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        const auto* body = reinterpret_cast<const uint8_t*> (&event->body + 1);
        events.push_back ({ event->time.frames, event->body.type, { body, body + event->body.size } });
    }

    return events;
}

const LV2_Atom& firstEventOf (const LV2_Atom_Sequence* sequence)
{
    return lv2_atom_sequence_begin (&sequence->body)->body;
}

constexpr double sampleRate = 48000.0;
} // namespace

TEST (Lv2ControlInput, ReplacesTheHostsPositionsWithOneCompletePositionAndKeepsEverythingElse)
{
    UridMap map;
    Lv2ControlInput control (map.feature, sampleRate);

    HostSequence host (map);
    host.barAndBeat (0, 96000, 1, 1.5f, 7.0f, 8) // bar 1, 1.5 eighths into it: 4.25 quarters
        .midi (0, { 0x90, 60, 100 })
        .parameter (20, "https://fennoway.example/plugins/kandrel:modeSelect", 3.0f)
        .midi (500, { 0x80, 60, 0 });
    const auto* sent = host.get();

    const auto* heard = control.process (sent, 1024);
    ASSERT_NE (heard, sent);
    const auto events = eventsOf (heard);
    ASSERT_EQ (events.size(), 4u);

    // The position first, at the block's start, complete: everything the plug-in reads.
    EXPECT_EQ (events[0].frame, 0);
    const auto position = control.readPosition (firstEventOf (heard));
    ASSERT_TRUE (position.has_value());
    EXPECT_DOUBLE_EQ (*position->beat, 4.25);
    EXPECT_EQ (*position->frame, 96000);
    EXPECT_EQ (*position->speed, 1.0);
    EXPECT_EQ (*position->beatUnit, 8.0);
    EXPECT_EQ (*position->beatsPerBar, 7.0);
    EXPECT_EQ (*position->beatsPerMinute, 120.0);

    // Then the host's own events, as they came.
    const auto hostEvents = eventsOf (sent);
    ASSERT_EQ (hostEvents.size(), 4u);
    EXPECT_EQ (std::vector<Event> (events.begin() + 1, events.end()), std::vector<Event> (hostEvents.begin() + 1, hostEvents.end()));
}

TEST (Lv2ControlInput, BlocksWithoutAPositionGetTheOneCountedOn)
{
    UridMap map;
    Lv2ControlInput control (map.feature, sampleRate);

    HostSequence first (map);
    first.barAndBeat (0, 0, 0, 0.0f, 4.0f, 4);
    control.process (first.get(), 24000);

    // Half a second at 120 bpm later: a quarter on, with the host's note kept.
    HostSequence second (map);
    second.midi (7, { 0x90, 64, 90 });
    const auto events = eventsOf (control.process (second.get(), 24000));
    ASSERT_EQ (events.size(), 2u);

    const auto* heard = control.process (HostSequence (map).get(), 24000);
    const auto position = control.readPosition (firstEventOf (heard));
    ASSERT_TRUE (position.has_value());
    EXPECT_DOUBLE_EQ (*position->beat, 2.0);
    EXPECT_EQ (*position->frame, 48000);
}

TEST (Lv2ControlInput, BeforeAnyPositionAndWhenTheBlockWouldNotFitTheHostsEventsPassAsTheyCame)
{
    UridMap map;
    Lv2ControlInput control (map.feature, sampleRate);

    // No position yet: the host's events only.
    HostSequence noPosition (map);
    noPosition.midi (3, { 0x90, 60, 100 });
    EXPECT_EQ (eventsOf (control.process (noPosition.get(), 512)), eventsOf (noPosition.get()));

    // More events than the rewritten sequence holds: handed on untouched, not cut short.
    HostSequence flood (map, Lv2ControlInput::capacityBytes + 4096);
    flood.barAndBeat (0, 0, 0, 0.0f, 4.0f, 4);

    for (size_t i = 0; i < Lv2ControlInput::capacityBytes / 24 + 1; ++i)
        flood.midi (0, { 0x90, 60, 100 });

    const auto* sent = flood.get();
    EXPECT_EQ (control.process (sent, 512), sent);

    // Nor does a missing input stop the count.
    EXPECT_EQ (control.process (nullptr, 512), nullptr);
}
