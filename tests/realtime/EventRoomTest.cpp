// The most a block can write, whatever the host sends: an all-notes-off of every note-off
// the voices may owe without being held to the event limit, beside thousands of the host's
// events, in stop, bypassed and playing blocks, into the host's buffer as JUCE's wrappers
// hand it over (the same one every block) or into one the host made for the block alone.

#include "engine/EngineConstants.h"
#include "modulefiles/ModuleSettingsReader.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "support/FakePlayHead.h"
#include "support/HeapCounter.h"
#include "support/ModuleTrees.h"
#include "support/ProcessorHarness.h"
#include "support/SequencerModuleTestAccess.h"
#include "support/SequencerTestAccess.h"

#include <gtest/gtest.h>

#include <bitset>
#include <vector>

using kandrel::test::HeapCounter;

namespace
{
constexpr int blockSize = 64;
constexpr int limit = EngineConstants::maxEventsPerBlock;

/** Every beat of 32 rhythms on, each note lasting a hundred beats: each voice owes one more
    note-off with every beat it plays. */
ModuleSettings longNotes()
{
    const auto entries = kandrel::test::everyBeatOn (32, 0.0625, 0.0, [] (auto& beat, int, int, const juce::String& suffix)
                                                     {
                                                         beat.push_back ({ "VelocityR" + suffix, 0.9f });
                                                         beat.push_back ({ "noteLengthR" + suffix, 100.0f }); });
    return ModuleSettingsReader::read (kandrel::test::makeModuleTree ("detailedModule", entries, 0)).settings;
}

using kandrel::test::Event;

std::vector<Event> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<Event> events;

    for (const auto m : buffer)
        events.push_back ({ m.samplePosition, std::vector<juce::uint8> (m.data, m.data + m.numBytes) });

    return events;
}

std::vector<Event> firstEvents (std::vector<Event> events, size_t count)
{
    events.resize (std::min (events.size(), count));
    return events;
}

/** A note-on or note-off for every key of every channel, in time order from firstSample. */
void addEveryKey (juce::MidiBuffer& buffer, bool noteOn, int firstSample)
{
    for (int i = 0; i < 16 * 128; ++i)
    {
        const auto channel = 1 + i / 128, note = i % 128;
        const auto sample = firstSample + i * (blockSize - firstSample) / (16 * 128);
        buffer.addEvent (noteOn ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) 80) : juce::MidiMessage::noteOff (channel, note), sample);
    }
}

/** Four modules of long notes played for 64 held keys until the 64 voices owe 2,048
    note-offs: the most an all-notes-off sends without keeping to the limit, where it
    would send each note's first note-off only. */
struct OwingProcessor
{
    OwingProcessor()
    {
        const auto settings = longNotes();
        auto& state = processor.valueTreeState;

        for (int i = 0; i < EngineConstants::numModules; ++i)
        {
            processor.sequencer.replaceModuleState (i, settings);
            state.getRawParameterValue (ParameterIds::moduleOnOff (i))->store (1.0f);
        }

        state.getRawParameterValue (ParameterIds::modeSelect)->store (2.0f);
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, blockSize);

        for (int block = 0; block < 400 && processor.sequencer.countOwedNoteOffs() <= limit - 64; ++block)
        {
            hostBuffer.clear();

            if (block == 0)
                for (int note = 30; note < 94; ++note)
                    hostBuffer.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0);

            run (hostBuffer, true);
        }
    }

    /** One block; advances the transport by its samples when it plays. */
    void run (juce::MidiBuffer& midi, bool playing, int numSamples = blockSize, bool bypassed = false)
    {
        setUpBlock (playing, numSamples);

        if (bypassed)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);

        if (playing)
            ppq += numSamples * 2.0 / 48000.0;
    }

    /** The host's part of a block: the position, and the audio buffer's size. */
    void setUpBlock (bool playing, int numSamples)
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (120.0);
        position.setPpqPosition (ppq);
        position.setIsPlaying (playing);
        playHead.position = position;
        audio.setSize (2, numSamples, false, false, true);
    }

    /** As run, counting the heap calls the plug-in makes in the block. */
    long countedRun (juce::MidiBuffer& midi, bool playing, int numSamples = blockSize, bool bypassed = false)
    {
        setUpBlock (playing, numSamples);
        HeapCounter::resetCalls();
        HeapCounter::setCounting (true);
        run (midi, playing, numSamples, bypassed);
        HeapCounter::setCounting (false);
        return HeapCounter::calls();
    }

    int activeVoices() const
    {
        size_t count = 0;

        for (int m = 0; m < EngineConstants::numModules; ++m)
            count += SequencerModuleTestAccess::activeVoices (processor.sequencer.getModule (m)).size();

        return (int) count;
    }

    kandrel::test::FakePlayHead playHead;
    KandrelAudioProcessor processor;
    juce::AudioBuffer<float> audio { 2, blockSize };
    juce::MidiBuffer hostBuffer; // the host's, the same every block, never sized by it
    double ppq = 0.0;
};
} // namespace

TEST (EventRoom, TheFixtureOwesAFullAllNotesOff)
{
    OwingProcessor owing;
    EXPECT_EQ (owing.processor.sequencer.countOwedNoteOffs(), limit);
    EXPECT_EQ (owing.activeVoices(), 64);

    juce::MidiBuffer none;
    owing.run (none, false);
    EXPECT_EQ (none.getNumEvents(), limit) << "the stop sends every owed note-off, repeats and all";
    EXPECT_FALSE (SequencerTestAccess::lastBlockWasLimited (owing.processor.sequencer));
}

