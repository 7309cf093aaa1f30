#include "engine/CompiledPattern.h"
#include "engine/EngineConstants.h"
#include "modulefiles/ModuleFile.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "support/HeapCounter.h"
#include "support/MidiStreamChecker.h"
#include "support/ModuleTrees.h"
#include "support/ProcessorHarness.h"
#include "support/SamePattern.h"
#include "support/SequencerModuleTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using kandrel::test::HeapCounter;

//==============================================================================
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numModules = EngineConstants::numModules;

// Ten seconds of audio with a hundred edits in each, as the pattern editor sends them
// while a person drags across a row of beats.
constexpr int stormBlocks = 938;
constexpr int numEdits = 1000;
constexpr int editsPerSecond = 100;

// 64 keys go down in the first block, 16 for each module, and are let go 0.3 s before
// the end, well past the longest release; the transport stops in the last block. The
// edits go on throughout.
constexpr int firstKey = 30;
constexpr int numKeys = 64;
constexpr int releaseBlock = stormBlocks - 29;
constexpr int stopBlock = stormBlocks - 1;

// How far the edits may fall behind the audio's clock before the blocks wait for them.
// Edits that take longer than their 10 ms (on a busy machine, in a sanitizer's build) get
// there; the storm then keeps its hundred edits to a second of audio all the same.
constexpr int maxEditsBehind = 4;

// Prime to the number of modules, so that each edit hands its module a text other than
// the one it plays.
constexpr int numTexts = 7;

/** How many edits fall due by the start of a block, on the audio's clock. */
int editsDueBy (int block)
{
    const auto samples = (long) block * blockSize;
    return std::min (numEdits, (int) (samples * editsPerSecond / (long) sampleRate) + 1);
}

juce::String beatSuffix (int rhythm, int beat)
{
    return juce::String (rhythm) + "B" + juce::String (beat);
}

void setEntry (std::vector<ModuleFile::Entry>& entries, const juce::String& key, float value)
{
    const auto entry = std::find_if (entries.begin(), entries.end(), [&] (const ModuleFile::Entry& e)
                                     { return e.first == key; });
    ASSERT_NE (entry, entries.end()) << key;
    entry->second = value;
}

/** A dense detailed module as the pattern editor holds it: every beat of all 32 rhythms on,
    each rhythm over 1/16 bar (a beat every 1/512 bar), long, short, zero-length and
    sustained notes mixed. Text 0 is that module; each other has one beat switched off and
    one velocity changed, as a person's next edits would leave it. */
std::vector<ModuleFile::Entry> denseModuleEdit (int text)
{
    const auto entries = kandrel::test::everyBeatOn (EngineConstants::numRhythms, 1.0 / 16.0, 0.0, [] (auto& beat, int r, int b, const juce::String& suffix)
                                                     {
                                                         beat.push_back ({ "VelocityR" + suffix, 0.9 });
                                                         beat.push_back ({ "noteLengthR" + suffix, (double) ((b * 7 + r) % 5) * 7.0 });
                                                         beat.push_back ({ "SustainR" + suffix, (b + r) % 4 == 0 ? 1.0 : 0.0 });
                                                         beat.push_back ({ "OctaveR" + suffix, 1.0 }); });

    std::vector<ModuleFile::Entry> fileEntries;

    for (const auto& [key, value] : entries)
        fileEntries.push_back ({ key, (float) value });

    if (text > 0)
    {
        setEntry (fileEntries, "BeatOnOffR" + beatSuffix (text * 5 % 32, text * 3 % 32 + 1), 0.0f);
        setEntry (fileEntries, "VelocityR" + beatSuffix (text * 7 % 32, text * 11 % 32 + 1), 0.1f * (float) text);
    }

    return fileEntries;
}

/** One text the editor hands over, with what a load of it gives: the module's tree in the
    state and the pattern the engine plays. */
