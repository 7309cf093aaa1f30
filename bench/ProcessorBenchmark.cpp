// The block step's cost through the real processor's processBlock, at 48 kHz, as a host
// drives it. Each case runs at 32, 64, 512, 2048 and 8192 samples; the closing table gives the
// CPU time per block, its share of the block's real-time budget and the events per block.
// One case plays while another thread edits the modules, as the pattern editor does.
// Then what a project's opening costs: a restore of four full modules and one module
// file's load, each against a budget of its own.

#include "BenchmarkPatterns.h"
#include "BlockPlayer.h"
#include "TableReporter.h"
#include "modulefiles/ModuleFile.h"
#include "plugin/ParameterIds.h"
#include "support/HeapCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace kandrel::bench
{
namespace
{
constexpr double sampleRate = 48000.0;

/** Every setting a detailed file can hold, on all 32 rhythms of 32 beats: the largest
    module a project keeps. */
test::ModuleEntries fullDetailedEntries()
{
    return test::everyBeatOn (32, 1.0 / 16.0, 0.0, [] (test::ModuleEntries& entries, int r, int b, const juce::String& suffix)
                              {
                                  entries.push_back ({ "VelocityR" + suffix, 0.5 + 0.015 * b });
                                  entries.push_back ({ "noteLengthR" + suffix, 0.25 + 0.02 * r });
                                  entries.push_back ({ "SemitoneR" + suffix, (double) (b % 12) });
                                  entries.push_back ({ "OctaveR" + suffix, (double) (r % 3) - 1.0 });
                                  entries.push_back ({ "SustainR" + suffix, b % 8 == 0 ? 1.0 : 0.0 }); });
}

void setUpTypical (BlockPlayer& player)
{
    player.load (0, fourLayersOfEight());
    player.setParameter (ParameterIds::moduleOnOff (0), 1.0f);
    player.press ({ 48, 55, 60, 64 });
}

/** Four modules, each with 16 voices busy on all 32 x 32 beats of the pattern: the notes
    go round the modules in turn. */
void setUpDenseWith (BlockPlayer& player, const juce::ValueTree& pattern)
{
    for (int i = 0; i < 4; ++i)
    {
        player.load (i, pattern);
        player.setParameter (ParameterIds::moduleOnOff (i), 1.0f);
    }

    player.setParameter (ParameterIds::modeSelect, 2.0f);
    player.press (notesFrom (30, 64));
}

void setUpDense (BlockPlayer& player)
{
    setUpDenseWith (player, chainedRhythms (32, true));
}

void setUpDenseLoopingWithTempoChanges (BlockPlayer& player)
{
    setUpDense (player);
    player.loopInsideBlocks = true;
    player.changeTempoEveryBlock = true;
}

/** One module, 16 busy voices, a beat every 1/512 bar from the given number of rhythms. */
void setUpScaling (BlockPlayer& player, int numRhythms)
{
    player.load (0, chainedRhythms (numRhythms, false));
    player.setParameter (ParameterIds::moduleOnOff (0), 1.0f);
    player.press (notesFrom (40, 16));
}

/** CPU time of the calling thread: the measure the benchmark library times with too. */
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** Settings as a module file lists them. */
std::vector<ModuleFile::Entry> fileEntries (const test::ModuleEntries& entries)
{
    std::vector<ModuleFile::Entry> result;

    for (const auto& [key, value] : entries)
        result.push_back ({ key, (float) value });

    return result;
}

/** The dense case's module as the pattern editor hands it over, in two texts that differ
    in one beat's velocity: the edits of a person trying two values in turn. Built once. */
const std::vector<juce::String>& denseEditTexts()
{
    static const std::vector<juce::String> texts = []
    {
        auto entries = fileEntries (chainedRhythmEntries (32, true));
        const auto original = ModuleFile::createDocument (ModuleFile::Kind::detailed, entries, "dense");
        const auto velocity = std::find_if (entries.begin(), entries.end(), [] (const ModuleFile::Entry& e)
                                            { return e.first == "VelocityR0B1"; });
        velocity->second = 0.4f;
        return std::vector<juce::String> { original, ModuleFile::createDocument (ModuleFile::Kind::detailed, entries, "dense") };
    }();

    return texts;
}

/** The pattern editor's edits on a thread of their own: an edit every 10 ms of wall time,
    to the four modules in turn, each module getting the other of the two texts from its
    last. An edit that takes longer than that is followed by the next at once, with no
    burst to make up for it, as the editor sends its next edit only after the last. */
class EditStorm final
{
public:
    EditStorm (KandrelAudioProcessor& processor, const std::vector<juce::String>& texts)
        : started (std::chrono::steady_clock::now())
        , thread ([this, &processor, &texts]
                  { edit (processor, texts); })
    {
    }

    ~EditStorm()
    {
        stopping = true;
        thread.join();
    }

    /** Whether the processor refused an edit: then the storm was no storm. */
    bool anyRefused() const { return refused.load() > 0; }

    /** The edits taken so far, per second of wall time since the storm started. */
    double editsPerSecond() const
    {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        return (double) edits.load() / elapsed.count();
    }

private:
    void edit (KandrelAudioProcessor& processor, const std::vector<juce::String>& texts)
    {
        const auto extension = ModuleFile::extensionFor (ModuleFile::Kind::detailed);
        auto next = started;

        for (int n = 0; ! stopping; ++n)
        {
            const auto module = n % 4;
            if (processor.loadEditedModule (module, texts[(size_t) (n / 4) % texts.size()], extension))
                ++edits;
            else
                ++refused;

            next = std::max (next + std::chrono::milliseconds (10), std::chrono::steady_clock::now());
            std::this_thread::sleep_until (next);
        }
    }

    const std::chrono::steady_clock::time_point started;
    std::atomic<bool> stopping { false };
    std::atomic<int> edits { 0 };
    std::atomic<int> refused { 0 };
    std::thread thread;
};

void playBlocks (benchmark::State& state, const std::function<void (BlockPlayer&)>& setUp, const std::vector<juce::String>& editTexts = {})
{
    const auto blockSize = (int) state.range (0);
    auto player = std::make_unique<BlockPlayer> (blockSize, sampleRate);
    setUp (*player);

    // A quarter of a bar at 120 bpm before timing starts, so that every voice is playing
    // and the owed note-offs have built up.
    for (int i = 0; i < std::max (4, 24000 / blockSize); ++i)
        player->playBlock();

    // The edits start after the warm-up and stop after timing ends, so that neither the
    // thread's start nor its end is timed; the blocks in between are the storm's.
    std::optional<EditStorm> storm;

    if (! editTexts.empty())
        storm.emplace (player->processor, editTexts);

    long events = 0;
    const auto cpuStart = threadCpuSeconds();

    for (auto _ : state)
        events += player->playBlock();

    const auto cpuSeconds = threadCpuSeconds() - cpuStart;
    const auto blockSeconds = blockSize / sampleRate;
    state.counters["events/block"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);

    if (storm.has_value())
    {
        if (storm->anyRefused())
            state.SkipWithError ("the processor refused an edit");

        state.counters["edits/s"] = storm->editsPerSecond();
        storm.reset();
    }

    // The CPU time a block takes, as a share of the time it lasts.
    state.counters["budget%"] = 100.0 * cpuSeconds / ((double) state.iterations() * blockSeconds);
}

/** Not the processor: as many events as the dense case sends, appended in time order to a
    juce::MidiBuffer, for scale. The buffer looks for each new event's place from its
    start, so this cost grows with the square of the events per block. */
void midiBufferAppend (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto numEvents = blockSize * 1311 / 2048;
    const auto event = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    juce::MidiBuffer buffer;
    buffer.ensureSize (1 << 16);
    const auto cpuStart = threadCpuSeconds();

    for (auto _ : state)
    {
        buffer.clear();

        for (int i = 0; i < numEvents; ++i)
            buffer.addEvent (event, (int) ((long) i * blockSize / numEvents));

        benchmark::DoNotOptimize (buffer.data.begin());
    }

    const auto cpuSeconds = threadCpuSeconds() - cpuStart;
    state.counters["events/block"] = (double) numEvents;
    state.counters["budget%"] = 100.0 * cpuSeconds / ((double) state.iterations() * blockSize / sampleRate);
}

/** The block in which the transport stops after four modules, whose every note lasts
    nearly a whole cycle, have played a whole cycle for 64 held keys: every beat owes its
    note-off, 65,536 in all, and they all go out in this one block. */
void stopWithOwedNoteOffs (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    long events = 0;
    int owed = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto player = std::make_unique<BlockPlayer> (blockSize, sampleRate);
        setUpDenseWith (*player, chainedRhythms (32, false, 1023.9));

        // The cycle is two bars, four seconds at 120 bpm; a little more makes it whole.
        for (int i = 0; i < (int) (4.1 * sampleRate) / blockSize; ++i)
            player->playBlock();

        owed = player->processor.sequencer.countOwedNoteOffs();
        player->playing = false;
        state.ResumeTiming();

        events += player->playBlock();

        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }

    state.counters["events/block"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    state.counters["owed"] = (double) owed;
}

/** A restore's or a load's CPU time against its budget, in the closing table's second part. */
void reportAgainstBudget (benchmark::State& state, double cpuSeconds, double budgetMilliseconds)
{
    state.counters["budgetMs"] = budgetMilliseconds;
    state.counters["budget%"] = 100.0 * cpuSeconds * 1000.0 / ((double) state.iterations() * budgetMilliseconds);
}

/** A module file holding these settings, written as the tools write one. */
std::unique_ptr<juce::TemporaryFile> writeModuleFile (const test::ModuleEntries& entries)
{
    auto file = std::make_unique<juce::TemporaryFile> (".kandrelk");

    if (ModuleFile::write (file->getFile(), ModuleFile::Kind::detailed, fileEntries (entries), "every setting").failed())
        return {};

    return file;
}

/** Loads a module file holding these settings into all four modules, as a user does. */
bool loadFourModules (benchmark::State& state, BlockPlayer& player, const test::ModuleEntries& entries)
{
    const auto file = writeModuleFile (entries);

    for (int i = 0; i < 4; ++i)
    {
        if (file == nullptr || ! player.processor.loadModuleFile (i, file->getFile()))
        {
            state.SkipWithError ("cannot load the module file");
            return false;
        }
    }

    return true;
}

/** A host opening a project: the state block of four modules, loaded from module files as
    a user loads them, restored into a prepared processor. A project of many instances
    opens this many times over. */
void restoreFourModules (benchmark::State& state, const test::ModuleEntries& entries)
{
    BlockPlayer player (512, sampleRate);

    if (! loadFourModules (state, player, entries))
        return;

    juce::MemoryBlock saved;
    player.processor.getStateInformation (saved);
    const auto cpuStart = threadCpuSeconds();

    for (auto _ : state)
        player.processor.setStateInformation (saved.getData(), (int) saved.getSize());

    reportAgainstBudget (state, threadCpuSeconds() - cpuStart, 2.0);
    state.counters["stateBytes"] = (double) saved.getSize();
}

/** Every setting a detailed file can hold. */
void restoreFourFullModules (benchmark::State& state)
{
    restoreFourModules (state, fullDetailedEntries());
}

/** One rhythm of 32 beats, on and with a velocity each: the size of the example modules. */
test::ModuleEntries smallDetailedEntries()
{
    return test::everyBeatOn (1, 1.0, 0.0, [] (test::ModuleEntries& entries, int, int b, const juce::String& suffix)
                              { entries.push_back ({ "VelocityR" + suffix, 0.5 + 0.015 * b }); });
}

void restoreFourSmallModules (benchmark::State& state)
{
    restoreFourModules (state, smallDetailedEntries());
}

/** A host saving a project of four full modules, loaded through the load button or
    restored from a saved project. A restored module's tree is built only into the save's
    copy, so each save of a restored project builds it again; the two rows show what that
    adds. A save is no real-time work, so it has no budget in the table. */
void saveFourFullModules (benchmark::State& state, bool restored)
{
    BlockPlayer player (512, sampleRate);

    if (! loadFourModules (state, player, fullDetailedEntries()))
        return;

    juce::MemoryBlock saved;
    player.processor.getStateInformation (saved);

    if (restored)
        player.processor.setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        player.processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}

/** The load button's work for one full detailed module file, from the file on disk (in the
    system's cache after the first) to the engine's settings and the state. Held to a
    quarter of the four-module restore's budget. */
void loadFullModuleFile (benchmark::State& state)
{
    const auto file = writeModuleFile (fullDetailedEntries());

    if (file == nullptr)
    {
        state.SkipWithError ("cannot write the module file");
        return;
    }

    BlockPlayer player (512, sampleRate);
    const auto cpuStart = threadCpuSeconds();

    for (auto _ : state)
        benchmark::DoNotOptimize (player.processor.loadModuleFile (0, file->getFile()));

    reportAgainstBudget (state, threadCpuSeconds() - cpuStart, 0.5);
}

/** One edit from the plug-in's pattern window: the module's text, read and compiled for the
    engine and put into the state, with all four modules holding such a module. Two texts
    that differ in one velocity take turns, so every edit changes the module. Held to the
    time between edits at a hundred a second, 10 ms: the message thread's, never the audio
    thread's. */
void editModule (benchmark::State& state, const test::ModuleEntries& entries)
{
    BlockPlayer player (512, sampleRate);

    if (! loadFourModules (state, player, entries))
        return;

    auto edited = fileEntries (entries);
    const auto original = ModuleFile::createDocument (ModuleFile::Kind::detailed, edited, {});

    for (auto& entry : edited)
        if (entry.first.startsWith ("VelocityR"))
        {
            entry.second *= 0.5f;
            break;
        }

    const std::array<juce::String, 2> texts { ModuleFile::createDocument (ModuleFile::Kind::detailed, edited, {}), original };
    const auto cpuStart = threadCpuSeconds();
    size_t next = 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (player.processor.loadEditedModule (0, texts[next++ % texts.size()], ".kandrelk"));

    reportAgainstBudget (state, threadCpuSeconds() - cpuStart, 10.0);
}

void memoryPerInstance (benchmark::State& state)
{
    // The first processor also builds what JUCE creates once per program.
    {
        BlockPlayer first (512, sampleRate);
    }

    std::int64_t bytes = 0;

    for (auto _ : state)
    {
        const auto before = kandrel::test::HeapCounter::liveBytes();
        auto processor = std::make_unique<KandrelAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, 512);
        processor->prepareToPlay (sampleRate, 512);
        bytes = kandrel::test::HeapCounter::liveBytes() - before;
    }

    state.counters["bytes"] = (double) bytes;
    state.counters["MiB"] = (double) bytes / (1024.0 * 1024.0);
}

void registerBlockCase (const char* name, std::function<void (BlockPlayer&)> setUp)
{
    atEveryBlockSize (benchmark::RegisterBenchmark (name, [setUp] (benchmark::State& state)
                                                    { playBlocks (state, setUp); }));
}

/** A block case played while the pattern editor's edits of the dense module arrive. */
void registerEditStormCase (const char* name, std::function<void (BlockPlayer&)> setUp)
{
    atEveryBlockSize (benchmark::RegisterBenchmark (name, [setUp] (benchmark::State& state)
                                                    { playBlocks (state, setUp, denseEditTexts()); }));
}

void registerBenchmarks()
{
    registerBlockCase ("idle", [] (BlockPlayer&) {});
    registerBlockCase ("typical", setUpTypical);
    registerBlockCase ("dense", setUpDense);
    registerEditStormCase ("denseWithEditStorm", setUpDense);
    registerBlockCase ("denseLoopingWithTempoChanges", setUpDenseLoopingWithTempoChanges);
    registerBlockCase ("scaling32Beats", [] (BlockPlayer& p)
                       { setUpScaling (p, 1); });
    registerBlockCase ("scaling1024Beats", [] (BlockPlayer& p)
                       { setUpScaling (p, 32); });

    benchmark::RegisterBenchmark ("midiBufferAppend", midiBufferAppend)->Arg (32)->Arg (64)->Arg (512)->Arg (2048)->Arg (8192)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("stopWithOwedNoteOffs", stopWithOwedNoteOffs)->Arg (512)->Iterations (3)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("restoreFourFullModules", restoreFourFullModules)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("restoreFourSmallModules", restoreFourSmallModules)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("saveFourFullModulesLoaded", saveFourFullModules, false)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("saveFourFullModulesRestored", saveFourFullModules, true)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("loadFullModuleFile", loadFullModuleFile)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("editFullModule", editModule, fullDetailedEntries())->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("editSmallModule", editModule, smallDetailedEntries())->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("memoryPerInstance", memoryPerInstance)->Iterations (1)->Unit (benchmark::kMillisecond);
}
} // namespace
} // namespace kandrel::bench

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    return kandrel::bench::TableReporter::runAll (argc, argv, kandrel::bench::sampleRate, kandrel::bench::registerBenchmarks);
}
