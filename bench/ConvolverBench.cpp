// The partitioned convolver per 32-sample block, for responses of the lengths
// its owners use: 8192 (the spring layout) and 48 k, 200 k and 500 k samples
// (the convolution engine's layouts), beside a uniformly partitioned
// overlap-save convolver with 32-sample partitions and, when installed, the
// reference multi-threaded convolution library (CPU of all its threads).
// A block lasts 725.6 microseconds at 44.1 kHz; the levelling figures give
// the mean as a share of that.
#include "dsp-library/convolution/PartitionedConvolver.h"
#include "bench/RatioReporter.h"
#include "dsp-library/fft/RealFftPlan.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#if SOLAVIN2_HAVE_ZITA_CONVOLVER
#include <sched.h>
#include <zita-convolver.h>
#endif

namespace
{
    constexpr int blockSize = 32;
    constexpr double blockMicroseconds = 1.0e6 * blockSize / 44100.0;

    std::vector<float> noise (int n, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = uniform (generator);
        return x;
    }

    // A decaying noise response, like a room's.
    std::vector<float> response (int length)
    {
        auto h = noise (length, 1u);
        for (int i = 0; i < length; ++i)
            h[(size_t) i] *= std::exp (-4.0f * (float) i / (float) length);
        return h;
    }

    void configure (PartitionedConvolver& convolver, int length)
    {
        struct Row { int above; int stages; int m[3]; };
        // The spring layout for its 8192 samples, the engine's table otherwise.
        const Row rows[] = { { 393216, 4, { 8, 16, 8 } }, { 196608, 3, { 16, 16, 8 } }, { 98304, 3, { 8, 16, 8 } },
                             { 24576, 3, { 8, 8, 8 } }, { 12288, 2, { 16, 8 } }, { 8192, 2, { 8, 8 } },
                             { 0, 3, { 4, 4, 4 } } };
        for (const auto& row : rows)
            if (length > row.above)
            {
                convolver.configure (blockSize, row.stages, row.m, length, blockSize);
                return;
            }
    }

    // Uniform partitions of one block: per block one forward transform of 64,
    // a product for every partition of the whole response, one inverse.
    class UniformConvolver
    {
    public:
        explicit UniformConvolver (const std::vector<float>& h)
            : partitions ((int) (h.size() + blockSize - 1) / blockSize),
              spectra (partitions * 2 * blockSize), history (partitions * 2 * blockSize),
              work (2 * blockSize), previous (blockSize)
        {
            plan.build (2 * blockSize);
            for (int p = 0; p < partitions; ++p)
            {
                float* s = spectra.data() + p * 2 * blockSize;
                const int count = std::min (blockSize, (int) h.size() - p * blockSize);
                std::memcpy (s, h.data() + p * blockSize, sizeof (float) * (size_t) count);
                plan.forward (s);
            }
        }

        void process (float* out, const float* in) noexcept
        {
            std::memcpy (work.data(), previous.data(), sizeof (float) * blockSize);
            std::memcpy (work.data() + blockSize, in, sizeof (float) * blockSize);
            std::memcpy (previous.data(), in, sizeof (float) * blockSize);
            plan.forward (work.data());
            position = (position + partitions - 1) % partitions;
            std::memcpy (history.data() + position * 2 * blockSize, work.data(), sizeof (float) * 2 * blockSize);
            std::memset (work.data(), 0, sizeof (float) * 2 * blockSize);
            for (int p = 0; p < partitions; ++p)
                spectrumMultiplyAdd (work.data(), history.data() + ((position + p) % partitions) * 2 * blockSize,
                                     spectra.data() + p * 2 * blockSize, blockSize);
            plan.inverseScaled (work.data());
            std::memcpy (out, work.data() + blockSize, sizeof (float) * blockSize);
        }

    private:
        int partitions;
        int position = 0;
        RealFftPlan plan;
        AlignedBuffer<float> spectra, history, work, previous;
    };

    void ours (benchmark::State& state)
    {
        const int length = (int) state.range (0);
        PartitionedConvolver convolver;
        configure (convolver, length);
        const auto h = response (length);
        convolver.loadImpulse (h.data());
        const auto input = noise (1 << 16, 2u);
        alignas (16) float out[blockSize];
        size_t at = 0;
        for (auto _ : state)
        {
            convolver.process (out, input.data() + at);
            at = (at + blockSize) % input.size();
            benchmark::DoNotOptimize (out);
        }
    }

