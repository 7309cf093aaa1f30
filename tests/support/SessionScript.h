#pragma once

#include "support/MidiStreamChecker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace kandrel::test
{
/** Reads fuzz bytes front to back; once they run out every read gives 0. */
class ByteReader final
{
public:
    ByteReader (const std::uint8_t* bytes, size_t numBytes) noexcept
        : data (bytes)
        , size (numBytes)
    {
    }

    bool isExhausted() const noexcept { return position >= size; }

    std::uint8_t byte() noexcept { return position < size ? data[position++] : 0; }
    std::uint16_t word() noexcept { return (std::uint16_t) (byte() | (byte() << 8)); }
    std::uint32_t longWord() noexcept { return (std::uint32_t) word() | ((std::uint32_t) word() << 16); }

    /** 0 to 1 inclusive, in 65,536 steps. */
    float unit() noexcept { return (float) word() / 65535.0f; }

    template <typename T, size_t N>
    const T& pick (const T (&choices)[N]) noexcept
    {
        return choices[byte() % N];
    }

private:
    const std::uint8_t* data;
    size_t size;
    size_t position = 0;
};

//==============================================================================
/** Whatever plays a session: the processor in-process, or the built bundle over VST3. */
class SessionHost
{
public:
    virtual ~SessionHost() = default;

    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;

    /** The plug-in's own parameters, in its order. */
    virtual int getNumParameters() const = 0;
    virtual void setParameter (int index, float normalisedValue) = 0;

    /** Module files the session may load; a load the plug-in refuses changes nothing. */
    virtual int getNumModuleFiles() const = 0;
    virtual void loadModule (int moduleIndex, int fileIndex) = 0;

    virtual void processBlock (int numSamples,
                               const std::optional<juce::AudioPlayHead::PositionInfo>& position,
                               bool bypassed,
                               const juce::MidiBuffer& input,
                               juce::MidiBuffer& output) = 0;
};

//==============================================================================
/** A host session decoded from bytes: prepares at any sample rate, blocks of 0 to 8,192
    samples with tempo and metre changes, jumps, loops (inverted ones too), stops,
    bypass, arbitrary MIDI at arbitrary offsets, parameter values and module loads.
    Every block's output goes through a MidiStreamChecker, and the session ends with a
    stopped block after which nothing may still sound.

    The same bytes always give the same session, so a fuzzer's findings replay exactly.
*/
class SessionScript final
{
public:
    struct Options
    {
        int maxBlocks = 48;
        /** A VST3 host always hands the plug-in a position, so that path is in-process only. */
        bool allowNoPosition = true;

        /** VST3 carries notes as note events, not bytes: a data byte of 128 or more would
            come back as another note than the one sent, so such hosts get clean bytes. */
        bool wellFormedMidiOnly = false;
    };

    static constexpr int maxBlockSize = 8192;

    /** Plays the session; returns an empty string, or the first violation found. */
    static juce::String play (ByteReader& reader, SessionHost& host, MidiStreamChecker& checker, Options options)
    {
        Transport transport;
        HeldKeys heldKeys;
        double sampleRate = 0.0;

        const auto prepare = [&]
        {
            static constexpr double rates[] = { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
            sampleRate = reader.byte() < 200 ? reader.pick (rates) : 8000.0 + (double) (reader.longWord() % 376001u) + 0.5;
            host.prepare (sampleRate, maxBlockSize);
        };

        prepare();

        bool bypassNext = false, noPositionNext = false;

        for (int blocks = 0; ! reader.isExhausted() && blocks < options.maxBlocks;)
        {
            switch (reader.byte() % 16)
            {
                case 6:
                    transport.setTempo (reader);
                    break;
                case 7:
                    transport.setMetre (reader);
                    break;
                case 8:
                    transport.relocate (reader);
                    break;
                case 9:
                    transport.playing = ! transport.playing;
                    break;
                case 10:
                    transport.setLoop (reader);
                    break;
                case 11:
                    bypassNext = true;
                    break;
                case 12:
                    noPositionNext = options.allowNoPosition;
                    break;
                case 13:
                    host.setParameter (reader.byte() % juce::jmax (1, host.getNumParameters()), reader.unit());
                    break;
                case 14:
                    host.loadModule (reader.byte() % 4, reader.byte() % juce::jmax (1, host.getNumModuleFiles()));
                    break;
                case 15:
                    if (reader.byte() < 16)
                        prepare();
                    break;
                default:
                {
                    const auto numSamples = blockSize (reader);
                    const auto input = midiInput (reader, numSamples, options.wellFormedMidiOnly);
                    heldKeys.follow (input);
                    const auto position = noPositionNext ? std::nullopt : std::optional (transport.toPosition());
                    const auto passesThrough = bypassNext || (position.has_value() && ! transport.playing);

                    if (auto problem = playBlock (host, checker, numSamples, position, bypassNext, input, passesThrough);
                        problem.isNotEmpty())
                        return "block " + juce::String (blocks) + ": " + problem;

                    transport.advance (numSamples, sampleRate);
                    bypassNext = noPositionNext = false;
                    ++blocks;
                    break;
                }
            }
        }

        // The player lets go of every key still down, in whatever state the transport is:
        // a key pressed while the input passed through must now get its note-off.
        if (auto problem = playBlock (host, checker, 64, transport.toPosition(), false, heldKeys.releaseAll(), ! transport.playing);
            problem.isNotEmpty())
            return "release: " + problem;

        transport.advance (64, sampleRate);

        // The host stops its transport: whatever the session left sounding must end here.
        transport.playing = false;

        if (auto problem = playBlock (host, checker, 64, transport.toPosition(), false, {}, true); problem.isNotEmpty())
            return "stop: " + problem;

        return checker.checkAllNotesOff();
    }

private:
    struct Transport
    {
        double bpm = 120.0, ppq = 0.0, loopStart = 0.0, loopEnd = 0.0;
        int numerator = 4, denominator = 4;
        bool playing = true, looping = false;

        void setTempo (ByteReader& reader)
        {
            // Now and then a tempo no host should send: the plug-in must cope with it.
            static constexpr double odd[] = { 0.0, -60.0, 1.0, 999.0, 0.001 };
            bpm = reader.byte() < 32 ? reader.pick (odd) : 20.0 + (double) (reader.word() % 2800) / 10.0;
        }

        void setMetre (ByteReader& reader)
        {
            static constexpr int denominators[] = { 4, 8, 2, 16, 1, 0, 3, -4 };
            numerator = (int) (reader.byte() % 20) - 1;
            denominator = reader.pick (denominators);
        }

        void relocate (ByteReader& reader)
        {
            ppq = reader.byte() < 32 ? -(double) (reader.word() % 64) / 4.0 : (double) reader.word() / 16.0;
        }

        void setLoop (ByteReader& reader)
        {
            looping = reader.byte() % 4 != 0;
            loopStart = (double) (reader.word() % 512) / 8.0;
            loopEnd = loopStart + ((double) (reader.byte() % 64) - 8.0) / 4.0; // sometimes empty or inverted
        }

        juce::AudioPlayHead::PositionInfo toPosition() const
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setBpm (bpm);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
            info.setPpqPosition (ppq);
            info.setIsPlaying (playing);
            info.setIsLooping (looping);
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { loopStart, loopEnd });
            return info;
        }

        /** Moves on by one block as a host does, wrapping round an active loop. */
        void advance (int numSamples, double sampleRate)
        {
            if (! playing || numSamples <= 0)
                return;

            const auto wasInsideLoop = looping && loopEnd > loopStart && ppq < loopEnd;
            ppq += (double) numSamples / sampleRate * juce::jmax (bpm, 1.0) / 60.0;

            if (wasInsideLoop && ppq >= loopEnd)
                ppq = loopStart + std::fmod (ppq - loopStart, loopEnd - loopStart);
        }
    };

    /** The keys the session's input holds down, by channel and note. */
    class HeldKeys final
    {
    public:
        void follow (const juce::MidiBuffer& input)
        {
            for (const auto m : input)
            {
                const auto status = m.numBytes == 3 ? m.data[0] & 0xf0 : 0;

                if ((status == 0x80 || status == 0x90) && m.data[1] < 0x80 && m.data[2] < 0x80)
                    held[(size_t) ((m.data[0] & 0x0f) * 128 + m.data[1])] = status == 0x90 && m.data[2] > 0;
            }
        }

        /** Note-offs for every held key, at the start of a block; forgets them. */
        juce::MidiBuffer releaseAll()
        {
            juce::MidiBuffer releases;

            for (size_t i = 0; i < held.size(); ++i)
                if (std::exchange (held[i], false))
                    releases.addEvent (juce::MidiMessage::noteOff ((int) i / 128 + 1, (int) i % 128), 0);

            return releases;
        }

    private:
        std::array<bool, 16 * 128> held {};
    };

    static int blockSize (ByteReader& reader)
    {
        // Blocks of 0 samples come with input events too: a VST3 host may send events in a
        // process call of no samples (nothing in ProcessData ties the event list to the
        // block's length), and JUCE's wrapper then calls processBlock with an empty buffer
        // and those events. The plug-in must answer with nothing of its own.
        static constexpr int usual[] = { 32, 64, 128, 256, 441, 480, 512, 1024, 2048, 4096, 8192, 1, 0, 37, 500, 1000 };
        return reader.byte() < 224 ? reader.pick (usual) : (int) (reader.word() % (maxBlockSize + 1));
    }

    static juce::MidiBuffer midiInput (ByteReader& reader, int numSamples, bool wellFormedOnly)
    {
        // Few pitches, so that notes meet each other in voices and modules; the low ones
        // are the default trigger notes.
        static constexpr int pitches[] = { 60, 62, 64, 67, 1, 2, 3, 4 };
        juce::MidiBuffer input;
        const auto numEvents = reader.byte() % 6;

        for (int i = 0; i < numEvents; ++i)
        {
            const auto offset = (int) (reader.word() % (std::uint16_t) juce::jmax (1, numSamples));
            const auto kind = reader.byte();
            const auto channel = 1 + (reader.byte() & 1);

            if (kind < 96)
                input.addEvent (juce::MidiMessage::noteOn (channel, reader.pick (pitches), (juce::uint8) (1 + reader.byte() % 127)), offset);
            else if (kind < 176)
                input.addEvent (juce::MidiMessage::noteOff (channel, reader.pick (pitches)), offset);
            else if (kind < 208)
                input.addEvent (juce::MidiMessage::controllerEvent (channel, 64, reader.byte() & 0x7f), offset);
            else
            {
                const std::uint8_t dataMask = wellFormedOnly ? 0x7f : 0xff;
                const std::uint8_t raw[] = { (std::uint8_t) (reader.byte() | 0x80), (std::uint8_t) (reader.byte() & dataMask), (std::uint8_t) (reader.byte() & dataMask) };
                input.addEvent (raw, 1 + kind % 3, offset);
            }
        }

        return input;
    }

    static juce::String playBlock (SessionHost& host,
                                   MidiStreamChecker& checker,
                                   int numSamples,
                                   const std::optional<juce::AudioPlayHead::PositionInfo>& position,
                                   bool bypassed,
                                   const juce::MidiBuffer& input,
                                   bool passesThrough)
    {
        juce::MidiBuffer output;
        host.processBlock (numSamples, position, bypassed, input, output);
        const auto problem = checker.checkBlock (numSamples, input, output, passesThrough);

        if (problem.isEmpty())
            return {};

        // What the block asked for, so that a failure that does not come back can still be read.
        return problem + " [" + juce::String (numSamples) + " samples, "
               + (position.has_value() ? (position->getIsPlaying() ? "playing" : "stopped") : "no position")
               + (bypassed ? ", bypassed" : "") + ", " + juce::String (input.getNumEvents()) + " input events, "
               + juce::String (output.getNumEvents()) + " output events]";
    }
};
} // namespace kandrel::test
