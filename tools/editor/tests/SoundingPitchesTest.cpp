#include "authoring/SoundingPitches.h"

#include <gtest/gtest.h>

namespace
{
struct PitchCase
{
    const char* name;
    std::vector<juce::MidiMessage> events;
    int sounding;
};

juce::MidiMessage on (int channel, int note, int velocity = 100) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }
juce::MidiMessage off (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }

TEST (SoundingPitches, CountsThePitchesWhoseLastEventWasANoteOn)
{
    const PitchCase cases[] = {
        { "nothing", {}, 0 },
        { "one note-on", { on (1, 60) }, 1 },
        { "a pitch struck again counts once", { on (1, 60), on (1, 60) }, 1 },
        { "its note-off ends it", { on (1, 60), on (1, 60), off (1, 60) }, 0 },
        { "a note-off of a silent pitch changes nothing", { off (1, 60), on (1, 62) }, 1 },
        { "a note-on of velocity 0 is a note-off", { on (1, 60), on (1, 60, 0) }, 0 },
        { "the same note on two channels is two pitches", { on (1, 60), on (2, 60), off (1, 60) }, 1 },
        { "the last channel and note", { on (16, 127), on (1, 0) }, 2 },
        { "other messages change nothing", { on (1, 60), juce::MidiMessage::allNotesOff (1), juce::MidiMessage::controllerEvent (1, 64, 127) }, 1 },
    };

    for (const auto& c : cases)
    {
        SoundingPitches pitches;

        for (const auto& event : c.events)
            pitches.follow (event);

        EXPECT_EQ (pitches.count(), c.sounding) << c.name;
    }
}
} // namespace
