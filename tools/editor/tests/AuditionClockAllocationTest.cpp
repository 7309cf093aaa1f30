#include "audition/AuditionMidiPlayer.h"
#include "notation/PatternNotation.h"
#include "patterneditor/PatternDocument.h"

#include "support/HeapCounter.h"

#include <gtest/gtest.h>

namespace
{
using kandrel::test::HeapCounter;

TEST (AuditionClock, PlaysAndSendsWithoutTouchingTheHeap)
{
    // Dense and held notes, three chained rhythms, transposed steps: every path a block takes.
    ModulePattern pattern;
    ASSERT_TRUE (PatternNotation::parse ("detailed\n"
                                         "rhythm 0\n  xXxX(st=7) x~x.X xxxx o(oct=1)xXx\n"
                                         "rhythm 1 bars 1/2\n  X.x(st=-5)x xx\n"
                                         "rhythm 2 bars 2\n  X~~. x.xX\n",
                                         pattern)
                     .wasOk());
    PatternDocument document;
    document.adopt (pattern);

    int sent = 0;
    AuditionEngine engine;
    AuditionMidiOutput output ([&sent] (const juce::MidiMessage&)
                               { ++sent; });
    AuditionMidiPlayer player (engine, output);
    engine.setSettings (document.readAsPlugin().settings);
    engine.setTempo (180.0);
    engine.start();

    // The first blocks take the pattern up; from then on the clock's thread would run this.
    double now = 0.0;
    player.advance (now);
    output.sendDue (now);

    HeapCounter::resetCalls();
    HeapCounter::setCounting (true);

    for (; now < 8000.0; now += 1.0)
    {
        player.advance (now);
        output.sendDue (now);
    }

    engine.stop();
    player.advance (now + 10.0);
    output.sendDue (now + 100.0);
    HeapCounter::setCounting (false);

    EXPECT_EQ (HeapCounter::calls(), 0);
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_GT (sent, 60) << "the pattern played, two cycles of it";
}
} // namespace