    void uniform (benchmark::State& state)
    {
        const int length = (int) state.range (0);
        UniformConvolver convolver (response (length));
        const auto input = noise (1 << 16, 2u);
        alignas (16) float out[blockSize];
        size_t at = 0;
        for (auto _ : state)
        {
            convolver.process (out, input.data() + at);
            at = (at + blockSize) % input.size();
            benchmark::DoNotOptimize (out);
        }
    }

#if SOLAVIN2_HAVE_ZITA_CONVOLVER
    // Its later partitions run on threads of its own; process (true) waits for
    // them when their results are due, and the CPU of every thread counts.
    // It is made for larger quanta than 32 samples (each quantum wakes its
    // threads), so it runs at a quantum of 32 and of 256; every benchmark
    // iteration hands it 32 samples, so the times compare per 32 samples.
    // Its stop does not always finish (its threads can wait for a trigger that
    // never comes), so each layout gets one convolver, started once and left
    // running idle between runs until the program ends.
    Convproc* zitaConvolver (int length, int quantum)
    {
        static std::map<std::pair<int, int>, Convproc*> running;
        auto& convolver = running[{ length, quantum }];
        if (convolver == nullptr)
        {
            auto h = response (length);
            auto* created = new Convproc;
            if (created->configure (1, 1, (uint32_t) length, (uint32_t) quantum,
                                    (uint32_t) std::max<int> (quantum, Convproc::MINPART), Convproc::MAXPART, 0.0f) != 0
                || created->impdata_create (0, 0, 1, h.data(), 0, length) != 0
                || created->start_process (0, SCHED_OTHER) != 0)
            {
                delete created;
                return nullptr;
            }
            convolver = created;
        }
        return convolver;
    }

    void zita (benchmark::State& state, int quantum)
    {
        Convproc* convolver = zitaConvolver ((int) state.range (0), quantum);
        if (convolver == nullptr)
        {
            state.SkipWithError ("the reference convolver refused the layout");
            return;
        }
        const auto input = noise (1 << 16, 2u);
        size_t at = 0;
        int filled = 0;
        for (auto _ : state)
        {
            std::memcpy (convolver->inpdata (0) + filled, input.data() + at, sizeof (float) * blockSize);
            filled += blockSize;
            if (filled == quantum)
            {
                convolver->process (true);
                benchmark::DoNotOptimize (convolver->outdata (0)[0]);
                filled = 0;
            }
            at = (at + blockSize) % input.size();
        }
    }
#endif

    // Every block timed on its own over whole periods of the largest stage,
    // the same blocks several times over, keeping each block's shortest time:
    // the work a block takes, without the machine's interruptions. Reported:
    // the mean, the 99th percentile and the largest, in microseconds, and the
    // largest over the mean (how level the work stays).
    void levelling (benchmark::State& state)
    {
        const int length = (int) state.range (0);
        PartitionedConvolver convolver;
        configure (convolver, length);
        const auto h = response (length);
        convolver.loadImpulse (h.data());
        const auto input = noise (1 << 16, 2u);
        alignas (16) float out[blockSize];
        const int largestPeriod = convolver.stageSize (convolver.stageCount() - 1) / blockSize;
        const int blocks = std::max (4096, 4 * largestPeriod);
        std::vector<double> shortest ((size_t) blocks, 1.0e30);
        using Clock = std::chrono::steady_clock;
        for (auto _ : state)
        {
            convolver.reset();
            size_t at = 0;
            for (int b = 0; b < blocks; ++b)
            {
                const auto start = Clock::now();
                convolver.process (out, input.data() + at);
                const double us = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
                shortest[(size_t) b] = std::min (shortest[(size_t) b], us);
                at = (at + blockSize) % input.size();
            }
            benchmark::DoNotOptimize (out);
        }
        double sum = 0;
        for (double t : shortest)
            sum += t;
        const double mean = sum / (double) shortest.size();
        std::sort (shortest.begin(), shortest.end());
        const double p99 = shortest[shortest.size() * 99 / 100], largest = shortest.back();
        state.counters["mean_us"] = mean;
        state.counters["p99_us"] = p99;
        state.counters["max_us"] = largest;
        state.counters["max/mean"] = largest / mean;
        state.counters["budget_%"] = 100.0 * mean / blockMicroseconds;
    }

    // What a new response costs on the loading side: layout, allocation and
    // the transforms of every partition.
    void load (benchmark::State& state)
    {
        const int length = (int) state.range (0);
        const auto h = response (length);
        for (auto _ : state)
        {
            PartitionedConvolver convolver;
            configure (convolver, length);
            convolver.loadImpulse (h.data());
            benchmark::DoNotOptimize (&convolver);
        }
    }

    const bool registered = []
    {
        for (int length : { 8192, 48000, 200000, 500000 })
        {
            benchmark::RegisterBenchmark ("Convolver/block/ours", ours)->Arg (length)->MeasureProcessCPUTime();
            benchmark::RegisterBenchmark ("Convolver/block/uniform", uniform)->Arg (length)->MeasureProcessCPUTime();
#if SOLAVIN2_HAVE_ZITA_CONVOLVER
            benchmark::RegisterBenchmark ("Convolver/block/zita", zita, 32)->Arg (length)->MeasureProcessCPUTime();
            benchmark::RegisterBenchmark ("Convolver/block/zita256", zita, 256)->Arg (length)->MeasureProcessCPUTime();
#endif
        }
        for (int length : { 8192, 48000, 200000, 500000 })
            benchmark::RegisterBenchmark ("Convolver/levelling", levelling)->Arg (length)->Iterations (7)->Unit (benchmark::kMillisecond);
        for (int length : { 8192, 48000, 200000, 500000 })
            benchmark::RegisterBenchmark ("Convolver/load", load)->Arg (length)->Unit (benchmark::kMillisecond);
        return true;
    }();
}

SOLAVIN2_BENCHMARK_MAIN_WITH_RATIOS();
