// How many times faster than real time the engine runs ("x_realtime": audio
// seconds processed per CPU second), stereo in and out; how long an instance
// takes to build and how much memory it keeps.
#include "bench/BaselineEngine.h"
#include "bench/BenchEngines.h"

#include "engine/AlgorithmSlots.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/ReverbEngine.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench
{
namespace
{
    class TodaysEngine final : public Engine
    {
    public:
        TodaysEngine() = default;
        explicit TodaysEngine (ReverbEngine::AlgorithmFactory factory) : engine (factory) {}
        void prepare (float rate, int ins, int outs) override { engine.prepare (rate, ins, outs); }
        void select (int type) override { engine.selectReverbType (type); }
        void setUserValue (int section, int index, float value) override { engine.setParameterUserValue (section, index, value, 0); }
        void process (float* const* outs, const float* const* ins, int n) override { engine.process (outs, ins, n); }

    private:
        ReverbEngine engine;
    };

#ifdef SOLAVIN2_BENCH_BASELINE
    class BaselineEngine final : public Engine
    {
    public:
        explicit BaselineEngine (void* created) : engine (created) {}
        ~BaselineEngine() override { solavin2BaselineDestroy (engine); }
        void prepare (float rate, int ins, int outs) override { solavin2BaselinePrepare (engine, rate, ins, outs); }
        void select (int type) override { solavin2BaselineSelect (engine, type); }
        void setUserValue (int section, int index, float value) override { solavin2BaselineSetUserValue (engine, section, index, value); }
        void process (float* const* outs, const float* const* ins, int n) override { solavin2BaselineProcess (engine, outs, ins, n); }

    private:
        void* engine;
    };
#endif
}

std::unique_ptr<Engine> createEngine (int kind)
{
    if (kind == todaysEngine)
        return std::make_unique<TodaysEngine>();
#ifdef SOLAVIN2_BENCH_BASELINE
    if (kind == baselineEngine)
        return std::make_unique<BaselineEngine> (solavin2BaselineCreate());
#endif
    return nullptr;
}

std::unique_ptr<Engine> createEngineWithoutReverb (int kind)
{
    if (kind == todaysEngine)
        return std::make_unique<TodaysEngine> ([] (int) -> std::unique_ptr<ReverbAlgorithm> { return nullptr; });
#ifdef SOLAVIN2_BENCH_BASELINE
    if (kind == baselineEngine)
        if (void* created = solavin2BaselineCreateWithoutReverb())
            return std::make_unique<BaselineEngine> (created);
#endif
    return nullptr;
}

bool hasBaseline() noexcept
{
#ifdef SOLAVIN2_BENCH_BASELINE
    return true;
#else
    return false;
#endif
}

const char* baselineRevision() noexcept
{
#ifdef SOLAVIN2_BENCH_BASELINE
    return SOLAVIN2_BENCH_BASELINE;
#else
    return "";
#endif
}

const char* engineName (int kind) noexcept
{
    return kind == baselineEngine ? "baseline" : "today";
}
} // namespace bench

namespace
{
    using bench::Engine;

    const char* const typeNames[numReverbTypes] = { "hall", "plate", "room", "inverse",
                                                    "spaces-small", "spaces-large", "source" };

    struct StereoBuffers
    {
        // At least one engine block, for settling.
        explicit StereoBuffers (int count)
            : n (std::max (count, 32)), inL ((size_t) n), inR ((size_t) n), outL ((size_t) n), outR ((size_t) n)
        {
            std::mt19937 rng (1);
            std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
            for (int i = 0; i < n; ++i)
            {
                inL[(size_t) i] = dist (rng);
                inR[(size_t) i] = dist (rng);
            }
        }

        template <typename EngineType>
        void process (EngineType& engine, int count)
        {
            const float* ins[2] = { inL.data(), inR.data() };
            float* outs[2] = { outL.data(), outR.data() };
            engine.process (outs, ins, count);
        }

        int n;
        std::vector<float> inL, inR, outL, outR;
    };

