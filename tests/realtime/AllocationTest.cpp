#include "engine/Sequencer.h"
#include "modulefiles/ModuleSettingsReader.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "support/FakePlayHead.h"
#include "support/HeapCounter.h"
#include "support/MidiControllerTestAccess.h"
#include "support/ModuleBlocks.h"
#include "support/ModuleTrees.h"
#include "support/SequencerModuleTestAccess.h"
#include "support/SequencerTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

using kandrel::test::HeapCounter;

//==============================================================================
namespace
{
ModuleSettings readModule (const juce::String& type, const kandrel::test::ModuleEntries& entries, int fileType)
{
    return ModuleSettingsReader::read (kandrel::test::makeModuleTree (type, entries, fileType)).settings;
}

ModuleSettings denseGrid()
{
    kandrel::test::ModuleEntries entries;

    for (int r = 0; r < 5; ++r)
    {
        entries.push_back ({ "RhythmOnOff" + juce::String (r), 1.0 });
        entries.push_back ({ "selectedNumberOfBeats" + juce::String (r), (float) (32 - r * 5) });

        for (int b = 1; b <= 32; ++b)
        {
            entries.push_back ({ "beatOnOff" + juce::String (r) + "B" + juce::String (b), 1.0 });
            entries.push_back ({ "velocityR" + juce::String (r) + "B" + juce::String (b), 0.3f + 0.02f * (float) b });
        }
    }

    return readModule ("gridModule", entries, 1);
}

/** Every rhythm and beat switched on; long, short, zero-length and sustained notes mixed. */
ModuleSettings denseDetailed (float barsPerRhythm, float barOffset = 0.25f)
{
    const auto entries = kandrel::test::everyBeatOn (32, barsPerRhythm, barOffset, [] (auto& beat, int r, int b, const juce::String& suffix)
                                                     {
                                                         beat.push_back ({ "VelocityR" + suffix, 0.9f });
                                                         beat.push_back ({ "noteLengthR" + suffix, (float) ((b * 7 + r) % 5) * 7.0f }); // up to 28 steps, some 0
                                                         beat.push_back ({ "SustainR" + suffix, (b + r) % 4 == 0 ? 1.0 : 0.0 });
                                                         beat.push_back ({ "OctaveR" + suffix, 1.0 }); });
    return readModule ("detailedModule", entries, 0);
}

/** What the processor does with one playing block's events, then the modules' rendering. */
void playBlock (Sequencer& sequencer, const std::vector<juce::MidiMessage>& input, juce::MidiBuffer& output, const juce::AudioPlayHead::CurrentPositionInfo& position, int n)
{
    output.clear();

    for (const auto& m : input)
        sequencer.handleMessage (m, sequencer.classify (m));

    sequencer.renderBlock (output, position, n);
}

/** True when both buffers hold the same events in the same order; allocates nothing. */
bool sameEvents (const juce::MidiBuffer& a, const juce::MidiBuffer& b)
{
    auto i = a.begin(), j = b.begin();

    for (; i != a.end() && j != b.end(); ++i, ++j)
    {
        const auto x = *i, y = *j;

        if (x.samplePosition != y.samplePosition || x.numBytes != y.numBytes || std::memcmp (x.data, y.data, (size_t) x.numBytes) != 0)
            return false;
    }

    return i == a.end() && j == b.end();
}

juce::MidiMessage at (juce::MidiMessage m, int sample)
{
    m.setTimeStamp (sample);
    return m;
}
} // namespace

TEST (Allocation, CounterSeesHeapUse)
{
    // Kept in a volatile, so that the compiler cannot leave the allocations out.
    static std::vector<int>* volatile vector = nullptr;

    HeapCounter::resetCalls();
    const auto bytesBefore = HeapCounter::liveBytes();
    HeapCounter::setCounting (true);
    vector = new std::vector<int> (100);
    const auto bytesHeld = HeapCounter::liveBytes() - bytesBefore;
    delete vector;
    HeapCounter::setCounting (false);
    const auto calls = HeapCounter::calls();
    const auto bytesAfter = HeapCounter::liveBytes();

    EXPECT_EQ (calls, 4) << "two blocks taken and given back";
    EXPECT_GE (bytesHeld, (std::int64_t) (sizeof (std::vector<int>) + 100 * sizeof (int)));
    EXPECT_EQ (bytesAfter, bytesBefore);
}