TEST (EventRoom, StopsAndBypassesBesideThousandsOfHostEventsAllocateNothing)
{
    struct Case
    {
        const char* name;
        bool bypassed;
        bool ownBuffer; // a buffer the host made for this block alone, without room
        bool everyKey; // the host's note-offs for every key of every channel; else four
    };

    const Case cases[] = {
        { "a stop, the host's note-offs of every key in its buffer", false, false, true },
        { "bypassed, the same", true, false, true },
        { "a stop in a buffer of the host's own, a few events in it", false, true, false },
        { "a stop in a buffer of the host's own, every key's note-off in it", false, true, true },
        { "bypassed in a buffer of the host's own", true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // What the all-notes-off sends alone, from a twin that played the same.
        OwingProcessor twin;
        juce::MidiBuffer alone;
        twin.run (alone, false, blockSize, c.bypassed);
        const auto allNotesOff = eventsOf (alone);
        ASSERT_EQ ((int) allNotesOff.size(), limit);

        OwingProcessor owing;
        juce::MidiBuffer ownBuffer;
        auto& midi = c.ownBuffer ? ownBuffer : owing.hostBuffer;
        midi.clear();

        if (c.everyKey)
            addEveryKey (midi, false, 1);
        else
            for (int k = 0; k < 4; ++k)
                midi.addEvent (juce::MidiMessage::noteOff (2, 40 + k), k * 10);

        // Where addEvent would have put the note-offs: after the host's events of their sample.
        juce::MidiBuffer merged (midi);
        for (const auto& e : allNotesOff)
            merged.addEvent (e.bytes.data(), (int) e.bytes.size(), e.sample);

        EXPECT_EQ (owing.countedRun (midi, false, blockSize, c.bypassed), 0);

        const auto sent = eventsOf (midi);
        EXPECT_LE ((int) sent.size(), juce::jmax (limit, merged.getNumEvents()));
        EXPECT_TRUE (firstEvents (sent, limit) == firstEvents (eventsOf (merged), limit)) << "what a host takes is what it took before";
        EXPECT_EQ (owing.processor.sequencer.countOwedNoteOffs(), 0);
    }
}

TEST (EventRoom, KeysHeldAcrossPlayEndBesideAFullAllNotesOffWithoutAllocating)
{
    // A stop of no samples cannot carry the all-notes-off, and passes note-ons for every
    // key of every channel through; the host's note-offs for all of them come in a
    // playing block, which owes the all-notes-off as well: twice the limit before the
    // engine runs. Then again with the note-offs in a playing block of no samples.
    for (const auto emptyPlayingBlock : { false, true })
    {
        SCOPED_TRACE (emptyPlayingBlock ? "note-offs in a playing block of no samples" : "note-offs in a playing block");
        OwingProcessor owing;
        auto& midi = owing.hostBuffer;

        midi.clear();
        addEveryKey (midi, true, 0);
        EXPECT_EQ (owing.countedRun (midi, false, 0), 0);
        EXPECT_EQ (midi.getNumEvents(), 16 * 128) << "a stop passes the host's events through";

        midi.clear();
        addEveryKey (midi, false, 0);

        std::bitset<16 * 128> ended;
        std::vector<int> sentPerBlock;

        for (int block = 0; block < (emptyPlayingBlock ? 2 : 1); ++block)
        {
            const auto numSamples = emptyPlayingBlock && block == 0 ? 0 : blockSize;
            EXPECT_EQ (owing.countedRun (midi, true, numSamples), 0) << "block " << block;
            sentPerBlock.push_back (midi.getNumEvents());

            for (const auto m : midi)
            {
                const auto message = m.getMessage();
                EXPECT_TRUE (message.isNoteOff()) << "nothing starts in the block that ends everything";
                ended.set ((size_t) ((message.getChannel() - 1) * 128 + message.getNoteNumber()));
            }

            midi.clear();
        }

        for (const auto sent : sentPerBlock)
            EXPECT_LE (sent, limit);

        EXPECT_TRUE (ended.all()) << "every key passed through has its note-off";
        EXPECT_EQ (owing.processor.sequencer.countOwedNoteOffs(), 0);
    }
}

TEST (EventRoom, APlayingBlockOfTenThousandHostEventsAllocatesNothing)
{
    OwingProcessor owing;
    auto& midi = owing.hostBuffer;

    // Notes on every channel, pedal, pitch bends and system-exclusive messages: the host's
    // buffer grows to hold them before the block, which is the host's to do.
    const juce::uint8 sysex[] = { 0xf0, 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xf7 };
    midi.clear();

    for (int i = 0; i < 10000; ++i)
    {
        const auto sample = i * blockSize / 10000;
        const auto channel = 1 + i % 16, note = (i * 7) % 128;

        switch (i % 5)
        {
            case 0:
                midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + i % 127)), sample);
                break;
            case 1:
                midi.addEvent (juce::MidiMessage::noteOff (channel, note), sample);
                break;
            case 2:
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, i % 2 == 0 ? 127 : 0), sample);
                break;
            case 3:
                midi.addEvent (juce::MidiMessage::pitchWheel (channel, i % 16384), sample);
                break;
            default:
                midi.addEvent (sysex, (int) sizeof (sysex), sample);
                break;
        }
    }

    ASSERT_EQ (midi.getNumEvents(), 10000);
    EXPECT_EQ (owing.countedRun (midi, true), 0);
    EXPECT_LE (midi.getNumEvents(), limit);

    // The blocks after it play on in what the host's buffer holds now.
    for (int block = 0; block < 8; ++block)
    {
        midi.clear();
        EXPECT_EQ (owing.countedRun (midi, true), 0) << "block " << block;
        EXPECT_LE (midi.getNumEvents(), limit);
    }
}
