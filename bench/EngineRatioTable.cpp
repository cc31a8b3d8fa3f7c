// The engine benchmark's own main: Google Benchmark's console output, then a
// table of every algorithm at every rate, each row with its speed, its ratio
// to the baseline engine measured in the same run, and its cost per second of
// audio relative to the same engine at 48 kHz; then construction time and
// memory per instance. With --benchmark_repetitions the medians are used.
#include "bench/BenchEngines.h"
#include "engine/dsp/VectorKernels.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
    // typeNames must have numTypes entries, since the table loops index it with type from 0 to
    // numTypes - 1.
    const char* const typeNames[] = { "hall", "plate", "room", "inverse", "spaces-small", "spaces-large", "source" };
    constexpr int numTypes = 7;
    const int rates[] = { 44100, 48000, 96000, 192000 };

    // Taking the values by copy lets the sort leave the stored series in its order; with an even
    // count the two middle values are averaged, so {1, 3, 5, 7} gives 4.
    double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;
        std::sort (values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
    }

    // Keeps every plain run (no aggregates) while the console shows them.
    class CollectingReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);
            for (const auto& run : runs)
            {
                // Aggregates from repetitions are skipped so that only the plain runs enter the
                // medians, and failed runs are left out entirely.
                if (run.run_type != Run::RT_Iteration || run.error_occurred)
                    continue;
                // The full benchmark name includes suffixes such as "/real_time" or
                // "/iterations:1", which is why the lookup names below carry them.
                const auto name = run.benchmark_name();
                for (const auto& [counter, value] : run.counters)
                    counters[name][counter].push_back (value);
                // Times are kept as pseudo-counters next to the real counters, per iteration in
                // the run's time unit, so value() can take their median the same way.
                counters[name]["cpu_ms"].push_back (run.GetAdjustedCPUTime());
                counters[name]["real_ms"].push_back (run.GetAdjustedRealTime());
            }
        }

        // The median of a counter of the run with this name, or 0.
        double value (const std::string& name, const std::string& counter) const
        {
            const auto found = counters.find (name);
            if (found == counters.end())
                return 0.0;
            const auto values = found->second.find (counter);
            return values == found->second.end() ? 0.0 : median (values->second);
        }

    private:
        std::map<std::string, std::map<std::string, std::vector<double>>> counters;
    };

    // For type 2 at 96 kHz on engine 0 this gives "BM_Algorithm/type:2/rate:96000/engine:0", which
    // has to match the registered benchmark's argument names exactly.
    std::string algorithmRun (int type, int rate, int engine)
    {
        return "BM_Algorithm/type:" + std::to_string (type) + "/rate:" + std::to_string (rate)
             + "/engine:" + std::to_string (engine);
    }

    void printAlgorithmTable (const CollectingReporter& reporter)
    {
        // When today's hall at 48 kHz has no result (for example because a filter left it out), no
        // table is printed.
        if (reporter.value (algorithmRun (0, 48000, bench::todaysEngine), "x_realtime") == 0.0)
            return;

        std::printf ("\nEngine, stereo, 512-sample host blocks: times faster than real time%s\n",
                     bench::hasBaseline() ? " (baseline: the engine of the revision named below, same run)" : "");
        if (bench::hasBaseline())
            std::printf ("baseline revision %s\n", bench::baselineRevision());
        std::printf ("today's kernels: %s (SOLAVIN2_KERNELS=baseline forces the bit-identical ones)\n",
                     kernelLevelName (activeKernelLevel()));
        std::printf ("\n| algorithm | rate | x real time | baseline | ratio to baseline | cost per second vs 48 kHz | baseline's |\n"
                     "|---|---:|---:|---:|---:|---:|---:|\n");

        for (int type = 0; type < numTypes; ++type)
        {
            // The 48 kHz results of each algorithm are the reference for its cost-per-second
            // column.
            const double today48 = reporter.value (algorithmRun (type, 48000, bench::todaysEngine), "x_realtime");
            const double baseline48 = reporter.value (algorithmRun (type, 48000, bench::baselineEngine), "x_realtime");
            for (int rate : rates)
            {
                const double today = reporter.value (algorithmRun (type, rate, bench::todaysEngine), "x_realtime");
                const double baseline = reporter.value (algorithmRun (type, rate, bench::baselineEngine), "x_realtime");
                // A row is printed only when today's engine produced a result at that rate.
                if (today == 0.0)
                    continue;
                std::printf ("| %s | %d | %.0f |", typeNames[type], rate, today);
                if (baseline > 0.0)
                    std::printf (" %.0f | %.2fx |", baseline, today / baseline);
                else
                    std::printf (" - | - |");
                // x_realtime is audio seconds per second of work, so the cost ratio inverts it:
                // 400x at 48 kHz and 100x at 192 kHz gives 4.00x.
                std::printf (" %.2fx |", today48 > 0.0 ? today48 / today : 0.0);
                // The baseline's cost column needs both its 48 kHz and its own-rate results;
                // otherwise a dash is printed.
                if (baseline > 0.0 && baseline48 > 0.0)
                    std::printf (" %.2fx |\n", baseline48 / baseline);
                else
                    std::printf (" - |\n");
            }
        }
    }

    void printInstanceTable (const CollectingReporter& reporter)
    {
        const double build = reporter.value ("BM_Construction/engine:0/real_time", "real_ms");
        if (build > 0.0)
        {
            const double baselineBuild = reporter.value ("BM_Construction/engine:1/real_time", "real_ms");
            std::printf ("\nConstruction of one instance (median): %.2f ms", build);
            if (baselineBuild > 0.0)
                std::printf (", baseline %.2f ms", baselineBuild);
            std::printf ("\n");
        }

        // The memory table is skipped when today's first algorithm has no resident-memory result.
        if (reporter.value ("BM_InstanceMemory/type:0/engine:0/iterations:1", "MB_resident") == 0.0)
            return;

        std::printf ("\nMemory per instance with one algorithm selected (MB resident, 48 kHz)\n\n"
                     "| algorithm | today | baseline |\n"
                     "|---|---:|---:|\n");
        for (int type = 0; type < numTypes; ++type)
        {
            const auto name = [type] (int engine) {
                return "BM_InstanceMemory/type:" + std::to_string (type) + "/engine:" + std::to_string (engine) + "/iterations:1";
            };
            std::printf ("| %s | %.2f |", typeNames[type], reporter.value (name (0), "MB_resident"));
            if (bench::hasBaseline())
                std::printf (" %.2f |\n", reporter.value (name (1), "MB_resident"));
            else
                std::printf (" - |\n");
        }
    }
}

int main (int argc, char** argv)
{
    // Large buffers always come fresh from the system and go back to it, as
    // in a host that builds an instance: no instance inherits pages another
    // one already touched.
    mallopt (M_MMAP_THRESHOLD, 128 * 1024);

    // Initialize removes the flags it recognises from argc and argv; anything left over ends the
    // program with status 1.
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    CollectingReporter reporter;
    // The tables below come from the runs this reporter collected while the console printed them.
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    printAlgorithmTable (reporter);
    printInstanceTable (reporter);
    std::fflush (stdout);
    return 0;
}