struct EditText
{
    juce::String document;
    juce::ValueTree tree;
    std::unique_ptr<CompiledPattern> pattern = std::make_unique<CompiledPattern>();
};

EditText makeEditText (int text, const juce::String& extension)
{
    EditText edit;
    edit.document = ModuleFile::createDocument (ModuleFile::Kind::detailed, denseModuleEdit (text), "dense");
    ModuleFile::Contents contents;

    if (ModuleFile::parse (edit.document, extension, contents).wasOk())
    {
        edit.tree = contents.tree;
        edit.pattern->compile (contents.reading.settings);
    }

    return edit;
}

/** Waits, without allocating, until the condition holds. */
template <typename Condition>
void spinUntil (Condition&& condition)
{
    while (! condition())
        std::this_thread::yield();
}
} // namespace

//==============================================================================
// The pattern editor's edits arrive while the host plays: a loading thread hands the
// processor a new text of a dense module every 10 ms, to all four modules in turn, while
// the test's thread plays ten seconds of blocks as a host's audio thread does, one every
// 10.7 ms. The two clocks drift against each other, so the edits' hand-overs fall at
// every point of the blocks. Through all of it the blocks allocate nothing, keep to the
// events a host takes, and play a stream that leaves no note sounding; at the end the
// state and the engine both hold each module's last text.
TEST (EditStorm, EditsWhileDenseBlocksPlayAllocateNothingOnTheAudioThreadAndAllReachTheEngine)
{
    const auto extension = ModuleFile::extensionFor (ModuleFile::Kind::detailed);
    std::vector<EditText> texts;

    for (int t = 0; t < numTexts; ++t)
    {
        texts.push_back (makeEditText (t, extension));
        ASSERT_TRUE (texts.back().tree.isValid()) << "text " << t << " reads as a module file";
    }

    // Else the last text could not be told from an earlier one at the end.
    for (int a = 0; a < numTexts; ++a)
        for (int b = a + 1; b < numTexts; ++b)
        {
            ASSERT_FALSE (texts[(size_t) a].tree.isEquivalentTo (texts[(size_t) b].tree)) << a << " and " << b;
            ASSERT_FALSE (kandrel::test::samePattern (*texts[(size_t) a].pattern, *texts[(size_t) b].pattern)) << a << " and " << b;
        }

    kandrel::test::ProcessorHarness h (sampleRate, blockSize);
    auto& processor = h.processor;

    for (int i = 0; i < numModules; ++i)
    {
        // A text other than the one its first edit brings.
        ASSERT_TRUE (processor.loadEditedModule (i, texts[(size_t) ((i + 3) % numTexts)].document, extension));

        // Through the parameters, as a host sets them: every edit copies the state tree
        // they are kept in and puts it back.
        h.setParameter (ParameterIds::moduleOnOff (i), 1.0f);
        h.setParameter (ParameterIds::moduleRelease (i), 0.02f * (float) i);
    }

    h.setParameter (ParameterIds::modeSelect, 2.0f); // round robin: 16 keys to each module

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer input; // what the host sends, kept for the checker
    juce::MidiBuffer midi; // the host's buffer, handed to every block
    midi.ensureSize (1 << 16);
    kandrel::test::MidiStreamChecker checker;
    juce::String firstProblem;
    std::vector<int> eventsPerBlock;
    eventsPerBlock.reserve (stormBlocks * 2);
    double ppq = 0.0;

    const auto playBlock = [&] (bool playing)
    {
        midi.clear();

        for (const auto m : input)
            midi.addEvent (m.data, m.numBytes, m.samplePosition);

        h.setTransport (120.0, ppq, playing);
        HeapCounter::setCounting (! eventsPerBlock.empty()); // the first block may allocate
        processor.processBlock (audio, midi);
        HeapCounter::setCounting (false);

        if (const auto problem = checker.checkBlock (blockSize, input, midi, ! playing); problem.isNotEmpty() && firstProblem.isEmpty())
            firstProblem = "block " + juce::String ((int) eventsPerBlock.size()) + ": " + problem;

        eventsPerBlock.push_back (midi.getNumEvents());
        ppq += 120.0 / 60.0 * blockSize / sampleRate;
    };

    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
    const auto editPeriod = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (1.0 / editsPerSecond));

    std::atomic<int> blocksPlayed { 0 };
    std::atomic<int> editsDone { 0 };
    std::atomic<int> editsAccepted { 0 };
    std::array<int, numModules> lastText {}; // the loader's until it is joined
    HeapCounter::resetCalls();
    const auto start = Clock::now();

    std::thread loader ([&]
                        {
                            HeapCounter::markLoadingThread();

                            for (int n = 0; n < numEdits; ++n)
                            {
                                // On its own clock, but never ahead of the audio's.
                                std::this_thread::sleep_until (start + n * editPeriod);
                                spinUntil ([&] { return editsDueBy (blocksPlayed.load()) > n; });

                                const auto module = n % numModules;
                                const auto text = n % numTexts;

                                if (processor.loadEditedModule (module, texts[(size_t) text].document, extension))
                                    ++editsAccepted;

                                lastText[(size_t) module] = text;
                                editsDone.store (n + 1);
                            } });

    std::array<size_t, numModules> busyVoices {};

    for (int block = 0; block < stormBlocks; ++block)
    {
        // A block every 10.7 ms, as a host's audio thread plays them, held back only while
        // the edits are far behind.
        std::this_thread::sleep_until (start + block * blockDuration);
        spinUntil ([&]
                   { return editsDone.load() >= editsDueBy (block) - maxEditsBehind; });

        input.clear();

        if (block == 0)
            for (int note = firstKey; note < firstKey + numKeys; ++note)
                input.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), note - firstKey);

        if (block == releaseBlock)
        {
            for (int m = 0; m < numModules; ++m)
                busyVoices[(size_t) m] = SequencerModuleTestAccess::activeVoices (processor.sequencer.getModule (m)).size();

            for (int note = firstKey; note < firstKey + numKeys; ++note)
                input.addEvent (juce::MidiMessage::noteOff (1, note), note - firstKey);
        }

        playBlock (block != stopBlock);
        blocksPlayed.store (block + 1);
    }

    loader.join();

    const auto playing = std::vector<int> (eventsPerBlock.begin() + 1, eventsPerBlock.begin() + releaseBlock);
    const auto [fewest, most] = std::minmax_element (playing.begin(), playing.end());
    std::printf ("Events per block while every key is held: %d to %d\n", *fewest, *most);

    EXPECT_EQ (HeapCounter::calls(), 0) << "heap calls on the audio thread";
    EXPECT_EQ (editsAccepted.load(), numEdits);
    EXPECT_TRUE (firstProblem.isEmpty()) << firstProblem;
    EXPECT_LE (*std::max_element (eventsPerBlock.begin(), eventsPerBlock.end()), EngineConstants::maxEventsPerBlock);
    EXPECT_EQ (checker.checkAllNotesOff(), juce::String());

    for (int m = 0; m < numModules; ++m)
        EXPECT_EQ (busyVoices[(size_t) m], (size_t) SequencerModule::numVoices) << "module " << m << " had every voice busy up to the release";

    // Each of the 64 voices plays a beat every 1/512 bar, 2.7 of them a block: a block with
    // fewer events than voices had modules or voices fall silent under the edits.
    EXPECT_GT (*fewest, numKeys);

    for (int m = 0; m < numModules; ++m)
    {
        const auto& last = texts[(size_t) lastText[(size_t) m]];
        EXPECT_TRUE (processor.getModuleTree (m).isEquivalentTo (last.tree)) << "module " << m << " keeps its last text";
        EXPECT_TRUE (kandrel::test::samePattern (processor.sequencer.getModule (m).currentPattern(), *last.pattern)) << "module " << m << " plays its last text";
    }
}
