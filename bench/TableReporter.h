#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace kandrel::bench
{
/** The usual console output, then one table of every block benchmark: block size, case,
    CPU time per block (or the manual time where a benchmark measures part of each block
    itself), its share of the block's real-time budget and events per block.

    Benchmarks named "case/blockSize" are tabled (the median where repetitions were run);
    a run with a "budgetMs" counter goes into a second table of time against that budget,
    and a run with a "MiB" counter is listed under the tables.
*/
class TableReporter final : public benchmark::ConsoleReporter
{
public:
    explicit TableReporter (double sampleRate);

    /** A benchmark program's work: reads the arguments, registers the benchmarks, runs
        them and reports them with this table. */
    static int runAll (int argc, char** argv, double sampleRate, void (*registerBenchmarks)());

    /** Whether a run is one to table: the median of repetitions, or the only run. */
    static bool isTabled (const Run& run);

    void ReportRuns (const std::vector<Run>& reports) override;
    void Finalize() override;

private:
    struct Row
    {
        std::string name;
        int blockSize;
        double microseconds;
        double eventsPerBlock;
    };

    struct BudgetRow
    {
        std::string name;
        double milliseconds;
        double budgetMilliseconds;
    };

    double sampleRate;
    std::vector<Row> rows;
    std::vector<BudgetRow> budgetRows;
    std::vector<std::string> notes;
};
} // namespace kandrel::bench