TEST (Allocation, CounterSeesABufferThatGrowsPastItsRoom)
{
    // JUCE's buffers grow through realloc, never through operator new.
    if (! HeapCounter::seesCFunctions())
        GTEST_SKIP() << "the sanitizer's allocator is not replaced here";

    juce::MidiBuffer buffer;
    buffer.ensureSize (256);
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);

    HeapCounter::resetCalls();
    HeapCounter::setCounting (true);
    for (int i = 0; i < 8; ++i)
        buffer.addEvent (note, i);
    HeapCounter::setCounting (false);
    EXPECT_EQ (HeapCounter::calls(), 0) << "the first events fit the room made for them";

    HeapCounter::setCounting (true);
    for (int i = 0; i < 200; ++i)
        buffer.addEvent (note, i);
    HeapCounter::setCounting (false);
    EXPECT_GT (HeapCounter::calls(), 0) << "growing past the room reallocates";
}

namespace
{
// Where the calls below leave their blocks, so that the compiler cannot leave the calls out.
void* volatile heapBlock = nullptr;
} // namespace

TEST (Allocation, CounterSeesEveryFunctionOfTheCAllocator)
{
    if (! HeapCounter::seesCFunctions())
        GTEST_SKIP() << "the sanitizer's allocator is not replaced here";

    struct Case
    {
        const char* name;
        void (*call)();
    };

    const Case cases[] = {
        { "malloc", []
          { heapBlock = std::malloc (48); } },
        { "realloc", []
          { heapBlock = std::realloc (heapBlock, 100000); } },
        { "free", []
          { std::free (heapBlock); } },
        { "calloc", []
          { heapBlock = std::calloc (16, 8); } },
        { "free", []
          { std::free (heapBlock); } },
        { "aligned_alloc", []
          { heapBlock = std::aligned_alloc (64, 256); } },
        { "free", []
          { std::free (heapBlock); } },
    };

    for (const auto& c : cases)
    {
        HeapCounter::resetCalls();
        HeapCounter::setCounting (true);
        c.call();
        HeapCounter::setCounting (false);
        EXPECT_EQ (HeapCounter::calls(), 1) << c.name;
    }
}

