#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace kandrel::bench
{
/** The usual console output, then one table of the window's work: CPU time per case and
    its share of a 60 Hz frame, beside the case's goal.

    A benchmark states its goal in milliseconds as the counter "goal ms"; the median is
    tabled where repetitions were run.
*/
class FrameReporter final : public benchmark::ConsoleReporter
{
public:
    static constexpr double frameMilliseconds = 1000.0 / 60.0;

    void ReportRuns (const std::vector<Run>& reports) override;
    void Finalize() override;

private:
    struct Row
    {
        std::string name;
        double milliseconds;
        double goalMilliseconds;
    };

    std::vector<Row> rows;
};
} // namespace kandrel::bench
