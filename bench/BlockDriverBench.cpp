// How many times faster than real time the engine runs ("x_realtime": audio
// seconds processed per CPU second), stereo in and out.
#include "AlgorithmSlots.h"
#include "BiquadFilter.h"
#include "ReverbEngine.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <random>
#include <vector>

namespace
{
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

        void process (ReverbEngine& engine, int count)
        {
            const float* ins[2] = { inL.data(), inR.data() };
            float* outs[2] = { outL.data(), outR.data() };
            engine.process (outs, ins, count);
        }

        int n;
        std::vector<float> inL, inR, outL, outR;
    };

    // What a host would set: dry and wet at -6 dB, each panned left and right.
    void setTypicalMix (ReverbEngine& engine)
    {
        engine.setParameterUserValue (Master, MasterParam::dryLevel, -6.0f, 0);
        engine.setParameterUserValue (Master, MasterParam::wetLevel, -6.0f, 0);
        engine.setParameterUserValue (Master, MasterParam::dryLeftPan, 0.0f, 0);
        engine.setParameterUserValue (Master, MasterParam::dryRightPan, 1.0f, 0);
        engine.setParameterUserValue (Master, MasterParam::wetLeftPan, 0.0f, 0);
        engine.setParameterUserValue (Master, MasterParam::wetRightPan, 1.0f, 0);
    }

    // Host blocks of blockSize samples; reports audio seconds per CPU second.
    void run (benchmark::State& state, ReverbEngine& engine, StereoBuffers& buffers, int blockSize, float sampleRate)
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
    void settle (ReverbEngine& engine, StereoBuffers& buffers)
    {
        for (int i = 0; i < 1000; ++i)
            buffers.process (engine, 32);
    }
}

// args: sample rate, host block size, FIFO mode forced (for block sizes that are multiples of 32)
static void BM_BlockDriver (benchmark::State& state)
{
    const float rate = (float) state.range (0);
    const int block = (int) state.range (1);

    ReverbEngine engine;
    engine.prepare (rate, 2, 2);
    setTypicalMix (engine);
    StereoBuffers buffers (block);
    settle (engine, buffers);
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
static void BM_WetPathFilters (benchmark::State& state)
{
    const float rate = (float) state.range (0);
    ReverbEngine engine;
    engine.prepare (rate, 2, 2);
    setTypicalMix (engine);
    engine.setParameterUserValue (Eq, EqParam::on, 1.0f, 0);
    engine.setParameterUserValue (Eq, EqParam::band1Gain, 6.0f, 0);
    engine.setParameterUserValue (Eq, EqParam::band2Gain, -6.0f, 0);
    engine.setParameterUserValue (Gate, GateParam::on, 1.0f, 0);
    StereoBuffers buffers (512);
    settle (engine, buffers);

    run (state, engine, buffers, 512, rate);
}

BENCHMARK (BM_WetPathFilters)->ArgNames ({ "rate" })->Arg (44100)->Arg (48000);

// args: reverb type, sample rate; 512-sample host blocks.
static void BM_Algorithm (benchmark::State& state)
{
    const int type = (int) state.range (0);
    const float rate = (float) state.range (1);

    ReverbEngine engine;
    engine.prepare (rate, 2, 2);
    setTypicalMix (engine);
    engine.selectReverbType (type);
    StereoBuffers buffers (512);
    settle (engine, buffers);

    state.SetLabel (std::string (typeNames[type]) + (engine.getAlgorithm (type) == nullptr ? " (empty slot: spine only)" : ""));
    run (state, engine, buffers, 512, rate);
}

BENCHMARK (BM_Algorithm)
    ->ArgNames ({ "type", "rate" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5, 6 }, { 44100, 48000, 96000 } });

// The hall at 192 kHz: with the reverb at a quarter of the rate, a second of
// audio should cost little more than at 48 kHz.
BENCHMARK (BM_Algorithm)->ArgNames ({ "type", "rate" })->Args ({ 0, 192000 });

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
