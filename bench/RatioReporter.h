#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

// Console output as usual, then one table of ratios: every benchmark whose
// name holds "/ours/" against each benchmark of the same name with a peer's
// tag in place of "ours" ("/fftw/", "/kiss/" ...), so that the figures
// compared come from one run on one machine. A ratio above 1 means ours is slower.
// Run with --benchmark_repetitions=N to compare medians.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const auto& run : runs)
        {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration && medians.count (run.run_name.str()) == 0)
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                medians.insert (run.run_name.str());
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns (runs);
    }

    void printRatios() const
    {
        std::printf ("\nRatios (ours / peer, CPU time):\n");
        for (const auto& [name, ourTime] : times)
        {
            const auto at = name.find ("/ours/");
            if (at == std::string::npos)
                continue;
            std::string line;
            for (const auto& [otherName, otherTime] : times)
            {
                const auto slash = otherName.find ('/', at + 1);
                if (otherName == name || slash == std::string::npos
                    || otherName.compare (0, at + 1, name, 0, at + 1) != 0
                    || otherName.compare (slash, std::string::npos, name, at + 5, std::string::npos) != 0)
                    continue;
                char cell[96];
                std::snprintf (cell, sizeof cell, "  %s %.2f", otherName.substr (at + 1, slash - at - 1).c_str(),
                               otherTime > 0 ? ourTime / otherTime : 0.0);
                line += cell;
            }
            if (! line.empty())
                std::printf ("%-40s%s\n", name.c_str(), line.c_str());
        }
    }

private:
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

#define SOLAVIN2_BENCHMARK_MAIN_WITH_RATIOS()                          \
    int main (int argc, char** argv)                                   \
    {                                                                  \
        benchmark::Initialize (&argc, argv);                           \
        if (benchmark::ReportUnrecognizedArguments (argc, argv))       \
            return 1;                                                  \
        RatioReporter reporter;                                        \
        benchmark::RunSpecifiedBenchmarks (&reporter);                 \
        reporter.printRatios();                                        \
        benchmark::Shutdown();                                         \
        return 0;                                                      \
    }
