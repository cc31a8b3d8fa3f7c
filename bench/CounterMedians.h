#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// The console's output as usual, and every run's counters kept by benchmark
// name, so that the tables after the run quote medians over the repetitions.
class CounterMedians : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration)
                continue;
            // Kept by the name it was registered under, without the
            // iteration count or timing that the runner appends.
            const auto name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (run.error_occurred)
            {
                skipped[name] = run.error_message;
                continue;
            }
            for (const auto& [counter, value] : run.counters)
                values[name][counter].push_back (value);
        }
    }

    // 0 when the benchmark did not run or has no such counter.
    double median (const std::string& benchmark, const std::string& counter) const
    {
        const auto found = values.find (benchmark);
        if (found == values.end())
            return 0.0;
        const auto series = found->second.find (counter);
        if (series == found->second.end() || series->second.empty())
            return 0.0;
        auto sorted = series->second;
        std::sort (sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

    // Why the benchmark was skipped (empty when it was not).
    std::string skipReason (const std::string& benchmark) const
    {
        const auto found = skipped.find (benchmark);
        return found != skipped.end() ? found->second : std::string();
    }

private:
    std::map<std::string, std::map<std::string, std::vector<double>>> values;
    std::map<std::string, std::string> skipped;
};
