/*
 * Feeds short runs of MIDI messages to TriggerKeys and asks whether a note is held on any channel
 * of a mask, in which bit 0 is channel 1. One test walks a table of note and controller messages,
 * the other sends system messages that carry a held key's number.
 */
#include "engine/TriggerKeys.h"

#include <gtest/gtest.h>

TEST (TriggerKeys, FollowNoteOnsNoteOffsAndAllNotesOffPerChannel)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> messages;
        // 0x7f covers channels 1 to 7, so a note on channel 8, bit 7, is seen only with 0xffff.
        int channelMask;
        int note;
        bool held;
    };

    // The cast picks the integer velocity overload; a plain int would be ambiguous with the float
    // one.
    const auto on = [] (int channel, int note)
    { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); };
    const auto off = [] (int channel, int note)
    { return juce::MidiMessage::noteOff (channel, note); };

    for (const auto& c : {
             Case { "a note-on holds its note", { on (1, 40) }, 0x7f, 40, true },
             Case { "on its own channel only", { on (8, 40) }, 0x7f, 40, false },
             Case { "which a wider mask sees", { on (8, 40) }, 0xffff, 40, true },
             Case { "a note-off lets it go", { on (1, 40), off (1, 40) }, 0xffff, 40, false },
             Case { "a note-on of velocity 0 too", { on (1, 40), juce::MidiMessage (0x90, 40, 0) }, 0xffff, 40, false },
             Case { "a note-off on another channel does not", { on (1, 40), off (2, 40) }, 0xffff, 40, true },
             Case { "all notes off lets its channel go", { on (3, 40), on (3, 41), juce::MidiMessage::allNotesOff (3) }, 0xffff, 41, false },
             Case { "and no other", { on (3, 40), on (4, 40), juce::MidiMessage::allNotesOff (3) }, 0xffff, 40, true },
             Case { "a controller numbered as the note changes nothing", { on (1, 40), juce::MidiMessage::controllerEvent (1, 40, 0) }, 0xffff, 40, true },
         })
    {
        // A new object for each case, so no key carries over from the one before.
        TriggerKeys keys;

        for (const auto& message : c.messages)
            keys.follow (message);

        EXPECT_EQ (keys.isHeldOnAnyOf (c.channelMask, c.note), c.held) << c.name;
        keys.clear();
        EXPECT_FALSE (keys.isHeldOnAnyOf (0xffff, c.note)) << c.name;
    }
}

TEST (TriggerKeys, SystemMessagesNamingAKeyLeaveItAsItWas)
{
    // A system message has no channel; its second byte may still name a trigger key.
    TriggerKeys keys;
    keys.follow (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100));

    // The low four bits of these status bytes are not a channel. Read as one, 0xf2 would fall on
    // channel 3, where the key is held, and 0xf3 and 0xf1 on channels 4 and 2.
    for (const auto& message : { juce::MidiMessage (0xf2, 60, 0), juce::MidiMessage (0xf3, 60), juce::MidiMessage (0xf1, 60) })
        keys.follow (message);

    EXPECT_TRUE (keys.isHeldOnAnyOf (1 << 2, 60));
    EXPECT_FALSE (keys.isHeldOnAnyOf (~(1 << 2), 60));
}