TEST (Allocation, DensePlayingAllocatesNothingAfterTheFirstBlock)
{
    HeapCounter::resetCalls();
    KandrelAudioProcessor processor;
    auto& state = processor.valueTreeState;
    Sequencer sequencer (ParameterIds::bindEngine (state));

    // The same playing again, block half by block half, so that the queues can be watched.
    Sequencer watched (ParameterIds::bindEngine (state));

    const auto grid = denseGrid();
    const auto detailedShort = denseDetailed (0.02f); // a cycle of about 0.9 bars: wraps often
    const auto detailedLong = denseDetailed (1.0f);

    for (auto* s : { &sequencer, &watched })
    {
        SequencerTestAccess::seed (*s, 42);
        s->replaceModuleState (0, grid);
        s->replaceModuleState (1, grid);
        s->replaceModuleState (2, detailedShort);
        s->replaceModuleState (3, detailedLong);
    }

    for (int i = 0; i < 4; ++i)
    {
        state.getRawParameterValue (ParameterIds::moduleOnOff (i))->store (1.0f);
        state.getRawParameterValue (ParameterIds::moduleRelease (i))->store (i == 0 ? 0.0f : 0.05f * (float) i);
        state.getRawParameterValue (ParameterIds::moduleNoteNumber (i))->store ((float) (120 + i));
    }

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    sequencer.prepare (rate);
    watched.prepare (rate);

    // All input is built before counting starts: the host owns those buffers.
    std::vector<std::vector<juce::MidiMessage>> script (3000);

    for (size_t block = 0; block < script.size(); ++block)
    {
        auto& events = script[block];
        const auto b = (int) block;

        if (b % 40 < 12)
            for (int k = 0; k < 6; ++k)
                events.push_back (at (juce::MidiMessage::noteOn (1 + k % 3, 20 + (b * 7 + k * 13) % 90, (juce::uint8) (40 + k * 10)), (k * 37) % blockSize));

        if (b % 40 >= 20 && b % 40 < 30)
            for (int k = 0; k < 6; ++k)
                events.push_back (at (juce::MidiMessage::noteOff (1 + k % 3, 20 + ((b - 20) * 7 + k * 13) % 90), (k * 41) % blockSize));

        if (b % 97 == 5)
            events.push_back (at (juce::MidiMessage::controllerEvent (1, 64, 127), 3));

        if (b % 97 == 60)
            events.push_back (at (juce::MidiMessage::controllerEvent (1, 64, 0), 100));

        if (b % 50 == 7)
            events.push_back (at (juce::MidiMessage::noteOn (1, 120 + (b / 50) % 4, (juce::uint8) 100), 0));

        if (b % 50 == 30)
            events.push_back (at (juce::MidiMessage::noteOff (1, 120 + (b / 50) % 4), 0));
    }

    juce::MidiBuffer output, watchedOutput;
    output.ensureSize (1 << 22);
    BlockEvents scratch (1 << 17);
    int maxEvents = 0;
    size_t busiest = 0;
    double ppq = 0.0;
    int blocksPlayed = 0, blocksPlayedAlike = 0, beatsFound = 0, noteOnsSent = 0, voicesShortOfRoom = 0;

    for (size_t block = 0; block < script.size(); ++block)
    {
        const auto b = (int) block;
        state.getRawParameterValue (ParameterIds::modeSelect)->store ((float) (1 + (b / 300) % 4));

        juce::AudioPlayHead::CurrentPositionInfo position;
        position.isPlaying = true;
        position.bpm = 90.0 + (b / 500) * 20.0;
        position.timeSigNumerator = b % 1000 < 500 ? 4 : 7;
        position.timeSigDenominator = b % 1000 < 500 ? 4 : 8;
        position.ppqPosition = ppq;

        // A host loop of one and a half quarter notes for a while, its end inside some blocks.
        const auto loopStart = std::floor (ppq);
        position.isLooping = b % 600 > 400;
        position.ppqLoopStart = loopStart;
        position.ppqLoopEnd = loopStart + 1.5;

        if (block == 1)
            HeapCounter::setCounting (true);

        if (b % 700 == 650)
            sequencer.allNotesOff (output, blockSize);
        else
            playBlock (sequencer, script[block], output, position, blockSize);

        const auto counting = block >= 1;
        HeapCounter::setCounting (false);
        watchedOutput.clear();

        if (b % 700 == 650)
        {
            watched.allNotesOff (watchedOutput, blockSize);
        }
        else
        {
            for (const auto& m : script[block])
                watched.handleMessage (m, watched.classify (m));

            const auto watch = kandrel::test::playWatchedBlock (watched, scratch, watchedOutput, position, blockSize);
            beatsFound += watch.beatsFound;
            ++blocksPlayed;
            blocksPlayedAlike += sameEvents (output, watchedOutput) ? 1 : 0;
            noteOnsSent += watch.noteOnsSent;
            voicesShortOfRoom += watch.voicesShortOfRoom;
        }

        HeapCounter::setCounting (counting);

        maxEvents = std::max (maxEvents, output.getNumEvents());

        for (int m = 0; m < Sequencer::numModules; ++m)
            busiest = std::max (busiest, SequencerModuleTestAccess::activeVoices (sequencer.getModule (m)).size());

        const auto advance = position.bpm / 60.0 / rate * blockSize;
        ppq += advance;

        if (position.isLooping && ppq > position.ppqLoopEnd)
            ppq = position.ppqLoopStart + (ppq - position.ppqLoopEnd);
    }

    HeapCounter::setCounting (false);

    EXPECT_EQ (HeapCounter::calls(), 0) << "allocations while playing";
    EXPECT_GT (maxEvents, 100) << "the playing is dense";
    EXPECT_EQ (busiest, 16u) << "every voice of a module was in use";

    // The watched twin played exactly what the sequencer played, and its voices always had
    // room for their beats: no beat was left out and no note-off sent before its time.
    EXPECT_EQ (blocksPlayedAlike, blocksPlayed);
    EXPECT_GT (blocksPlayed, 2900);
    EXPECT_GT (beatsFound, 10000);
    EXPECT_EQ (noteOnsSent, beatsFound) << "every beat found was played";
    EXPECT_EQ (voicesShortOfRoom, 0) << "a voice's queue had no room left for its beats";
}

