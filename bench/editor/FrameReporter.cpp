#include "FrameReporter.h"

#include "TableReporter.h"

#include <cstdio>

namespace kandrel::bench
{
void FrameReporter::ReportRuns (const std::vector<Run>& reports)
{
    ConsoleReporter::ReportRuns (reports);

    for (const auto& run : reports)
    {
        const auto goal = run.counters.find ("goal ms");

        if (! TableReporter::isTabled (run) || goal == run.counters.end())
            continue;

        const auto seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
        rows.push_back ({ run.run_name.function_name, seconds * 1.0e3, goal->second.value });
    }
}

void FrameReporter::Finalize()
{
    ConsoleReporter::Finalize();

    std::printf ("\n| case | time | share of a 60 Hz frame (%.1f ms) | goal |\n", frameMilliseconds);
    std::printf ("|---|---|---|---|\n");

    for (const auto& row : rows)
        std::printf ("| %s | %.3f ms | %.1f %% | under %.0f ms: %s |\n",
                     row.name.c_str(),
                     row.milliseconds,
                     100.0 * row.milliseconds / frameMilliseconds,
                     row.goalMilliseconds,
                     row.milliseconds < row.goalMilliseconds ? "met" : "missed");
}
} // namespace kandrel::bench
