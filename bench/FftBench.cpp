// The real FFT beside the reference FFT libraries that are installed
// (single precision, real-to-complex, planned with measurement), forward and
// inverse, and the cost of each step of the staged transforms that the long
// convolution stages spread over their blocks.
#include "bench/RatioReporter.h"
#include "dsp-library/fft/RealFft.h"
#include "dsp-library/fft/RealFftPlan.h"

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if SOLAVIN2_HAVE_FFTW
#include <fftw3.h>
#endif
#if SOLAVIN2_HAVE_KISSFFT
#include <kiss_fftr.h>
#endif

namespace
{
    // A fixed seed gives our transform and each library the same input values at each size.
    AlignedBuffer<float> noise (int n)
    {
        AlignedBuffer<float> x (n);
        std::mt19937 generator (1);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        for (int i = 0; i < n; ++i)
            x[i] = uniform (generator);
        return x;
    }

    // Every iteration copies fresh input first, for every library alike, so
    // that repeated transforms never run on overflowing values.
    void ours (benchmark::State& state, int isgn)
    {
        const int n = (int) state.range (0);
        const auto input = noise (n);
        AlignedBuffer<float> a (n), w (RealFft::tableSize (n));
        AlignedBuffer<int> ip (RealFft::workAreaSize (n));
        // One untimed forward transform before the loop keeps any first-call setup done with ip
        // and w out of the timing.
        RealFft::rdft (n, 1, a.data(), ip.data(), w.data());
        for (auto _ : state)
        {
            std::memcpy (a.data(), input.data(), sizeof (float) * (size_t) n);
            // isgn is 1 for the forward and -1 for the inverse transform, as passed at
            // registration.
            RealFft::rdft (n, isgn, a.data(), ip.data(), w.data());
            benchmark::DoNotOptimize (a.data());
        }
    }

#if SOLAVIN2_HAVE_FFTW
    void fftw (benchmark::State& state, bool inverse)
    {
        const int n = (int) state.range (0);
        // Two extra floats because an inverse takes n / 2 + 1 complex bins: for n = 64 that is 33
        // bins, 66 floats.
        const auto input = noise (n + 2);
        float* real = fftwf_alloc_real ((size_t) n);
        fftwf_complex* spectrum = fftwf_alloc_complex ((size_t) n / 2 + 1);
        // FFTW_MEASURE times candidate algorithms while planning, which happens before the loop so
        // that cost stays out of the timing.
        fftwf_plan plan = inverse ? fftwf_plan_dft_c2r_1d (n, spectrum, real, FFTW_MEASURE)
                                  : fftwf_plan_dft_r2c_1d (n, real, spectrum, FFTW_MEASURE);
        for (auto _ : state)
        {
            if (inverse)
                std::memcpy (spectrum, input.data(), sizeof (float) * (size_t) (n + 2));
            else
                std::memcpy (real, input.data(), sizeof (float) * (size_t) n);
            fftwf_execute (plan);
            benchmark::DoNotOptimize (real);
            benchmark::DoNotOptimize (spectrum);
        }
        fftwf_destroy_plan (plan);
        fftwf_free (real);
        fftwf_free (spectrum);
    }
#endif

#if SOLAVIN2_HAVE_KISSFFT
    void kiss (benchmark::State& state, bool inverse)
    {
        const int n = (int) state.range (0);
        const auto input = noise (n + 2);
        // The second argument selects the inverse transform when non-zero.
        kiss_fftr_cfg config = kiss_fftr_alloc (n, inverse ? 1 : 0, nullptr, nullptr);
        std::vector<float> real ((size_t) n);
        std::vector<kiss_fft_cpx> spectrum ((size_t) n / 2 + 1);
        for (auto _ : state)
        {
            if (inverse)
            {
                std::memcpy (spectrum.data(), input.data(), sizeof (float) * (size_t) (n + 2));
                kiss_fftri (config, spectrum.data(), real.data());
            }
            else
            {
                std::memcpy (real.data(), input.data(), sizeof (float) * (size_t) n);
                kiss_fftr (config, real.data(), spectrum.data());
            }
            benchmark::DoNotOptimize (real.data());
            benchmark::DoNotOptimize (spectrum.data());
        }
        kiss_fftr_free (config);
    }
#endif

