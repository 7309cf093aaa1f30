#include "modulefiles/StateTreeLayout.h"
#include "plugin/ParameterIds.h"
#include "support/ProcessorHarness.h"
#include "support/SamePattern.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace kandrel::test;

// Module files are loaded and projects restored on another thread while blocks run.
// The engine takes no lock against that; every setting it reads is atomic. This test
// runs both at once (and is the one to run under ThreadSanitizer).
TEST (Concurrency, LoadingAndRestoringWhilePlayingKeepsEveryNoteBalanced)
{
    ProcessorHarness h;
    ASSERT_TRUE (h.processor.loadModuleFile (0, testData ("eighths.kandrelm")));
    h.setParameter (ParameterIds::moduleOnOff (0), 1.0f);
    h.setParameter (ParameterIds::moduleOnOff (1), 1.0f);
    h.setParameter (ParameterIds::modeSelect, 2.0f);
    const auto restoredProject = h.saveState();

    std::atomic<bool> playing { true };
    std::thread loader ([&]
                        {
                            for (int i = 0; playing.load(); ++i)
                            {
                                switch (i % 3)
                                {
                                    case 0: h.processor.loadModuleFile (1, testData ("groove.kandrelk")); break;
                                    case 1: h.processor.loadModuleFile (1, testData ("eighths.kandrelm")); break;
                                    default: h.processor.setStateInformation (restoredProject.getData(), (int) restoredProject.getSize()); break;
                                }
                            } });

    std::vector<Event> input;
    for (int block = 0; block < 1500; block += 3)
    {
        const auto note = 40 + (block / 3) % 40;
        input.push_back (noteOn (block * 512 + 17, note, 100));
        input.push_back (noteOff (block * 512 + 2000, note));
    }

    auto output = h.play (1500, input);
    playing = false;
    loader.join();

    h.setTransport (120.0, 0.0, false);
    const auto last = h.run();
    output.insert (output.end(), last.begin(), last.end());

    // However the settings changed under it, no note is left sounding at the end.
    std::array<int, 128 * 16> sounding {};
    int noteOns = 0;
    for (const auto& e : output)
    {
        const auto status = e.bytes[0] & 0xf0;
        auto& count = sounding[(size_t) ((e.bytes[0] & 0x0f) * 128 + e.bytes[1])];
        if (status == 0x90 && e.bytes[2] > 0)
        {
            ++noteOns;
            count = 1;
        }
        else if (status == 0x80 || status == 0x90)
        {
            count = 0;
        }
    }

    EXPECT_GT (noteOns, 100);
    EXPECT_EQ (std::count (sounding.begin(), sounding.end(), 1), 0);
}

namespace
{
/** Holds each of a fixed number of threads until all have arrived, so that the work that
    follows starts as nearly together as the machine allows. */
class SpinBarrier final
{
public:
    explicit SpinBarrier (int numThreads)
        : count (numThreads)
    {
    }

