// The vector kernels against plain per-sample loops (PlainKernels.h), where
// vectors are most likely to go wrong: delays shorter than a vector, reads and
// writes across the buffer's wrap, offsets whose integer part changes within
// a vector, and filter lanes beside unity sections and empty lanes. The baseline set must
// match bit for bit; the AVX2/FMA set within rounding. The fused passes kept
// beside their callers: tests/engine/FusedKernelsTest.cpp.

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/FilterLanes.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "tests/support/KernelSets.h"
#include "tests/support/PlainKernels.h"
#include "tests/support/TestSignals.h"
#include "engine/dsp/VectorKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kernelsets;

namespace
{
    constexpr int B = 32;
    using testsignals::noise;
}

TEST (VectorKernels, TheEnvironmentOrTheCpuPicksTheSet)
{
    const char* forced = std::getenv ("SOLAVIN2_KERNELS");
    const bool baseline = (forced != nullptr && std::strcmp (forced, "baseline") == 0) || ! cpuHasAvx2Fma();
    EXPECT_EQ (activeKernelLevel(), baseline ? KernelLevel::baseline : KernelLevel::avx2Fma);

    // A set the CPU cannot run is refused and changes nothing.
    if (! cpuHasAvx2Fma())
    {
        EXPECT_FALSE (setKernelLevel (KernelLevel::avx2Fma));
        EXPECT_EQ (activeKernelLevel(), KernelLevel::baseline);
    }
}

// Allpass and comb over three blocks against the per-sample loop, for delays
// around a vector's width and a block's length, at write positions just
// before and across the wrap of a 64-sample buffer.
TEST (VectorKernels, AllpassAndCombMatchThePerSampleLoopAtEveryDelayAndWrap)
{
    constexpr int size = 64, mask = size - 1;
    const auto input = noise (3 * B, 1);

    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        for (bool allpass : { true, false })
            for (int delay : { 0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 56, 60, 62, 63 })
                for (int write : { 0, 20, 31, 40, 50, 63 })
                {
                    const auto start = noise (size, (unsigned) (delay * 100 + write));
                    std::vector<float> buffer = start, reference = start;
                    std::vector<float> out ((size_t) (3 * B)), expected ((size_t) (3 * B));
                    constexpr float g = 0.6f;

                    for (int b = 0; b < 3; ++b)
                    {
                        const int w = (write + b * B) & mask;
                        const int r = (w - delay) & mask;
                        const float* in = input.data() + b * B;
                        if (allpass)
                            vectorKernels().allpass (buffer.data(), mask, r, w, g, in, out.data() + b * B);
                        else
                            vectorKernels().comb (buffer.data(), mask, r, w, g, in, out.data() + b * B);

                        if (allpass)
                            plainkernels::allpass (reference.data(), mask, r, w, g, in, expected.data() + b * B);
                        else
                            plainkernels::comb (reference.data(), mask, r, w, g, in, expected.data() + b * B);
                    }
                    expectClose (out, expected, set.tolerance, allpass ? "allpass" : "comb");
                    expectClose (buffer, reference, set.tolerance, "line");
                }
    }
}

// The modulated allpass and tap with offsets that cross integer parts
// within a vector, reach the shortest delay, and read across the wrap.
TEST (VectorKernels, ModulatedReadsMatchThePerSampleLoop)
{
    constexpr int size = 256, mask = size - 1;
    const auto input = noise (B, 2);

    struct Sweep
    {
        int delay;
        std::int32_t offset;
        std::int32_t step;
    };
    const Sweep sweeps[] = {
        { 100, 0, 0 },                    // a constant whole delay
        { 100, 5 * 65536 + 123, 0 },      // a constant fraction
        { 40, -3 * 65536, 70000 },        // a new integer part every sample
        { 3, 0, 9000 },                   // shorter than a vector
        { 10, -8 * 65536, 2048 },         // down to the two samples behind
        { 120, 7 * 65536 + 1000, -3000 }, // an integer part one less within a vector
        { 200, 40 * 65536, -65536 },      // the oldest samples
    };

    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        for (const auto& sweep : sweeps)
            for (int write : { 0, 5, 100, 230, 250 })
            {
                const auto start = noise (size, (unsigned) (sweep.delay + write));
                std::vector<float> buffer = start, reference = start;
                std::vector<float> out ((size_t) B), expected ((size_t) B);
                const int r = (write - sweep.delay) & mask;
                constexpr float g = -0.4f;

                const auto end = vectorKernels().modulatedAllpass (buffer.data(), mask, r, write, sweep.offset,
                                                                   sweep.step, g, input.data(), out.data());
                const auto expectedEnd = plainkernels::modulatedAllpass (reference.data(), mask, r, write, sweep.offset,
                                                                         sweep.step, g, input.data(), expected.data());
                EXPECT_EQ (end, expectedEnd);
                expectClose (out, expected, set.tolerance, "modulated allpass");
                expectClose (buffer, reference, set.tolerance, "modulated line");

                // The tap reads the block just written.
                std::vector<float> tap (input.begin(), input.end()), tapExpected = tap;
                vectorKernels().modulatedTap (tap.data(), buffer.data(), mask, write, sweep.offset, sweep.step, 0.7f);
                plainkernels::modulatedTap (tapExpected.data(), buffer.data(), mask, write, sweep.offset, sweep.step, 0.7f);
                expectClose (tap, tapExpected, set.tolerance, "modulated tap");
            }
    }
}