    // The staged forward and inverse transforms step by step; the counters
    // give each step's mean time in microseconds and the largest one, which
    // sets a long stage's cost in its busiest block.
    void stagedSteps (benchmark::State& state)
    {
        const int n = (int) state.range (0);
        RealFftPlan plan;
        plan.build (n);
        const auto input = noise (n);
        AlignedBuffer<float> a (n);
        // Each step's time is summed over all iterations and divided by the iteration count
        // afterwards.
        std::vector<double> forwardSeconds ((size_t) plan.stepCount()), inverseSeconds ((size_t) plan.stepCount());
        using Clock = std::chrono::steady_clock;
        for (auto _ : state)
        {
            std::memcpy (a.data(), input.data(), sizeof (float) * (size_t) n);
            // Each step is timed on its own, so the clock calls' own cost falls into every step's
            // figure.
            for (int step = 0; step < plan.stepCount(); ++step)
            {
                const auto start = Clock::now();
                plan.forwardStep (a.data(), step);
                forwardSeconds[(size_t) step] += std::chrono::duration<double> (Clock::now() - start).count();
            }
            // The inverse steps run on the forward result, in step order, so each one sees data of
            // the usual shape.
            for (int step = 0; step < plan.stepCount(); ++step)
            {
                const auto start = Clock::now();
                plan.inverseStep (a.data(), step);
                inverseSeconds[(size_t) step] += std::chrono::duration<double> (Clock::now() - start).count();
            }
            benchmark::DoNotOptimize (a.data());
        }
        double largest = 0;
        for (int step = 0; step < plan.stepCount(); ++step)
        {
            // Total seconds times a million over the iterations gives the mean: 0.02 s over 1000
            // iterations is 20 microseconds.
            const double f = forwardSeconds[(size_t) step] * 1e6 / (double) state.iterations();
            const double i = inverseSeconds[(size_t) step] * 1e6 / (double) state.iterations();
            state.counters["fwd" + std::to_string (step) + "_us"] = f;
            state.counters["inv" + std::to_string (step) + "_us"] = i;
            largest = std::max (largest, std::max (f, i));
        }
        // The largest step over both directions, the one that sets a stage's cost in its busiest
        // block.
        state.counters["largestStep_us"] = largest;
    }

}

namespace
{
    // Size by size, each library right after ours, so that a change of load
    // on the machine touches both sides of a ratio alike.
    const bool registered = []
    {
        // Sizes 64, 256, 1024, 4096, 16384 and 65536, each in both directions.
        for (int n = 64; n <= 65536; n *= 4)
            for (int inverse = 0; inverse < 2; ++inverse)
            {
                const std::string direction = inverse != 0 ? "inverse" : "forward";
                const auto name = [&] (const char* library) { return "Fft/" + direction + "/" + library; };
                benchmark::RegisterBenchmark (name ("ours").c_str(), ours, inverse != 0 ? -1 : 1)->Arg (n);
#if SOLAVIN2_HAVE_FFTW
                benchmark::RegisterBenchmark (name ("fftw").c_str(), fftw, inverse != 0)->Arg (n);
#endif
#if SOLAVIN2_HAVE_KISSFFT
                benchmark::RegisterBenchmark (name ("kiss").c_str(), kiss, inverse != 0)->Arg (n);
#endif
            }
        // The step breakdown is registered after all the transform comparisons, for five sizes
        // from 4096 to 65536.
        benchmark::RegisterBenchmark ("Fft/steps", stagedSteps)
            ->Arg (4096)->Arg (8192)->Arg (16384)->Arg (32768)->Arg (65536);
        // The value is set during static initialisation, before main runs, so every benchmark is
        // registered by the time the runner starts.
        return true;
    }();
}

SOLAVIN2_BENCHMARK_MAIN_WITH_RATIOS();