    void arriveAndWait()
    {
        const auto generation = passed.load();

        if (arrived.fetch_add (1) + 1 == count)
        {
            arrived = 0;
            passed.fetch_add (1);
            return;
        }

        while (passed.load() == generation)
            std::this_thread::yield();
    }

private:
    const int count;
    std::atomic<int> arrived { 0 };
    std::atomic<int> passed { 0 };
};

juce::ValueTree savedTree (const juce::MemoryBlock& block)
{
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

/** What a processor says of one module, from its engine, its saved state and its names. */
struct ModuleView
{
    juce::String name;
    juce::String savedName;
    juce::ValueTree savedModule;
    CompiledPattern pattern;
};

/** Read while nothing plays, so the engine's pattern may be read from this thread. */
ModuleView viewOf (ProcessorHarness& h, int index)
{
    const auto saved = savedTree (h.saveState());
    return { h.processor.getPresetNames()[(size_t) index],
             saved.getChildWithName (StateTreeLayout::nameTree())[StateTreeLayout::moduleName (index)].toString(),
             saved.getChild (index),
             h.processor.sequencer.getModule (index).currentPattern() };
}

bool agrees (const ModuleView& view, const ModuleView& expected)
{
    return view.name == expected.name && view.savedName == expected.name
           && view.savedModule.isEquivalentTo (expected.savedModule) && samePattern (view.pattern, expected.pattern);
}
} // namespace

// The editor loads a module file while the host restores a project holding another module
// in the same slot. Whichever comes second wins, but wholly: the engine plays, the project
// saves and the editor names the same module. A host saving at that moment sees one of the
// two as well. Under ThreadSanitizer this also shows that the names are never read or
// written by two threads at once.
TEST (Concurrency, ALoadAndARestoreOfOneModuleAtOnceLeaveEngineStateAndNameAgreeing)
{
    constexpr int slot = 1;
    constexpr int rounds = 400;

    ProcessorHarness loadedAlone;
    ASSERT_TRUE (loadedAlone.processor.loadModuleFile (slot, testData ("groove.kandrelk")));
    const auto loaded = viewOf (loadedAlone, slot);

    ProcessorHarness project;
    ASSERT_TRUE (project.processor.loadModuleFile (slot, testData ("eighths.kandrelm")));
    const auto projectBlock = project.saveState();
    ProcessorHarness restoredAlone;
    restoredAlone.processor.setStateInformation (projectBlock.getData(), (int) projectBlock.getSize());
    const auto restored = viewOf (restoredAlone, slot);

    ASSERT_EQ (loaded.name, "groove");
    ASSERT_EQ (restored.name, "eighths");
    ASSERT_FALSE (samePattern (loaded.pattern, restored.pattern));
    ASSERT_FALSE (loaded.savedModule.isEquivalentTo (restored.savedModule));

    ProcessorHarness h;
    SpinBarrier barrier (4); // loader, restorer, saver and this thread, which checks between rounds
    std::atomic<int> torn { 0 };

    std::thread loader ([&]
                        {
                            for (int round = 0; round < rounds; ++round)
                            {
                                barrier.arriveAndWait();
                                h.processor.loadModuleFile (slot, testData ("groove.kandrelk"));
                                barrier.arriveAndWait();
                            } });

    std::thread restorer ([&]
                          {
                              for (int round = 0; round < rounds; ++round)
                              {
                                  barrier.arriveAndWait();
                                  h.processor.setStateInformation (projectBlock.getData(), (int) projectBlock.getSize());
                                  barrier.arriveAndWait();
                              } });

    // A host saving the project, and an editor asking for the names, in the middle of both.
    std::thread saver ([&]
                       {
                           for (int round = 0; round < rounds; ++round)
                           {
                               barrier.arriveAndWait();
                               const auto name = h.processor.getPresetNames()[(size_t) slot];
                               const auto saved = savedTree (h.saveState());
                               const auto savedName = saved.getChildWithName (StateTreeLayout::nameTree())[StateTreeLayout::moduleName (slot)].toString();
                               const auto* expected = savedName == loaded.name ? &loaded : (savedName == restored.name ? &restored : nullptr);
                               const auto knownName = name == loaded.name || name == restored.name || name == "empty";
                               const auto wholeSave = expected != nullptr ? saved.getChild (slot).isEquivalentTo (expected->savedModule)
                                                                          : savedName == "empty";

                               if (! knownName || ! wholeSave)
                                   ++torn;

                               barrier.arriveAndWait();
                           } });

    int disagreements = 0;
    std::array<int, 2> wins {};

    for (int round = 0; round < rounds; ++round)
    {
        barrier.arriveAndWait();
        barrier.arriveAndWait();

        const auto view = viewOf (h, slot);
        const auto& expected = view.name == loaded.name ? loaded : restored;
        ++wins[&expected == &loaded ? 0 : 1];

        if (! agrees (view, expected))
        {
            ++disagreements;
            ADD_FAILURE() << "round " << round << ": the names say " << view.name << ", the saved names "
                          << view.savedName << ", the engine plays "
                          << (samePattern (view.pattern, loaded.pattern) ? "groove" : (samePattern (view.pattern, restored.pattern) ? "eighths" : "neither"));
        }
    }

    loader.join();
    restorer.join();
    saver.join();

    EXPECT_EQ (disagreements, 0);
    EXPECT_EQ (torn.load(), 0) << "a save or a name read during a round saw half of a change";
    std::printf ("The load came last in %d rounds, the restore in %d\n", wins[0], wins[1]);
}

// A plug-in's JUCE message thread on Linux is a thread of its own until the host attaches
// its run loop, which it does for an editor. Until then the parameters' timer writes their
// values into the state tree on that thread while the host saves and restores on its own.
// Here a thread stands in for that message thread and does what the timer does, as often
// as it can: the state's copyState writes every changed value into the tree under the
// state's lock, as the timer's callback does. This thread restores projects with modules
// in them and saves them again, changing parameters so that there are values to write.
// Under ThreadSanitizer this shows that a save never changes the tree the timer writes to.
TEST (Concurrency, SavesAndRestoresOnTheHostsThreadLeaveTheParameterTimerItsOwnTree)
{
    ProcessorHarness h;
    ASSERT_TRUE (h.processor.loadModuleFile (0, testData ("groove.kandrelk")));
    ASSERT_TRUE (h.processor.loadModuleFile (2, testData ("eighths.kandrelm")));
    const auto project = h.saveState();
    const auto expected = savedTree (project);
    ASSERT_GT (expected.getChild (0).getNumChildren(), 0);

    std::atomic<bool> running { true };
    std::thread messageThread ([&]
                               {
                                   while (running.load())
                                       h.processor.valueTreeState.copyState(); });

    int mismatches = 0;

    for (int round = 0; round < 300; ++round)
    {
        h.setParameter (ParameterIds::moduleRelease (0), (float) (round % 50) * 0.01f);
        h.processor.setStateInformation (project.getData(), (int) project.getSize());
        h.setParameter (ParameterIds::moduleRelease (1), (float) (round % 50) * 0.01f);
        const auto saved = savedTree (h.saveState());

        for (int slot = 0; slot < 4; ++slot)
            if (! saved.getChild (slot).isEquivalentTo (expected.getChild (slot)))
                ++mismatches;
    }

    running = false;
    messageThread.join();

    EXPECT_EQ (mismatches, 0) << "a save lost or changed a module restored with the project";
}