TEST (Allocation, WholePatternInOneBlockFitsTheQueues)
{
    // A cycle shorter than a block: every voice plays all 1024 beats in each block.
    HeapCounter::resetCalls();
    KandrelAudioProcessor processor;
    auto& state = processor.valueTreeState;
    Sequencer sequencer (ParameterIds::bindEngine (state));
    sequencer.replaceModuleState (0, denseDetailed (0.0001f, 0.0f));
    state.getRawParameterValue (ParameterIds::moduleOnOff (0))->store (1.0f);
    state.getRawParameterValue (ParameterIds::modeSelect)->store (2.0f);
    sequencer.prepare (48000.0);

    std::vector<juce::MidiMessage> chord;

    for (int note = 40; note < 56; ++note)
        chord.push_back (at (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note - 40));

    juce::MidiBuffer output;
    output.ensureSize (1 << 23);
    BlockEvents scratch (1 << 17);
    const std::vector<juce::MidiMessage> none;
    int mostEvents = 0;
    std::array<int, 128> noteOns {}, noteOffs {};

    for (int block = 0; block < 4; ++block)
    {
        juce::AudioPlayHead::CurrentPositionInfo position;
        position.isPlaying = true;
        position.ppqPosition = block * 512 * 2.0 / 48000.0;

        output.clear();

        for (const auto& m : block == 0 ? chord : none)
            sequencer.handleMessage (m, sequencer.classify (m));

        HeapCounter::setCounting (block > 0);
        const auto watch = kandrel::test::playWatchedBlock (sequencer, scratch, output, position, 512);
        HeapCounter::setCounting (false);

        mostEvents = std::max (mostEvents, output.getNumEvents());

        EXPECT_EQ (watch.noteOnsSent, watch.beatsFound) << "block " << block << ": every beat found was played";
        EXPECT_EQ (watch.voicesShortOfRoom, 0) << "block " << block << ": a voice's queue had no room left for its beats";

        for (const auto metadata : output)
        {
            const auto message = metadata.getMessage();
            (message.isNoteOn() ? noteOns : noteOffs)[(size_t) message.getNoteNumber()] += message.isNoteOnOrOff() ? 1 : 0;
        }
    }

    EXPECT_EQ (HeapCounter::calls(), 0);
    EXPECT_EQ (SequencerModuleTestAccess::activeVoices (sequencer.getModule (0)).size(), 16u);
    EXPECT_GT (mostEvents, 16 * 1024) << "each voice went through its whole pattern in one block";

    // Each voice plays its played note an octave up, so its notes are its own. In each
    // block it plays every beat of the pattern once; every note-off it sent or still keeps
    // waiting is a beat's that is not held (a held one goes when the voice's next note, of
    // the same number, starts). A beat left out, or a note-off lost, shows in the counts.
    auto& module = sequencer.getModule (0);
    const auto& pattern = module.currentPattern();
    ASSERT_EQ (pattern.numPlaceable, 32 * 32);
    int timedPerCycle = 0;

    for (int i = 0; i < pattern.numPlaceable; ++i)
        timedPerCycle += pattern.beats[(size_t) i].sustain ? 0 : 1;

    ASSERT_GT (timedPerCycle, 0);
    ASSERT_LT (timedPerCycle, pattern.numPlaceable);

    for (int played = 40; played < 56; ++played)
    {
        const auto* voice = SequencerModuleTestAccess::noteToVoice (module)[(size_t) played];
        ASSERT_NE (voice, nullptr);
        const auto note = (size_t) played + 12;
        const auto waiting = (int) MidiControllerTestAccess::timedNoteOffs (*voice).size();
        EXPECT_EQ (noteOns[note], 4 * pattern.numPlaceable) << played;
        EXPECT_EQ (noteOffs[note] + waiting, 4 * timedPerCycle) << played;
    }
}