// Taps summed in registers equal single taps added in turn, across the wrap.
TEST (VectorKernels, MultiTapReadsEqualSingleTapsInTurn)
{
    constexpr int size = 128, mask = size - 1;
    const auto line = noise (size, 3);
    const TapRead reads[] = { { line.data(), mask, 10, 0.5f }, { line.data(), mask, 100, -0.25f },
                              { line.data(), mask, 127, 1.5f }, { line.data(), mask, 96, 0.125f } };

    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        for (bool overwrite : { true, false })
        {
            std::vector<float> summed = noise (B, 4), single = summed;
            vectorKernels().taps (summed.data(), reads, 4, overwrite);
            for (int i = 0; i < 4; ++i)
                vectorKernels().tap (single.data(), line.data(), mask, reads[i].start, reads[i].gain, overwrite && i == 0);
            expectClose (summed, single, set.tolerance, "taps");
        }
    }
}

// Lanes against the filters run one by one: one, two (a stereo pair, run
// without vectors), three, seven (a part of an eight-lane vector), fourteen
// and sixteen lanes of a three-section chain, its middle section a
// first-order filter of its own, or unity for two blocks and then a filter
// (which goes on from the state its unity blocks left).
TEST (VectorKernels, FilterLanesEqualTheirFiltersRunOneByOne)
{
    constexpr int maxLanes = FilterLanes::maxLanes;
    // Narrow low peaks (complex poles near the unit circle), decay shelves
    // (real poles near it) and wide low-passes (the decimators' kind): the
    // fast kernels take a different path for each, and another for three
    // lanes (two pairs).
    enum Design { narrowPeak, lowShelf, wideLowPass };
    for (const auto& set : availableSets())
        for (int lanes : { 1, 2, 3, 7, 14, maxLanes })
            for (Design design : { narrowPeak, lowShelf, wideLowPass })
                for (bool middleUnity : { true, false })
    {
        const KernelScope scope (set.level);

        BiquadFilter biquads[maxLanes] {};
        FirstOrderFilter middles[maxLanes] {}, firsts[maxLanes] {};
        FilterLanes bank;
        const FilterLanes::Kind chain[] = { FilterLanes::secondOrder, FilterLanes::firstOrder, FilterLanes::firstOrder };
        bank.configure (lanes, 3, chain);
        for (int lane = 0; lane < lanes; ++lane)
        {
            biquads[lane].setSampleRate (48000.0f);
            if (design == narrowPeak)
                biquads[lane].setPeak (3.0f + (float) lane, 300.0f * (float) (lane + 1), 0.7f);
            else if (design == lowShelf)
                biquads[lane].setTwoFrequencyShelf (100.0f + 10.0f * (float) lane, 1.0f, 1000.0f, 0.5f);
            else
                biquads[lane].setLowPass (9000.0f + 1000.0f * (float) lane, 1.2f);
            middles[lane].setSampleRate (48000.0f);
            if (middleUnity)
                middles[lane].setUnity();
            else
                middles[lane].setSimpleHighPass (30.0f + 5.0f * (float) lane);
            firsts[lane].setSampleRate (48000.0f);
            firsts[lane].setLowPass (2000.0f + 500.0f * (float) lane);
            bank.setDesign (0, lane, biquads[lane]);
            bank.setDesign (1, lane, middles[lane]);
            bank.setDesign (2, lane, firsts[lane]);
        }
        EXPECT_EQ (bank.unity[1], middleUnity);
        EXPECT_FALSE (bank.unity[0]);

        std::vector<std::vector<float>> viaLanes ((size_t) lanes), oneByOne ((size_t) lanes);
        for (int lane = 0; lane < lanes; ++lane)
            viaLanes[(size_t) lane] = oneByOne[(size_t) lane] = noise (4 * B, 10u + (unsigned) lane);

        for (int b = 0; b < 4; ++b)
        {
            if (middleUnity && b == 2)
                for (int lane = 0; lane < lanes; ++lane)
                {
                    middles[lane].setSimpleHighPass (30.0f + 5.0f * (float) lane);
                    bank.setDesign (1, lane, middles[lane]);
                }
            float* blocks[maxLanes];
            for (int lane = 0; lane < lanes; ++lane)
            {
                blocks[lane] = viaLanes[(size_t) lane].data() + b * B;
                float* x = oneByOne[(size_t) lane].data() + b * B;
                biquads[lane].processInPlace (x);
                middles[lane].processInPlace (x);
                firsts[lane].processInPlace (x);
            }
            bank.process (blocks);
        }
        for (int lane = 0; lane < lanes; ++lane)
            expectClose (viaLanes[(size_t) lane], oneByOne[(size_t) lane], set.tolerance, "lane");
    }
}

// The decimators' FIRs read every second or fourth sample from split
// phases; each output is its plain sum in its order.
TEST (VectorKernels, DecimatorFirsEqualTheirPlainSums)
{
    std::vector<float> c4 (32), c2 (12);
    for (int h = 0; h < 32; ++h)
        c4[(size_t) h] = 0.01f * (float) (h + 1) * (h % 3 == 0 ? -1.0f : 1.0f);
    for (int h = 0; h < 12; ++h)
        c2[(size_t) h] = 0.03f * (float) (h + 1) * (h % 2 == 0 ? -1.0f : 1.0f);
    const auto history = noise (63 + 128, 77u);

    std::vector<float> expected4 (32);
    plainkernels::decimate4xFir (expected4.data(), history.data(), c4.data());

    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        std::vector<float> out4 (32);
        vectorKernels().decimate4xFir (out4.data(), history.data(), c4.data());
        expectClose (out4, expected4, set.tolerance, "4x");

        for (int count : { 4, 12, 16, 32 })
        {
            std::vector<float> out2 ((size_t) count), expected2 ((size_t) count);
            plainkernels::decimate2xFir (expected2.data(), history.data(), c2.data(), count);
            vectorKernels().decimate2xFir (out2.data(), history.data(), c2.data(), count);
            expectClose (out2, expected2, set.tolerance, "2x");
        }
    }
}
