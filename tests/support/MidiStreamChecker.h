#pragma once

#include "engine/EngineConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace kandrel::test
{
/** Follows the MIDI stream a host receives from the plug-in, block by block, and
    reports the first thing a host could not take: an event outside its block or out of
    order, more events in one block than a VST3 host passes on, or, at the end, a note
    that was never switched off.

    Input that the plug-in passes through (while the transport is stopped or the plug-in
    bypassed) is the host's own: it is not held to the block's bounds or the event count,
    but its notes sound on the instrument like any other, so they are followed too and a
    key whose note-on passed through must get its note-off.
*/
class MidiStreamChecker final
{
public:
    /** What JUCE's VST3 client hands on per block; the rest is dropped silently. */
    static constexpr int maxEventsPerBlock = EngineConstants::maxEventsPerBlock;

    /** Checks one block and follows its notes. Returns an empty string, or what is wrong. */
    juce::String checkBlock (int numSamples,
                             const juce::MidiBuffer& input,
                             const juce::MidiBuffer& output,
                             bool passesInputThrough)
    {
        generated.clear();
        notes.clear();

        std::vector<bool> inputMatched ((size_t) input.getNumEvents(), false);
        int previous = std::numeric_limits<int>::min();

        for (const auto m : output)
        {
            if (m.samplePosition < previous)
                return "an event at sample " + juce::String (m.samplePosition) + " follows one at " + juce::String (previous);

            previous = m.samplePosition;

            // While input passes through, the plug-in itself sends note-offs only. Anything
            // else is the host's own, which a VST3 host may hand back reshaped (controllers
            // travel as parameter changes). While playing, the host's own note-off of a key
            // held across Play passes through too, at the host's offset.
            if ((passesInputThrough || isNoteOff (m)) && takeFromInput (input, inputMatched, m))
            {
                if (isCleanNote (m))
                    notes.push_back (m.getMessage());

                continue;
            }

            if (passesInputThrough && ! isNote (m))
                continue;

            if (m.samplePosition < 0 || m.samplePosition >= numSamples)
                return "a generated event (" + m.getMessage().getDescription() + ") at sample "
                       + juce::String (m.samplePosition) + " in a block of " + juce::String (numSamples)
                       + (passesInputThrough ? " that passes its input through" : "");

            generated.push_back (m.getMessage());

            if (isCleanNote (m))
                notes.push_back (m.getMessage());
        }

        if ((int) generated.size() > maxEventsPerBlock)
            return juce::String ((int) generated.size()) + " generated events in one block";

        for (const auto& note : notes)
            follow (note);

        ++blocksChecked;
        return {};
    }

    /** Returns an empty string if no note is left sounding, or the notes that are. */
    juce::String checkAllNotesOff() const
    {
        juce::StringArray stuck;

        for (size_t i = 0; i < sounding.size(); ++i)
            if (sounding[i])
                stuck.add ("channel " + juce::String ((int) i / 128 + 1) + " note " + juce::String ((int) i % 128));

        return stuck.isEmpty() ? juce::String() : "still sounding: " + stuck.joinIntoString (", ");
    }

    int getBlocksChecked() const noexcept { return blocksChecked; }
    int getLastGeneratedCount() const noexcept { return (int) generated.size(); }

private:
    static bool sameEvent (const juce::MidiMessageMetadata& a, const juce::MidiMessageMetadata& b)
    {
        if (a.samplePosition != b.samplePosition || a.numBytes != b.numBytes)
            return false;

        // A VST3 host carries a note-on of velocity 0 as the note-off it means.
        const auto status = [] (const juce::MidiMessageMetadata& m)
        {
            const auto isSilentNoteOn = m.numBytes == 3 && (m.data[0] & 0xf0) == 0x90 && m.data[2] == 0;
            return isSilentNoteOn ? (juce::uint8) (0x80 | (m.data[0] & 0x0f)) : m.data[0];
        };

        return status (a) == status (b) && std::equal (a.data + 1, a.data + a.numBytes, b.data + 1);
    }

    static bool takeFromInput (const juce::MidiBuffer& input, std::vector<bool>& matched, const juce::MidiMessageMetadata& m)
    {
        size_t index = 0;

        for (const auto in : input)
        {
            if (! matched[index] && sameEvent (in, m))
            {
                matched[index] = true;
                return true;
            }

            ++index;
        }

        return false;
    }

    static bool isNote (const juce::MidiMessageMetadata& m)
    {
        const auto status = m.numBytes == 3 ? m.data[0] & 0xf0 : 0;
        return status == 0x80 || status == 0x90;
    }

    static bool isNoteOff (const juce::MidiMessageMetadata& m)
    {
        return isNote (m) && ((m.data[0] & 0xf0) == 0x80 || m.data[2] == 0);
    }

    /** A note message that names a real note: one whose data bytes are all below 128. */
    static bool isCleanNote (const juce::MidiMessageMetadata& m)
    {
        return isNote (m) && m.data[1] < 0x80 && m.data[2] < 0x80;
    }

    void follow (const juce::MidiMessage& message)
    {
        if (message.isNoteOn())
            sounding[slot (message)] = true;
        else if (message.isNoteOff())
            sounding[slot (message)] = false;
    }

    static size_t slot (const juce::MidiMessage& message)
    {
        return (size_t) ((message.getChannel() - 1) * 128 + message.getNoteNumber());
    }

    std::array<bool, 16 * 128> sounding {};
    std::vector<juce::MidiMessage> generated;
    std::vector<juce::MidiMessage> notes;
    int blocksChecked = 0;
};
} // namespace kandrel::test