TEST (Allocation, ProcessorBlocksAllocateNothingOncePrepared)
{
    // The whole block step as a host drives it: without a play head (the free-running
    // clock), and as LV2 with a host reporting its position only now and then, so that
    // the blocks in between count on from the last one.
    for (const auto lv2 : { false, true })
    {
        SCOPED_TRACE (lv2 ? "LV2, position now and then" : "no play head");
        kandrel::test::FakePlayHead playHead;
        juce::AudioProcessor::setTypeOfNextNewPlugin (lv2 ? juce::AudioProcessor::wrapperType_LV2
                                                          : juce::AudioProcessor::wrapperType_Undefined);
        KandrelAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        if (lv2)
            processor.setPlayHead (&playHead);

        auto& state = processor.valueTreeState;
        const auto grid = denseGrid();
        const auto detailed = denseDetailed (0.25f);

        for (int i = 0; i < 4; ++i)
        {
            processor.sequencer.replaceModuleState (i, i % 2 == 0 ? grid : detailed);
            state.getRawParameterValue (ParameterIds::moduleOnOff (i))->store (1.0f);
            state.getRawParameterValue (ParameterIds::moduleRelease (i))->store (0.02f * (float) i);
        }

        state.getRawParameterValue (ParameterIds::modeSelect)->store (2.0f);
        processor.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (1 << 16); // a host's buffer, sized before processing starts
        HeapCounter::resetCalls();

        for (int block = 0; block < 800; ++block)
        {
            midi.clear();

            for (int k = 0; k < 4; ++k)
            {
                const auto note = 20 + (block * 5 + k * 17) % 100;

                if (block % 20 < 10)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), k * 100);
                else
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), k * 100);
            }

            if (block % 100 == 50)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 200 < 100 ? 127 : 0), 0);

            if (block % 50 == 0)
            {
                juce::AudioPlayHead::PositionInfo position;
                position.setBpm (90.0 + block / 10);
                position.setPpqPosition (block * 0.02);
                position.setIsPlaying (block % 400 < 300);
                playHead.position = position;
            }
            else
            {
                playHead.position.reset();
            }

            HeapCounter::setCounting (block > 0);
            processor.processBlock (audio, midi);
            HeapCounter::setCounting (false);
        }

        EXPECT_EQ (HeapCounter::calls(), 0);
    }
}

TEST (Allocation, PatternsLoadedOnAnotherThreadBetweenBlocksAllocateNothingOnTheAudioThread)
{
    // A loading thread replaces modules between blocks, as a host's restore or a file load
    // does; the blocks take each new pattern up without allocating.
    KandrelAudioProcessor processor;
    auto& state = processor.valueTreeState;
    const auto dense = denseDetailed (0.05f, 0.0f); // sounds from the cycle's start
    const auto grid = denseGrid();
    const auto silent = readModule ("detailedModule", {}, 0); // no rhythm on: the module plays nothing

    for (int i = 0; i < 4; ++i)
    {
        processor.sequencer.replaceModuleState (i, dense);
        state.getRawParameterValue (ParameterIds::moduleOnOff (i))->store (1.0f);
    }

    state.getRawParameterValue (ParameterIds::modeSelect)->store (2.0f);
    processor.prepareToPlay (48000.0, 256);

    std::mutex lock;
    std::condition_variable changed;
    int loadsAsked = 0, loadsDone = 0;
    const ModuleSettings* nextSettings = nullptr;

    std::thread loader ([&]
                        {
                            HeapCounter::markLoadingThread();

                            for (int done = 0;; ++done)
                            {
                                std::unique_lock<std::mutex> guard (lock);
                                changed.wait (guard, [&] { return loadsAsked > done; });

                                if (nextSettings == nullptr)
                                    return;

                                for (int i = 0; i < 4; ++i)
                                    processor.sequencer.replaceModuleState (i, *nextSettings);

                                ++loadsDone;
                                changed.notify_all();
                            } });

    auto loadOnLoader = [&] (const ModuleSettings* settings)
    {
        std::unique_lock<std::mutex> guard (lock);
        nextSettings = settings;
        const auto target = ++loadsAsked;
        changed.notify_all();

        if (settings != nullptr)
            changed.wait (guard, [&]
                          { return loadsDone >= target; });
    };

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 18);
    std::vector<int> eventsPerBlock;
    HeapCounter::resetCalls();

    for (int block = 0; block < 240; ++block)
    {
        if (block % 60 == 20)
            loadOnLoader (&silent);
        else if (block % 60 == 40)
            loadOnLoader (block % 120 == 40 ? &grid : &dense);

        midi.clear();

        if (block % 60 == 0)
            for (int k = 0; k < 16; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 30 + k, (juce::uint8) 100), k);

        HeapCounter::setCounting (block > 0);
        processor.processBlock (audio, midi);
        HeapCounter::setCounting (false);
        eventsPerBlock.push_back (midi.getNumEvents());
    }

    loadOnLoader (nullptr);
    loader.join();

    EXPECT_EQ (HeapCounter::calls(), 0);

    for (int start : { 0, 40, 60, 100, 120, 160, 180, 220 })
    {
        const auto playing = eventsPerBlock.begin() + start + 2;
        EXPECT_GT (*std::max_element (playing, playing + 15), 0) << "blocks from " << start << " play the loaded pattern";
    }

    for (int silence : { 20, 80, 140, 200 })
    {
        // Nothing sounds: no cycle, so no beat, and owed note-offs wait for the next pattern.
        const auto quiet = eventsPerBlock.begin() + silence + 1;
        EXPECT_EQ (*std::max_element (quiet, quiet + 15), 0) << "blocks from " << silence + 1 << " play the silent pattern";
    }
}

