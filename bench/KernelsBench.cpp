// The kernels beside the plain per-sample loops they stand for
// (tests/support/PlainKernels.h, the loops the kernel tests hold them to), in
// ns per 32-sample block with the kernel set the CPU picks. args: 0 the
// kernel, 1 its plain loop.
#include "tests/support/PlainKernels.h"
#include "engine/SpineKernels.h"
#include "tests/support/TestSignals.h"
#include "engine/dsp/VectorKernels.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    constexpr int block = plainkernels::blockSize;
    constexpr int lineSize = 4096, lineMask = lineSize - 1;
    enum Variant { kernel = 0, plainLoop = 1 };

    std::vector<float> noise (int count, unsigned seed) { return testsignals::noise (count, seed, 0.5f); }
}

// An allpass of 1000 samples' delay moving along its line block by block.
static void BM_Allpass (benchmark::State& state)
{
    auto line = noise (lineSize, 1);
    const auto in = noise (block, 2);
    std::vector<float> out ((size_t) block);
    const auto run = state.range (0) == kernel ? vectorKernels().allpass : plainkernels::allpass;
    int write = 0;
    for (auto _ : state)
    {
        run (line.data(), lineMask, (write - 1000) & lineMask, write, 0.6f, in.data(), out.data());
        write = (write + block) & lineMask;
        benchmark::DoNotOptimize (out.data());
    }
}
BENCHMARK (BM_Allpass)->Arg (kernel)->Arg (plainLoop);

// A modulated allpass whose cubic read glides by a fraction of a sample per sample.
static void BM_ModulatedAllpass (benchmark::State& state)
{
    auto line = noise (lineSize, 3);
    const auto in = noise (block, 4);
    std::vector<float> out ((size_t) block);
    const auto run = state.range (0) == kernel ? vectorKernels().modulatedAllpass : plainkernels::modulatedAllpass;
    int write = 0;
    std::int32_t offset = 0;
    for (auto _ : state)
    {
        offset = run (line.data(), lineMask, (write - 1000) & lineMask, write, offset & 0x3ffff, 300, -0.4f, in.data(),
                      out.data());
        write = (write + block) & lineMask;
        benchmark::DoNotOptimize (out.data());
    }
}
BENCHMARK (BM_ModulatedAllpass)->Arg (kernel)->Arg (plainLoop);

// The decimators' FIRs: a quarter and a half of the rate.
static void BM_DecimatorFirs (benchmark::State& state)
{
    const auto history = noise (63 + 128, 5), c4 = noise (32, 6), c2 = noise (12, 7);
    std::vector<float> out4 ((size_t) block), out2 ((size_t) block);
    const bool useKernel = state.range (0) == kernel;
    for (auto _ : state)
    {
        if (useKernel)
        {
            vectorKernels().decimate4xFir (out4.data(), history.data(), c4.data());
            vectorKernels().decimate2xFir (out2.data(), history.data(), c2.data(), block);
        }
        else
        {
            plainkernels::decimate4xFir (out4.data(), history.data(), c4.data());
            plainkernels::decimate2xFir (out2.data(), history.data(), c2.data(), block);
        }
        benchmark::DoNotOptimize (out4.data());
        benchmark::DoNotOptimize (out2.data());
    }
}
BENCHMARK (BM_DecimatorFirs)->Arg (kernel)->Arg (plainLoop);

// The engine's stereo mix of gains that stay, with the wet gain applied.
static void BM_SpineMix (benchmark::State& state)
{
    alignas (16) float wet[2][block], dry[2][block], out[2][block];
    const auto source = noise (4 * block, 8);
    for (int i = 0; i < block; ++i)
    {
        wet[0][i] = source[(size_t) i];
        wet[1][i] = source[(size_t) (block + i)];
        dry[0][i] = source[(size_t) (2 * block + i)];
        dry[1][i] = source[(size_t) (3 * block + i)];
    }
    const float* wets[2] = { wet[0], wet[1] };
    const float* drys[2] = { dry[0], dry[1] };
    float* outs[2] = { out[0], out[1] };
    const float pan[4] = { 0.9f, 0.1f, 0.3f, 0.7f }, dryGains[4] = { 0.5f, 0.0f, 0.25f, 0.5f };
    float peaks[2];
    const auto run = state.range (0) == kernel ? spineKernels().mix : plainkernels::spineMix;
    for (auto _ : state)
    {
        run (outs, wets, drys, pan, dryGains, 0.5f, true, peaks);
        benchmark::DoNotOptimize (peaks);
    }
}
BENCHMARK (BM_SpineMix)->Arg (kernel)->Arg (plainLoop);
