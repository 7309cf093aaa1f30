#include "plugin/PassThroughNotes.h"

#include <gtest/gtest.h>

#include <vector>

// The note-offs that must still reach the instrument once the transport plays: those of
// keys whose note-ons passed through, and no others.
namespace
{
using Bytes = std::vector<juce::uint8>;

struct PassCase
{
    const char* name;
    std::vector<Bytes> passed; // what went through while stopped or bypassed
    Bytes later; // the event that comes once the transport plays
    bool mustPass;
};

const PassCase passCases[] = {
    { "NoteOffOfAPassedKey", { { 0x90, 60, 100 } }, { 0x80, 60, 0 }, true },
    { "VelocityZeroNoteOnIsItsNoteOff", { { 0x90, 60, 100 } }, { 0x90, 60, 0 }, true },
    { "OtherChannel", { { 0x90, 60, 100 } }, { 0x81, 60, 0 }, false },
    { "OtherKey", { { 0x90, 60, 100 } }, { 0x80, 61, 0 }, false },
    { "KeyAlreadyReleased", { { 0x90, 60, 100 }, { 0x80, 60, 0 } }, { 0x80, 60, 0 }, false },
    { "ReleasedByVelocityZeroWhileStopped", { { 0x90, 60, 100 }, { 0x90, 60, 0 } }, { 0x80, 60, 0 }, false },
    { "VelocityZeroNoteOnHoldsNoKey", { { 0x90, 60, 0 } }, { 0x80, 60, 0 }, false },
    { "NotANoteMessage", { { 0xb0, 60, 100 } }, { 0x80, 60, 0 }, false },
    { "DirtyDataBytes", { { 0x90, 0xbc, 100 } }, { 0x80, 0x3c, 0 }, false },
    { "ShortMessage", { { 0x90, 60 } }, { 0x80, 60, 0 }, false },
};

class PassingNoteOffs : public ::testing::TestWithParam<PassCase>
{
};
} // namespace

TEST_P (PassingNoteOffs, OnlyThoseOfKeysStillHeldFromThePassedInput)
{
    const auto& c = GetParam();
    PassThroughNotes notes;

    for (const auto& event : c.passed)
        notes.followPassedEvent (event.data(), (int) event.size());

    EXPECT_EQ (notes.takeNoteOff (c.later.data(), (int) c.later.size()), c.mustPass);

    // Taken once: the same note-off again belongs to the engine.
    EXPECT_FALSE (notes.takeNoteOff (c.later.data(), (int) c.later.size()));
}

INSTANTIATE_TEST_SUITE_P (PassThroughNotes,
                          PassingNoteOffs,
                          ::testing::ValuesIn (passCases),
                          [] (const ::testing::TestParamInfo<PassCase>& testCase)
                          { return std::string (testCase.param.name); });