    // What a host would set: dry and wet at -6 dB, each panned left and right.
    template <typename EngineType>
    void setTypicalMix (EngineType& engine)
    {
        engine.setUserValue (Master, MasterParam::dryLevel, -6.0f);
        engine.setUserValue (Master, MasterParam::wetLevel, -6.0f);
        engine.setUserValue (Master, MasterParam::dryLeftPan, 0.0f);
        engine.setUserValue (Master, MasterParam::dryRightPan, 1.0f);
        engine.setUserValue (Master, MasterParam::wetLeftPan, 0.0f);
        engine.setUserValue (Master, MasterParam::wetRightPan, 1.0f);
    }

    // Host blocks of blockSize samples; reports audio seconds per CPU second.
    template <typename EngineType>
    void run (benchmark::State& state, EngineType& engine, StereoBuffers& buffers, int blockSize, float sampleRate)
    {
        for (auto _ : state)
        {
            buffers.process (engine, blockSize);
            benchmark::DoNotOptimize (buffers.outL.data());
            benchmark::ClobberMemory();
        }

        state.counters["x_realtime"] = benchmark::Counter ((double) blockSize / sampleRate,
                                                           benchmark::Counter::kIsIterationInvariantRate);
    }

    // Fades in the selected reverb (or the spine alone when its slot is empty).
    template <typename EngineType>
    void settle (EngineType& engine, StereoBuffers& buffers)
    {
        for (int i = 0; i < 1000; ++i)
            buffers.process (engine, 32);
    }

    // The engine of the benchmark's last argument, or a skip when the build has none.
    std::unique_ptr<Engine> engineFor (benchmark::State& state, int kind)
    {
        auto engine = bench::createEngine (kind);
        if (engine == nullptr)
            state.SkipWithError ("no baseline engine in this build");
        return engine;
    }

    // The pages the process holds in memory.
    double residentBytes()
    {
        long pages = 0, resident = 0;
        if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose (statm);
        }
        return (double) resident * (double) sysconf (_SC_PAGESIZE);
    }
}

// args: sample rate, host block size, FIFO mode forced (for block sizes that are multiples of 32)
static void BM_BlockDriver (benchmark::State& state)
{
    const float rate = (float) state.range (0);
    const int block = (int) state.range (1);

    ReverbEngine engine;
    engine.prepare (rate, 2, 2);
    StereoBuffers buffers (block);
    for (int i = 0; i < 1000; ++i)
        buffers.process (engine, 32);
    if (state.range (2) != 0)
        buffers.process (engine, 10);

    state.SetLabel (engine.isAlignedMode() ? "aligned" : "fifo");
    run (state, engine, buffers, block, rate);
}

BENCHMARK (BM_BlockDriver)
    ->ArgNames ({ "rate", "block", "fifo" })
    ->Args ({ 44100, 32, 0 })->Args ({ 44100, 512, 0 })
    ->Args ({ 44100, 10, 1 })->Args ({ 44100, 100, 1 })->Args ({ 44100, 24544, 1 })
    ->Args ({ 48000, 32, 0 })->Args ({ 48000, 512, 0 })
    ->Args ({ 48000, 10, 1 })->Args ({ 48000, 100, 1 })->Args ({ 48000, 24544, 1 });

// The wet path with every filter designed and the gate acting, no reverb.
// args: sample rate, engine (0 today, 1 baseline)
static void BM_WetPathFilters (benchmark::State& state)
{
    const float rate = (float) state.range (0);
    auto engine = engineFor (state, (int) state.range (1));
    if (engine == nullptr)
        return;

    engine->prepare (rate, 2, 2);
    setTypicalMix (*engine);
    engine->setUserValue (Eq, EqParam::on, 1.0f);
    engine->setUserValue (Eq, EqParam::band1Gain, 6.0f);
    engine->setUserValue (Eq, EqParam::band2Gain, -6.0f);
    engine->setUserValue (Gate, GateParam::on, 1.0f);
    StereoBuffers buffers (512);
    settle (*engine, buffers);

    state.SetLabel (bench::engineName ((int) state.range (1)));
    run (state, *engine, buffers, 512, rate);
}

