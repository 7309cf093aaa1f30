#pragma once

// Where the plug-in now parts from the frozen block step under reference/, on purpose.
// This is the whole list: the reference calls the functions below at the lines marked
// "intended difference", and the differential test skips what it cannot apply. Every
// other byte must still agree.
//
//  1. The event limit. A block that would carry more than a VST3 host takes leaves its
//     latest note-ons out, or, when its note-offs alone are too many, sends each note's
//     first note-off only (firstNoteOffsOnly). A block held to the limit whose events are
//     the reference's less those repeats (as a stop's, which leaves both engines empty)
//     is compared so; at any other the session ends (DifferentialTest.cpp).
//  2. Melodic beats. A beat's octave and semitone settings move the played note
//     (transposedNote); before, every note of a voice had the played pitch.
//  3. Keys held across Play. The note-off of a key whose note-on passed through, while
//     stopped or bypassed, is passed on once the transport plays (PassThroughKeys).
//  4. The cycle position. Its remainder is taken in double before it becomes float
//     (cyclePosition); before, the whole time since the key press was made float first.
//
// Each is written here independently of the plug-in's own code, straight from its rule,
// so that the reference checks the plug-in rather than repeating it.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <vector>

namespace kandrel::reference::intended
{
/** 1: events in time order, less every note-off of a (channel, note) that has had one
    since its last note-on. */
template <typename Event>
std::vector<Event> firstNoteOffsOnly (const std::vector<Event>& events)
{
    std::array<bool, 16 * 128> ended {};
    std::vector<Event> kept;

    for (const auto& e : events)
    {
        const auto& b = e.bytes;
        const auto status = b.size() == 3 ? (b[0] & 0xf0) : 0;
        const auto key = (size_t) ((b[0] & 0x0f) * 128 + (b.size() > 1 ? b[1] & 0x7f : 0));

        if (status == 0x80 || (status == 0x90 && b[2] == 0))
        {
            if (ended[key])
                continue;

            ended[key] = true;
        }
        else if (status == 0x90)
        {
            ended[key] = false;
        }

        kept.push_back (e);
    }

    return kept;
}

/** 2: (octave x 12 + played) + semitone in float, truncated; folded by octaves into
    0..127; the played note when the sum is not finite or 10^9 or more in size. */
inline int transposedNote (int played, float octave, float semitone)
{
    const float sum = (octave * 12.0f + (float) played) + semitone;

    if (! std::isfinite (sum) || std::fabs (sum) >= 1.0e9f)
        return played;

    const auto note = (long) sum;

    if (note > 127)
        return (int) (116 + (note - 116) % 12);

    if (note < 0)
        return (int) (((note % 12) + 12) % 12);

    return (int) note;
}

/** 2: a beat's note-on and note-off, given the played pitch already, take its own. */
inline void transpose (juce::MidiMessage& noteOn, juce::MidiMessage& noteOff, int played, float octave, float semitone)
{
    const auto note = transposedNote (played, octave, semitone);
    noteOn.setNoteNumber (note);
    noteOff.setNoteNumber (note);
}

/** 3: the (channel, note) pairs whose note-on passed through and whose note-off has not. */
class PassThroughKeys final
{
public:
    /** An event of a stopped or bypassed block, which reaches the instrument as it is. */
    void passed (const juce::uint8* data, int numBytes)
    {
        if (! isCleanNote (data, numBytes))
            return;

        held[slot (data)] = ! isNoteOff (data);
    }

    /** An incoming event of a playing block: true, forgetting the key, if it is the
        note-off of a key held across Play and so goes out unchanged. */
    bool takeNoteOff (const juce::uint8* data, int numBytes)
    {
        if (! isCleanNote (data, numBytes) || ! isNoteOff (data) || ! held[slot (data)])
            return false;

        held[slot (data)] = false;
        return true;
    }

private:
    static bool isCleanNote (const juce::uint8* data, int numBytes)
    {
        if (numBytes < 3 || ((data[0] & 0xf0) != 0x80 && (data[0] & 0xf0) != 0x90))
            return false;

        for (int i = 1; i < numBytes; ++i)
            if (data[i] > 127)
                return false;

        return true;
    }

    static bool isNoteOff (const juce::uint8* data) { return (data[0] & 0xf0) == 0x80 || data[2] == 0; }
    static size_t slot (const juce::uint8* data) { return (size_t) ((data[0] & 0x0f) * 128 + data[1]); }

    std::array<bool, 16 * 128> held {};
};

/** 4: the cycle position of a time since the anchor, both in samples. */
inline float cyclePosition (double samplesSinceAnchor, float cycleLengthSamples)
{
    auto r = std::fmod (samplesSinceAnchor, (double) cycleLengthSamples);

    if (r < 0.0)
        r += (double) cycleLengthSamples;

    return (float) r;
}
} // namespace kandrel::reference::intended
