// The engine's full-rate path stage by stage, in ns per full-rate sample of a
// stereo pair, so that a profile of the high rates can be read as a sum:
// what every full-rate block costs (the spine with no reverb), and what the
// rate reduction adds per full-rate sample at a quarter of the rate.
#include "engine/dsp/AudioBlock.h"
#include "bench/BenchEngines.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/Decimator.h"
#include "engine/dsp/FilterLanes.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/Interpolator.h"
#include "engine/ReverbEngine.h"
#include "engine/dsp/VectorKernels.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
    constexpr int quarterBlock = 4 * AudioBlock::size; // full-rate samples per reduced-rate block at 192 kHz

    std::vector<float> noise (int count, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        std::vector<float> x ((size_t) count);
        for (auto& v : x)
            v = dist (rng);
        return x;
    }

    void perFullRateSample (benchmark::State& state, int samplesPerIteration)
    {
        state.counters["time_per_sample"] = benchmark::Counter ((double) samplesPerIteration,
                                                              benchmark::Counter::kIsIterationInvariantRate
                                                                  | benchmark::Counter::kInvert);
    }
}

// Every full-rate block: input pass, gate, wet shelf, mix and meters, with no
// reverb and no rate reduction (every slot empty). args: sample rate, engine
// (0 today's, 1 the baseline revision's, when the build has one).
static void BM_FullRateSpine (benchmark::State& state)
{
    const float rate = (float) state.range (0);
    auto engine = bench::createEngineWithoutReverb ((int) state.range (1));
    if (engine == nullptr)
    {
        state.SkipWithError ("no baseline engine in this build");
        return;
    }
    engine->prepare (rate, 2, 2);
    engine->setUserValue (Master, MasterParam::dryLevel, -6.0f);
    engine->setUserValue (Master, MasterParam::wetLevel, -6.0f);
    engine->setUserValue (Master, MasterParam::wetRightPan, 1.0f);
    engine->setUserValue (Master, MasterParam::dryRightPan, 1.0f);

    constexpr int hostBlock = 512;
    auto inL = noise (hostBlock, 1), inR = noise (hostBlock, 2);
    std::vector<float> outL (hostBlock), outR (hostBlock);
    const float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { outL.data(), outR.data() };
    for (int i = 0; i < 100; ++i)
        engine->process (outs, ins, hostBlock);

    for (auto _ : state)
    {
        engine->process (outs, ins, hostBlock);
        benchmark::DoNotOptimize (outL.data());
        benchmark::ClobberMemory();
    }
    perFullRateSample (state, hostBlock);
}

BENCHMARK (BM_FullRateSpine)->ArgNames ({ "rate", "engine" })->ArgsProduct ({ { 48000, 192000 }, { 0, 1 } });

// The wet shelf with both EQ bands off, as every full-rate block runs it.
static void BM_FullRateWetShelf (benchmark::State& state)
{
    FilterLanes lanes;
    const FilterLanes::Kind chain[] = { FilterLanes::firstOrder, FilterLanes::secondOrder, FilterLanes::secondOrder };
    lanes.configure (2, 3, chain);
    FirstOrderFilter shelf;
    shelf.setSampleRate (192000.0f);
    shelf.setHighShelf (2800.0f, 0.74f);
    BiquadFilter unity;
    unity.setUnity();
    for (int lane = 0; lane < 2; ++lane)
    {
        lanes.setDesign (0, lane, shelf);
        lanes.setDesign (1, lane, unity);
        lanes.setDesign (2, lane, unity);
    }

    auto left = noise (AudioBlock::size, 3), right = noise (AudioBlock::size, 4);
    float* blocks[2] = { left.data(), right.data() };
    for (auto _ : state)
    {
        lanes.process (blocks);
        benchmark::ClobberMemory();
    }
    perFullRateSample (state, AudioBlock::size);
}

BENCHMARK (BM_FullRateWetShelf);

// The decimators of a stereo pair (anti-alias low-pass and FIR) at a
// quarter (192 kHz) or half (96 kHz) of the rate, per full-rate sample.
template <int Factor>
static void decimatePair (benchmark::State& state)
{
    constexpr int fullRateSamples = Factor * AudioBlock::size;
    Decimator pair[2];
    auto left = noise (fullRateSamples, 5), right = noise (fullRateSamples, 6);
    const float* in[2] = { left.data(), right.data() };
    alignas (16) float reduced[2][AudioBlock::size];
    float* out[2] = { reduced[0], reduced[1] };
    for (auto _ : state)
    {
        if constexpr (Factor == 4)
            Decimator::decimate4x (pair, out, in);
        else
            Decimator::decimate2x (pair, out, in);
        benchmark::ClobberMemory();
    }
    perFullRateSample (state, fullRateSamples);
}

static void BM_FullRateDecimate4x (benchmark::State& state) { decimatePair<4> (state); }
static void BM_FullRateDecimate2x (benchmark::State& state) { decimatePair<2> (state); }

BENCHMARK (BM_FullRateDecimate4x);
BENCHMARK (BM_FullRateDecimate2x);

// The decimators' anti-alias low-pass alone (both channels, 128 samples).
static void BM_FullRateAntiAlias (benchmark::State& state)
{
    BiquadFilter filters[2];
    for (auto& filter : filters)
    {
        filter.setSampleRate (176400.0f);
        filter.setLowPass (24000.0f, 1.42f);
    }
    const float* coefficients[2] = { filters[0].coefficientArray(), filters[1].coefficientArray() };
    float* states[2] = { filters[0].stateArray(), filters[1].stateArray() };
    PairStepCache cache;
    auto left = noise (quarterBlock, 7), right = noise (quarterBlock, 8);
    std::vector<float> outL (quarterBlock), outR (quarterBlock);
    const float* in[2] = { left.data(), right.data() };
    float* out[2] = { outL.data(), outR.data() };
    for (auto _ : state)
    {
        vectorKernels().biquadPair (coefficients, states, in, out, quarterBlock, &cache);
        benchmark::ClobberMemory();
    }
    perFullRateSample (state, quarterBlock);
}

BENCHMARK (BM_FullRateAntiAlias);

// The 4x interpolators of a stereo pair, per full-rate sample.
static void BM_FullRateUpsample4x (benchmark::State& state)
{
    Interpolator pair[2];
    auto left = noise (AudioBlock::size, 9), right = noise (AudioBlock::size, 10);
    alignas (16) float full[2][quarterBlock];
    for (auto _ : state)
    {
        pair[0].upsample4x (full[0], left.data());
        pair[1].upsample4x (full[1], right.data());
        benchmark::ClobberMemory();
    }
    perFullRateSample (state, quarterBlock);
}

BENCHMARK (BM_FullRateUpsample4x);