BENCHMARK (BM_WetPathFilters)->ArgNames ({ "rate", "engine" })->ArgsProduct ({ { 44100, 48000 }, { 0, 1 } });

// args: reverb type, sample rate, engine (0 today, 1 baseline); 512-sample host blocks.
static void BM_Algorithm (benchmark::State& state)
{
    const int type = (int) state.range (0);
    const float rate = (float) state.range (1);
    const int kind = (int) state.range (2);
    auto engine = engineFor (state, kind);
    if (engine == nullptr)
        return;

    engine->prepare (rate, 2, 2);
    setTypicalMix (*engine);
    engine->select (type);
    StereoBuffers buffers (512);
    settle (*engine, buffers);

    state.SetLabel (std::string (typeNames[type]) + " " + bench::engineName (kind));
    run (state, *engine, buffers, 512, rate);
}

BENCHMARK (BM_Algorithm)
    ->ArgNames ({ "type", "rate", "engine" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5, 6 }, { 44100, 48000, 96000, 192000 }, { 0, 1 } });

// Building one instance, as a host does when it adds one to a session: every
// instance built is kept until the batch ends, so that each one takes fresh
// memory. args: engine (0 today, 1 baseline)
static void BM_Construction (benchmark::State& state)
{
    const int kind = (int) state.range (0);
    if (bench::createEngine (kind) == nullptr)
    {
        state.SkipWithError ("no baseline engine in this build");
        return;
    }

    std::vector<std::unique_ptr<Engine>> built;
    built.reserve (16);
    for (auto _ : state)
    {
        built.push_back (bench::createEngine (kind));
        benchmark::DoNotOptimize (built.back().get());
        if (built.size() == 16)
        {
            state.PauseTiming();
            built.clear();
            state.ResumeTiming();
        }
    }
    state.SetLabel (bench::engineName (kind));
}

BENCHMARK (BM_Construction)->ArgNames ({ "engine" })->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// Memory each instance keeps with one algorithm selected, after two seconds
// of audio have run through it: the pages it made resident. The instances
// are kept until the program ends, so that no later one reuses their pages.
// args: reverb type, engine.
static void BM_InstanceMemory (benchmark::State& state)
{
    constexpr int instances = 2;
    const int type = (int) state.range (0);
    const int kind = (int) state.range (1);
    if (bench::createEngine (kind) == nullptr)
    {
        state.SkipWithError ("no baseline engine in this build");
        return;
    }

    double resident = 0;
    for (auto _ : state)
    {
        StereoBuffers buffers (512);
        const double before = residentBytes();
        for (int i = 0; i < instances; ++i)
        {
            auto* engine = bench::createEngine (kind).release();
            engine->prepare (48000.0f, 2, 2);
            engine->select (type);
            for (int b = 0; b < 2 * 48000 / 512; ++b)
                buffers.process (*engine, 512);
        }
        resident = (residentBytes() - before) / instances;
    }

    state.counters["MB_resident"] = resident / 1.0e6;
    state.SetLabel (std::string (typeNames[type]) + " " + bench::engineName (kind));
}

BENCHMARK (BM_InstanceMemory)
    ->ArgNames ({ "type", "engine" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5, 6 }, { 0, 1 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// One second-order section over one 32-sample block.
static void BM_BiquadProcess (benchmark::State& state)
{
    BiquadFilter filter {};
    filter.setSampleRate (44100.0f);
    filter.setPeak (6.0f, 1000.0f, 1.0f);
    alignas (16) float in[32], out[32];
    for (int i = 0; i < 32; ++i)
        in[i] = (float) (i % 7) * 0.1f - 0.3f;

    for (auto _ : state)
    {
        filter.process (out, in);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    state.counters["blocks_per_second"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK (BM_BiquadProcess);
