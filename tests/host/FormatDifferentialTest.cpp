#include "differential/SeededRandom.h"
#include "host/HostFormats.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>

// The same plug-in through VST3 and through LV2: seeded host sessions, of the kind a
// render script describes (prepares, blocks with their transport, bypass and MIDI) plus
// what a host does between blocks (parameter values, module loads by project restores,
// restores of a state saved earlier), are played into both bundles, and every block must
// come back with the same events: bytes, sample offsets and order.
//
// What the sessions leave out is what LV2 cannot carry or what no two instances agree on:
// loop points (LV2's time position has none), tempos finer than a 32-bit float (LV2's
// beatsPerMinute is one), preparing again in mid-session (an LV2 host replaces the
// instance, which cannot end the notes it leaves: Playing.PreparingAgain shows it), and
// the modes that pick a module at random (each instance draws from its own random device).
//
// VST3 carries notes as typed events: a note-on of velocity 0 from the plug-in reaches a
// VST3 host as a note-off, an LV2 host gets the bytes. MIDI makes the two the same, so the
// LV2 side is written the VST3 way before comparing, and the run counts how often.
namespace
{
using namespace kandrel::test;
using Format = PluginHost::Format;

struct BlockEvent
{
    int offset;
    juce::String bytes;

    bool operator== (const BlockEvent& other) const { return offset == other.offset && bytes == other.bytes; }
};

std::ostream& operator<< (std::ostream& os, const BlockEvent& e) { return os << e.offset << ": " << e.bytes; }

std::vector<BlockEvent> eventsOf (const juce::MidiBuffer& buffer, long& silentNoteOns)
{
    std::vector<BlockEvent> events;

    for (const auto m : buffer)
    {
        if (m.numBytes == 3 && (m.data[0] & 0xf0) == 0x90 && m.data[2] == 0)
        {
            ++silentNoteOns;
            const juce::uint8 noteOff[] = { (juce::uint8) (0x80 | (m.data[0] & 0x0f)), m.data[1], 0 };
            events.push_back ({ m.samplePosition, juce::String::toHexString (noteOff, 3) });
            continue;
        }

        events.push_back ({ m.samplePosition, juce::String::toHexString (m.data, m.numBytes) });
    }

    return events;
}

juce::Array<juce::File> exampleModules()
{
    juce::Array<juce::File> files;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (KANDREL_EXAMPLES_DIR).getChildFile ("modules"), false, "*.kandrelk;*.kandrelm"))
        files.add (entry.getFile());

    files.sort();
    return files;
}

/** Both bundles, driven by one seeded session; every call goes to both alike. */
class TwoFormatSession final
{
public:
    explicit TwoFormatSession (std::uint32_t seedToUse)
        : seed (seedToUse)
        , random (seedToUse)
        , modules (exampleModules())
    {
        for (auto format : { Format::vst3, Format::lv2 })
            hosts.push_back (loadKandrel (format));
    }

    bool isLoaded() const { return hosts[0] != nullptr && hosts[1] != nullptr; }

    /** Plays the whole session; stops at the first block that differs. */
    void play (int blocksToPlay)
    {
        ASSERT_FALSE (modules.isEmpty());
        restoreProject ({ pickModule(), pickModule() });
        prepare();

        for (int block = 0; block < blocksToPlay && ! ::testing::Test::HasFailure(); ++block)
        {
            betweenBlocks();
            playBlock (block, randomBlockSize(), randomInput());
        }

        // The player lets go of everything, then the host stops.
        juce::MidiBuffer releases;
        for (auto note : held)
            releases.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        releases.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
        held.clear();

        playBlock (blocksToPlay, 256, releases);
        playing = false;
        playBlock (blocksToPlay + 1, 256, {});
    }

    long getNumEvents() const noexcept { return numEvents; }
    long getNumBlocks() const noexcept { return numBlocks; }
    long getNumSilentNoteOns() const noexcept { return silentNoteOns; }

private:
    juce::File pickModule() { return modules[random.between (0, modules.size() - 1)]; }

    void restoreProject (const juce::Array<juce::File>& files)
    {
        std::map<juce::String, float> parameters { { ParameterIds::modeSelect, 2.0f } };

        for (int i = 0; i < files.size(); ++i)
            parameters[ParameterIds::moduleOnOff (i)] = 1.0f;

        const auto block = projectWithModules (files, parameters);

        for (auto& host : hosts)
            host->setComponentState (block);
    }

    void prepare()
    {
        sampleRate = random.pick ({ 44100.0, 48000.0, 96000.0 });

        for (auto& host : hosts)
            host->prepare (sampleRate, maxBlockSize);
    }