namespace
{
/** Four modules of 1,024 beats a bar and a half, switched on and played in turn, ready
    for blocks of up to maxBlockSize. */
void playFourDenseModules (KandrelAudioProcessor& processor, int maxBlockSize)
{
    auto& state = processor.valueTreeState;
    const auto dense = denseDetailed (0.0625f);

    for (int i = 0; i < 4; ++i)
    {
        processor.sequencer.replaceModuleState (i, dense);
        state.getRawParameterValue (ParameterIds::moduleOnOff (i))->store (1.0f);
    }

    state.getRawParameterValue (ParameterIds::modeSelect)->store (2.0f);
    processor.prepareToPlay (48000.0, maxBlockSize);
}
} // namespace

TEST (Allocation, BlocksHeldToTheEventLimitAllocateNothing)
{
    // Four modules of 1,024 beats a bar and a half, 64 held notes, blocks of 8,192 samples:
    // far more than a host takes, so every block is held to the limit.
    KandrelAudioProcessor processor;
    constexpr int blockSize = 8192;
    playFourDenseModules (processor, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16); // a host's buffer, sized before processing starts
    HeapCounter::resetCalls();
    int limitedBlocks = 0;

    for (int block = 0; block < 12; ++block)
    {
        midi.clear();

        if (block == 0)
            for (int note = 30; note < 94; ++note)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), note);

        HeapCounter::setCounting (block > 0);
        processor.processBlock (audio, midi);
        HeapCounter::setCounting (false);

        EXPECT_LE (midi.getNumEvents(), Sequencer::maxEventsPerBlock);
        limitedBlocks += SequencerTestAccess::lastBlockWasLimited (processor.sequencer) ? 1 : 0;
    }

    EXPECT_GT (limitedBlocks, 5);
    EXPECT_EQ (HeapCounter::calls(), 0);
}

TEST (Allocation, AHostsBufferNeverGrowsWhateverItsSizeFromTheFirstBlockOn)
{
    // A host that hands over the same buffer every block, as JUCE's wrappers do, with no
    // room made for output: the densest blocks from the very first one allocate nothing.
    KandrelAudioProcessor processor;
    playFourDenseModules (processor, 4096);

    juce::AudioBuffer<float> audio (2, 4096);
    juce::MidiBuffer midi;
    HeapCounter::resetCalls();
    int fullBlocks = 0;

    for (int block = 0; block < 40; ++block)
    {
        midi.clear();

        if (block == 0)
            for (int note = 30; note < 94; ++note)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), note);

        HeapCounter::setCounting (true);
        processor.processBlock (audio, midi);
        HeapCounter::setCounting (false);

        fullBlocks += midi.getNumEvents() > Sequencer::maxEventsPerBlock / 2 ? 1 : 0;
    }

    EXPECT_GT (fullBlocks, 20);
    EXPECT_EQ (HeapCounter::calls(), 0);
}
