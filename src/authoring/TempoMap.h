#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

//==============================================================================
/** The tempo and time-signature changes of a MIDI file, and the conversions between
    its ticks, quarter notes and seconds.
*/
class TempoMap final
{
public:
    explicit TempoMap (int ticksPerQuarterNote = 960);

    /** Collects the tempo and time-signature events of every track. */
    static TempoMap fromMidiFile (const juce::MidiFile& file);

    /** Reads a time-signature meta event into numerator and denominator, leaving them as
        they are for one that makes no bar: 0 beats, or a note value past 1/64 (whose
        power of two JUCE would shift by out of range). */
    static void readTimeSignature (const juce::MidiMessage& message, int& numerator, int& denominator);

    int getTicksPerQuarterNote() const noexcept { return ticksPerQuarter; }

    double tickToSeconds (double tick) const;
    double secondsToTick (double seconds) const;

    double getBpmAtTick (double tick) const;
    juce::AudioPlayHead::TimeSignature getTimeSignatureAtTick (double tick) const;

    /** Ticks of one bar in the time signature that holds at the tick. */
    double getBarLengthInTicks (double tick) const;

    /** The start ticks of every beat up to endTick, with whether each begins a bar. */
    std::vector<std::pair<double, bool>> getBeatsUpTo (double endTick) const;

    /** The tempo and time-signature events, ready for a MIDI file's first track. */
    juce::MidiMessageSequence toMetaTrack() const;

private:
    struct Tempo
    {
        double tick;
        double secondsPerQuarter;
        double secondsAtTick;
    };

    struct Signature
    {
        double tick;
        int numerator, denominator;
    };

    void addTempo (double tick, double secondsPerQuarter);

    int ticksPerQuarter;
    std::vector<Tempo> tempos;
    std::vector<Signature> signatures;
};