    void betweenBlocks()
    {
        if (random.chance (0.04))
            bpm = random.between (160, 960) / 4.0; // whole quarter-bpm steps: exact in a float

        if (random.chance (0.02))
        {
            numerator = random.between (1, 12);
            denominator = random.pick ({ 2, 4, 8, 16 });
        }

        if (random.chance (0.02))
            ppq = random.between (0, 1023) / 16.0;

        if (random.chance (0.03))
            playing = ! playing;

        bypassed = random.chance (0.02);

        if (random.chance (0.03))
        {
            // A host restores a project in which another module file was loaded.
            const auto saved = hosts[0]->getPluginState();
            auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            const auto slot = random.between (0, 3);
            const auto file = pickModule();
            auto module = juce::parseXML (file);
            ASSERT_NE (xml, nullptr);
            ASSERT_NE (module, nullptr);
            auto* fileType = module->createNewChildElement ("fileType");
            fileType->setAttribute ("fileType", file.hasFileExtension ("kandrelm") ? 1 : 0);
            xml->removeChildElement (xml->getChildElement (slot), true);
            xml->insertChildElement (module.release(), slot);
            xml->getChildByName ("nameTree")->setAttribute ("module" + juce::String (slot), file.getFileNameWithoutExtension());

            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (*xml, block);

            for (auto& host : hosts)
                host->setComponentState (block);
        }

        if (random.chance (0.02))
            keptState = hosts[(size_t) random.between (0, 1)]->getComponentState();

        if (! keptState.isEmpty() && random.chance (0.015))
        {
            // A project saved earlier, by either format, reopened in both.
            for (auto& host : hosts)
                host->setComponentState (keptState);
        }

        if (random.chance (0.04))
        {
            const auto module = random.between (0, 3);
            const auto [id, value] = random.chance (0.5) ? std::pair (ParameterIds::moduleOnOff (module), random.chance (0.7) ? 1.0f : 0.0f)
                                                         : std::pair (ParameterIds::moduleRelease (module), (float) random.between (0, 8) / 40.0f);

            for (auto& host : hosts)
                host->setParameter (id, value);
        }
    }

    int randomBlockSize()
    {
        return random.chance (0.8) ? random.pick ({ 32, 64, 128, 256, 441, 480, 512, 1000, 2048 }) : random.between (1, maxBlockSize);
    }

    juce::MidiBuffer randomInput()
    {
        // Few pitches, so that notes meet in voices and modules; the low ones are the
        // default trigger notes.
        juce::MidiBuffer input;
        const auto count = random.chance (0.5) ? 0 : random.between (1, 3);

        for (int i = 0; i < count; ++i)
        {
            const auto offset = random.between (0, 31);
            const auto note = random.pick ({ 60, 62, 64, 67, 1, 2, 3, 4 });

            if (random.chance (0.15))
                input.addEvent (juce::MidiMessage::controllerEvent (1, 64, random.chance (0.5) ? 127 : 0), offset);
            else if (held.count (note) > 0)
            {
                input.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) random.between (0, 127)), offset);
                held.erase (note);
            }
            else
            {
                input.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) random.between (1, 127)), offset);
                held.insert (note);
            }
        }

        return input;
    }

    void playBlock (int block, int numSamples, const juce::MidiBuffer& input)
    {
        TestPlayHead::Transport transport;
        transport.bpm = bpm;
        transport.timeSigNumerator = numerator;
        transport.timeSigDenominator = denominator;
        transport.ppqPosition = ppq;
        transport.playing = playing;

        std::vector<std::vector<BlockEvent>> outputs;
        long unused = 0;

        for (auto& host : hosts)
        {
            host->getPlayHead().setTransport (transport);
            juce::MidiBuffer output;
            host->processBlock (numSamples, input, output, bypassed);
            outputs.push_back (eventsOf (output, host->getFormat() == Format::lv2 ? silentNoteOns : unused));
        }

        EXPECT_EQ (outputs[1], outputs[0]) << "seed " << seed << ", block " << block << " of " << numSamples << " samples at "
                                           << bpm << " bpm, ppq " << ppq << (playing ? ", playing" : ", stopped")
                                           << (bypassed ? ", bypassed" : "") << " (LV2 first, VST3 second)";

        numEvents += (long) outputs[0].size();
        ++numBlocks;

        if (playing)
            ppq += (double) numSamples / sampleRate * bpm / 60.0;
    }

    static constexpr int maxBlockSize = 2048;

    std::uint32_t seed;
    SeededRandom random;
    juce::Array<juce::File> modules;
    std::vector<std::unique_ptr<PluginHost>> hosts;
    std::set<int> held;
    juce::MemoryBlock keptState;

    double sampleRate = 48000.0, bpm = 120.0, ppq = 0.0;
    int numerator = 4, denominator = 4;
    bool playing = true, bypassed = false;
    long numEvents = 0, numBlocks = 0, silentNoteOns = 0;
};

TEST (FormatDifferential, SeededSessionsGiveTheSameEventsThroughVst3AndLv2)
{
    constexpr std::uint32_t firstSeed = 2100;
    constexpr int numSessions = 24, blocksPerSession = 400;
    long events = 0, blocks = 0, silentNoteOns = 0;

    for (std::uint32_t seed = firstSeed; seed < firstSeed + numSessions && ! ::testing::Test::HasFailure(); ++seed)
    {
        TwoFormatSession session (seed);
        ASSERT_TRUE (session.isLoaded());
        session.play (blocksPerSession);
        events += session.getNumEvents();
        blocks += session.getNumBlocks();
        silentNoteOns += session.getNumSilentNoteOns();
    }

    std::cout << "format differential: " << numSessions << " sessions, " << blocks << " blocks, " << events
              << " events per format (" << silentNoteOns << " note-ons of velocity 0 as note-offs)" << std::endl;

    // Sessions too quiet to tell the formats apart would prove nothing.
    EXPECT_GT (events, numSessions * 200L);
}
} // namespace
