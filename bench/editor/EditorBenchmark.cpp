// The pattern editor's window work on the largest module a file can hold (32 rhythms of 32
// steps, every step on): opening it and drawing the window, and one edit with the refresh
// it sets off and the repaint of what that refresh marks. Painting goes into an image, as
// the window's own paint would, without a display.

#include "FrameReporter.h"
#include "support/EditorComponentTestAccess.h"
#include "support/RepaintRecorder.h"
#include "window/EditorComponent.h"

#include <benchmark/benchmark.h>

namespace kandrel::bench
{
namespace
{
constexpr double openGoalMilliseconds = 100.0;
constexpr double editGoalMilliseconds = 2.0;

/** Every step on, velocities and lengths varied so that no two neighbours draw alike. */
ModulePattern largestDetailedPattern()
{
    ModulePattern pattern;
    pattern.kind = ModulePattern::Kind::detailed;
    pattern.description = "32 rhythms of 32 steps";

    for (int r = 0; r < ModulePattern::maxRhythms; ++r)
    {
        ModulePattern::Rhythm rhythm;
        rhythm.index = r;
        rhythm.steps = ModulePattern::maxSteps;
        rhythm.bars = 0.25f;
        rhythm.selection = (float) ModulePattern::maxSteps;

        for (int b = 0; b < ModulePattern::maxSteps; ++b)
        {
            auto& step = rhythm.beats[(size_t) b];
            step.on = true;
            step.velocity = 0.25f + 0.75f * (float) ((r + b) % 8) / 7.0f;
            step.length = 0.25f * (float) (1 + b % 6);
            step.sustain = b % 8 == 7;
        }

        pattern.rhythms.push_back (rhythm);
    }

    return pattern;
}

/** The file every case opens, written once for the program. */
const juce::File& largestModuleFile()
{
    static const juce::TemporaryFile file (".kandrelk");
    static const bool written = [&]
    {
        const auto result = largestDetailedPattern().writeTo (file.getFile());
        jassertquiet (result.wasOk());
        return result.wasOk();
    }();
    juce::ignoreUnused (written);
    return file.getFile();
}

/** Paints the whole window, children included, as a full repaint would. */
void paintWindow (EditorComponent& editor, juce::Image& image)
{
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
}

void openAndDraw (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    EditorComponent editor (false);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    const auto& file = largestModuleFile();

    for (auto _ : state)
    {
        if (! editor.openFile (file))
        {
            state.SkipWithError (editor.getMessage().toRawUTF8());
            break;
        }

        editor.getDocument().dispatchPendingMessages();
        paintWindow (editor, image);
    }

    state.counters["goal ms"] = openGoalMilliseconds;
}

/** One click's worth: a step toggled through the document, the window brought up to date
    on the change message, and every area that brought marked for repainting painted, as
    the window's next paint would. Each edit must mark its own cell and the cycle strip. */
void editAndRepaintWith (benchmark::State& state, bool timeScale)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    EditorComponent editor (false);
    editor.getGrid().setTimeScale (timeScale);
    auto& document = editor.getDocument();

    if (! editor.openFile (largestModuleFile()))
    {
        state.SkipWithError (editor.getMessage().toRawUTF8());
        return;
    }

    document.dispatchPendingMessages();

    // The rows of the largest module do not all fit: the one clicked is scrolled into view,
    // as a person would before clicking it.
    constexpr auto rhythm = ModulePattern::maxRhythms / 2;
    editor.scrollToRhythm (rhythm);

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    auto& recorder = RepaintRecorder::attachTo (editor);
    recorder.paintMarked (image);

    const auto strip = EditorComponentTestAccess::stripBounds (editor);
    int beat = 1;
    double markedShare = 0.0;

    for (auto _ : state)
    {
        const auto toggled = document.toggleStep (rhythm, beat);
        document.dispatchPendingMessages();

        const auto& marked = recorder.getMarkedArea();

        if (toggled.failed() || ! marked.containsRectangle (EditorComponentTestAccess::cellBounds (editor, rhythm, beat)) || ! marked.intersects (strip))
        {
            state.SkipWithError ("the edit did not mark its cell and the strip for repainting");
            break;
        }

        for (const auto& area : marked)
            markedShare += (double) area.getWidth() * area.getHeight() / ((double) editor.getWidth() * editor.getHeight());

        recorder.paintMarked (image);
        beat = beat % ModulePattern::maxSteps + 1;
    }

    state.counters["goal ms"] = editGoalMilliseconds;
    state.counters["marked %"] = 100.0 * markedShare / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
}

void editAndRepaint (benchmark::State& state)
{
    editAndRepaintWith (state, false);
}

/** The same with every step drawn as wide as the time it lasts. */
void editAndRepaintAtTimeScale (benchmark::State& state)
{
    editAndRepaintWith (state, true);
}
} // namespace

BENCHMARK (openAndDraw)->Unit (benchmark::kMillisecond);
BENCHMARK (editAndRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (editAndRepaintAtTimeScale)->Unit (benchmark::kMillisecond);
} // namespace kandrel::bench

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    kandrel::bench::FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
