#pragma once

#include "engine/ModuleSettings.h"
#include "engine/Sequencer.h"
#include "engine/SequencerModule.h"
#include "modulefiles/ModuleSettingsReader.h"
#include "plugin/PluginProcessor.h"
#include "support/ModuleBlocks.h"
#include "support/ModuleTrees.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace EngineTest
{
using Position = juce::AudioPlayHead::CurrentPositionInfo;

inline Position makePosition (double ppq, double bpm = 120.0, int numerator = 4, int denominator = 4)
{
    Position position;
    position.bpm = bpm;
    position.ppqPosition = ppq;
    position.timeSigNumerator = numerator;
    position.timeSigDenominator = denominator;
    position.isPlaying = true;
    return position;
}

struct Event
{
    int sample;
    juce::MidiMessage message;

    bool isNoteOn() const { return message.isNoteOn(); }
    bool isNoteOff() const { return message.isNoteOff (true); }
};

inline std::vector<Event> collect (const juce::MidiBuffer& buffer, int sampleOffset = 0)
{
    std::vector<Event> events;

    for (const auto metadata : buffer)
        events.push_back ({ metadata.samplePosition + sampleOffset, metadata.getMessage() });

    return events;
}

/** Room for every event a voice or module test makes in one go. */
constexpr int eventRoom = 1 << 16;

/** The events as a host's buffer receives them: in time order. */
inline std::vector<Event> collect (BlockEvents& events, int sampleOffset = 0)
{
    juce::MidiBuffer buffer;
    events.addTo (buffer);
    return collect (buffer, sampleOffset);
}

inline std::vector<int> samplesOf (const std::vector<Event>& events, bool noteOns)
{
    std::vector<int> samples;

    for (const auto& e : events)
        if (noteOns ? e.isNoteOn() : e.isNoteOff())
            samples.push_back (e.sample);

    return samples;
}

/** The settings of a grid module file holding these entries, as the plug-in reads them. */
inline ModuleSettings readGridFile (const kandrel::test::ModuleEntries& entries)
{
    return ModuleSettingsReader::read (kandrel::test::makeModuleTree ("gridModule", entries, 1)).settings;
}

/** A grid module file's settings: rhythm 0 switched on with the given beat count, the
    listed beats on. */
inline ModuleSettings gridSettings (int numberOfBeats, std::initializer_list<int> beatsOn, float velocity = 1.0f)
{
    kandrel::test::ModuleEntries entries { { "RhythmOnOff0", 1.0 }, { "selectedNumberOfBeats0", numberOfBeats } };

    for (auto b : beatsOn)
    {
        entries.push_back ({ "beatOnOff0B" + juce::String (b), 1.0 });
        entries.push_back ({ "velocityR0B" + juce::String (b), velocity });
    }

    return readGridFile (entries);
}

/** A detailed module's settings with nothing switched on. */
inline ModuleSettings detailedSettings (float barOffset = 0.0f)
{
    ModuleSettings settings;
    settings.kind = ModuleSettings::Kind::detailed;
    settings.barOffset = barOffset;
    return settings;
}

/** Adds a detailed rhythm with every selected beat on, at velocity 1 and half-step notes. */
inline void addDetailedRhythm (ModuleSettings& settings, int r, int beats, float bars, float selection, float noteLength = 0.5f, float sustain = 0.0f)
{
    auto& rhythm = settings.rhythms[(size_t) r];
    rhythm.on = 1.0f;
    rhythm.numberOfBeats = (float) beats;
    rhythm.numberOfBars = bars;
    rhythm.selectionOfBeats = selection;

    for (auto& beat : rhythm.beats)
    {
        beat.on = 1.0f;
        beat.velocity = 1.0f;
        beat.noteLength = noteLength;
        beat.sustain = sustain;
    }
}

/** A processor supplies the real parameter set; tests build their own engine objects on it. */
struct EngineFixture
{
    KandrelAudioProcessor processor;

    void setRaw (const juce::String& id, float value)
    {
        processor.valueTreeState.getRawParameterValue (id)->store (value);
    }
};

/** Plays consecutive blocks on one module at a steady tempo; sample positions are absolute. */
struct ModulePlayer
{
    SequencerModule& module;
    double sampleRate = 48000.0;
    double bpm = 120.0;
    int blockSize = 512;
    long long samplePosition = 0;
    BlockEvents scratch { eventRoom };

    void prepare()
    {
        module.prepare (sampleRate);
    }

    Position currentPosition() const
    {
        return makePosition ((double) samplePosition * bpm / 60.0 / sampleRate, bpm);
    }

    /** Hands a note or pedal message to the module's own handler, as the sequencer does once
        it has classified it; anything else is dropped. */
    void hand (const juce::MidiMessage& m)
    {
        if (m.getRawDataSize() < 3)
            return;

        const auto status = m.getRawData()[0] & 0xf0;

        if (m.isSustainPedalOn() || m.isSustainPedalOff())
            module.handlePedal (m.getControllerValue(), m.getTimeStamp());
        else if (m.isNoteOn())
            module.handleNoteOn (m);
        else if (status == 0x80 || status == 0x90)
            module.handleNoteOff (m.getNoteNumber(), m.getTimeStamp());
    }

    /** Renders one block after handing it the messages (timestamps are block offsets). */
    std::vector<Event> block (std::initializer_list<juce::MidiMessage> messages = {}, int n = -1)
    {
        const auto length = n < 0 ? blockSize : n;

        for (const auto& m : messages)
            hand (m);

        juce::MidiBuffer buffer;
        kandrel::test::playModuleBlock (module, scratch, buffer, currentPosition(), length);
        auto events = collect (buffer, (int) samplePosition);
        samplePosition += length;
        return events;
    }

    std::vector<Event> blocks (int count)
    {
        std::vector<Event> all;

        for (int i = 0; i < count; ++i)
        {
            auto events = block();
            all.insert (all.end(), events.begin(), events.end());
        }

        return all;
    }
};

inline juce::MidiMessage noteOn (int note, int velocity, double sample, int channel = 1)
{
    auto m = juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
    m.setTimeStamp (sample);
    return m;
}

inline juce::MidiMessage noteOff (int note, double sample, int channel = 1)
{
    auto m = juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0);
    m.setTimeStamp (sample);
    return m;
}

inline juce::MidiMessage pedal (int value, double sample = 0.0)
{
    auto m = juce::MidiMessage::controllerEvent (1, 64, value);
    m.setTimeStamp (sample);
    return m;
}
} // namespace EngineTest
