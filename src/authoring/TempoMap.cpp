/*
 * Converts between ticks and seconds, and looks up tempo, time signature and beats, from two lists
 * ordered by tick. fromMidiFile fills them from time-sorted events, and each tempo entry stores
 * the seconds elapsed at its tick, so a conversion is one binary search and one linear step. Both
 * lists hold an entry at tick 0 from construction on, so the lookups need no check for an empty
 * list.
 */
#include "authoring/TempoMap.h"

#include <algorithm>
#include <cmath>

TempoMap::TempoMap (int ticksPerQuarterNote)
    : ticksPerQuarter (juce::jmax (1, ticksPerQuarterNote))
{
    // Until an event says otherwise, a quarter note lasts 0.5 seconds (120 BPM) and the bar is
    // 4/4.
    tempos.push_back ({ 0.0, 0.5, 0.0 });
    signatures.push_back ({ 0.0, 4, 4 });
}

TempoMap TempoMap::fromMidiFile (const juce::MidiFile& file)
{
    // Timestamps are read as ticks, so the file's must not have been converted to seconds
    // beforehand.
    TempoMap map (file.getTimeFormat());
    juce::MidiMessageSequence tempoEvents, signatureEvents;
    file.findAllTempoEvents (tempoEvents);
    file.findAllTimeSigEvents (signatureEvents);
    tempoEvents.sort();
    signatureEvents.sort();

    for (const auto* holder : tempoEvents)
    {
        const auto secondsPerQuarter = holder->message.getTempoSecondsPerQuarterNote();

        // A length of zero would make secondsToTick and getBpmAtTick divide by zero.
        if (secondsPerQuarter > 0.0)
            map.addTempo (holder->message.getTimeStamp(), secondsPerQuarter);
    }

    for (const auto* holder : signatureEvents)
    {
        // These values stand when readTimeSignature refuses an event, which is then entered as
        // 4/4.
        int numerator = 4, denominator = 4;
        readTimeSignature (holder->message, numerator, denominator);
        const auto tick = holder->message.getTimeStamp();

        if (numerator <= 0 || denominator <= 0)
            continue;

        if (tick <= map.signatures.back().tick)
            map.signatures.back() = { map.signatures.back().tick, numerator, denominator };
        else
            map.signatures.push_back ({ tick, numerator, denominator });
    }

    return map;
}

void TempoMap::addTempo (double tick, double secondsPerQuarter)
{
    auto& last = tempos.back();

    // A change at or before the last entry replaces its tempo but keeps its tick and elapsed
    // seconds, so the ticks stay strictly rising for the searches.
    if (tick <= last.tick)
    {
        last.secondsPerQuarter = secondsPerQuarter;
        return;
    }

    // With 960 ticks per quarter and 0.5 seconds per quarter so far, a change at tick 1920 is
    // stored with 1920 / 960 * 0.5 = 1 second.
    const auto seconds = last.secondsAtTick + (tick - last.tick) / ticksPerQuarter * last.secondsPerQuarter;
    tempos.push_back ({ tick, secondsPerQuarter, seconds });
}

double TempoMap::tickToSeconds (double tick) const
{
    // The search finds the first change after the tick, so the entry before it is in force. A
    // negative tick has no entry before it and extends the first tempo backwards.
    auto it = std::upper_bound (tempos.begin(), tempos.end(), tick, [] (double t, const Tempo& tempo)
                                { return t < tempo.tick; });
    const auto& tempo = *(it == tempos.begin() ? it : std::prev (it));
    return tempo.secondsAtTick + (tick - tempo.tick) / ticksPerQuarter * tempo.secondsPerQuarter;
}

double TempoMap::secondsToTick (double seconds) const
{
    auto it = std::upper_bound (tempos.begin(), tempos.end(), seconds, [] (double s, const Tempo& tempo)
                                { return s < tempo.secondsAtTick; });
    const auto& tempo = *(it == tempos.begin() ? it : std::prev (it));
    return tempo.tick + (seconds - tempo.secondsAtTick) / tempo.secondsPerQuarter * ticksPerQuarter;
}

double TempoMap::getBpmAtTick (double tick) const
{
    auto it = std::upper_bound (tempos.begin(), tempos.end(), tick, [] (double t, const Tempo& tempo)
                                { return t < tempo.tick; });
    return 60.0 / (it == tempos.begin() ? it : std::prev (it))->secondsPerQuarter;
}

void TempoMap::readTimeSignature (const juce::MidiMessage& message, int& numerator, int& denominator)
{
    if (message.isTimeSignatureMetaEvent() && message.getMetaEventLength() >= 2
        && message.getMetaEventData()[0] > 0 && message.getMetaEventData()[1] <= 6)
        message.getTimeSignatureInfo (numerator, denominator);
}

juce::AudioPlayHead::TimeSignature TempoMap::getTimeSignatureAtTick (double tick) const
{
    auto it = std::upper_bound (signatures.begin(), signatures.end(), tick, [] (double t, const Signature& s)
                                { return t < s.tick; });
    const auto& signature = *(it == signatures.begin() ? it : std::prev (it));
    return { signature.numerator, signature.denominator };
}

double TempoMap::getBarLengthInTicks (double tick) const
{
    const auto signature = getTimeSignatureAtTick (tick);
    return signature.numerator * 4.0 / signature.denominator * ticksPerQuarter;
}

std::vector<std::pair<double, bool>> TempoMap::getBeatsUpTo (double endTick) const
{
    std::vector<std::pair<double, bool>> beats;
    double tick = 0.0;
    int beatInBar = 0;

    // The cap bounds the list when endTick is very large or the beats are very short.
    while (tick <= endTick && beats.size() < 100000)
    {
        const auto signature = getTimeSignatureAtTick (tick);

        // A new time signature starts a new bar.
        for (const auto& s : signatures)
            if (s.tick > 0.0 && std::abs (s.tick - tick) < 0.5)
                beatInBar = 0;

        beats.emplace_back (tick, beatInBar == 0);
        // A beat is the signature's note value: at 960 ticks per quarter, 6/8 advances 4 / 8 * 960
        // = 480 ticks, and every sixth beat begins a bar.
        tick += 4.0 / signature.denominator * ticksPerQuarter;
        beatInBar = (beatInBar + 1) % juce::jmax (1, signature.numerator);
    }

    return beats;
}

juce::MidiMessageSequence TempoMap::toMetaTrack() const
{
    juce::MidiMessageSequence track;

    for (const auto& tempo : tempos)
    {
        // The meta event holds whole microseconds per quarter note, so 0.5 becomes 500000 and
        // finer fractions are rounded.
        auto message = juce::MidiMessage::tempoMetaEvent (juce::roundToInt (tempo.secondsPerQuarter * 1.0e6));
        message.setTimeStamp (tempo.tick);
        track.addEvent (message);
    }

    for (const auto& signature : signatures)
    {
        auto message = juce::MidiMessage::timeSignatureMetaEvent (signature.numerator, signature.denominator);
        message.setTimeStamp (signature.tick);
        track.addEvent (message);
    }

    track.sort();
    return track;
}
