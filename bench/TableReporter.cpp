#include "TableReporter.h"

#include <algorithm>
#include <cstdio>

namespace kandrel::bench
{
TableReporter::TableReporter (double rate)
    : sampleRate (rate)
{
}

bool TableReporter::isTabled (const Run& run)
{
    if (run.error_occurred)
        return false;

    return run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : run.repetitions <= 1;
}

void TableReporter::ReportRuns (const std::vector<Run>& reports)
{
    ConsoleReporter::ReportRuns (reports);

    for (const auto& run : reports)
    {
        if (! isTabled (run))
            continue;

        if (const auto memory = run.counters.find ("MiB"); memory != run.counters.end())
        {
            const auto bytes = run.counters.find ("bytes");
            char text[160];
            std::snprintf (text, sizeof (text), "%s: %.2f MiB (%.0f bytes)", run.run_name.function_name.c_str(), memory->second.value, bytes != run.counters.end() ? bytes->second.value : 0.0);
            notes.push_back (text);
            continue;
        }

        // A benchmark that times only part of each iteration itself (the plug-in's call
        // inside a host's block) reports it as manual time.
        const auto timed = run.run_name.time_type == "manual_time" ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        const auto seconds = timed / benchmark::GetTimeUnitMultiplier (run.time_unit);

        if (const auto budget = run.counters.find ("budgetMs"); budget != run.counters.end())
        {
            budgetRows.push_back ({ run.run_name.function_name, seconds * 1.0e3, budget->second.value });
            continue;
        }

        const auto events = run.counters.find ("events/block");

        if (run.run_name.args.empty() || events == run.counters.end())
            continue;

        rows.push_back ({ run.run_name.function_name, std::stoi (run.run_name.args), seconds * 1.0e6, events->second.value });
    }
}

void TableReporter::Finalize()
{
    ConsoleReporter::Finalize();

    // Block sizes in ascending order; the cases of one size in the order they ran.
    std::stable_sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b)
                      { return a.blockSize < b.blockSize; });

    std::printf ("\n| block | case | time per block | share of the real-time budget | events per block |\n");
    std::printf ("|---|---|---|---|---|\n");

    for (const auto& row : rows)
    {
        const auto budgetMicroseconds = (double) row.blockSize / sampleRate * 1.0e6;
        std::printf ("| %d (%.2f ms) | %s | %.2f µs | %.3f %% | %.1f |\n",
                     row.blockSize,
                     budgetMicroseconds / 1000.0,
                     row.name.c_str(),
                     row.microseconds,
                     100.0 * row.microseconds / budgetMicroseconds,
                     row.eventsPerBlock);
    }

    if (! budgetRows.empty())
    {
        std::printf ("\n| case | CPU time | budget | share of the budget |\n");
        std::printf ("|---|---|---|---|\n");

        for (const auto& row : budgetRows)
            std::printf ("| %s | %.3f ms | %.2f ms | %.1f %% |\n",
                         row.name.c_str(),
                         row.milliseconds,
                         row.budgetMilliseconds,
                         100.0 * row.milliseconds / row.budgetMilliseconds);
    }

    for (const auto& note : notes)
        std::printf ("\n%s\n", note.c_str());
}

int TableReporter::runAll (int argc, char** argv, double sampleRate, void (*registerBenchmarks)())
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    registerBenchmarks();
    TableReporter reporter (sampleRate);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
} // namespace kandrel::bench
