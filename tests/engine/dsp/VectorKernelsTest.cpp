// The vector kernels against plain per-sample loops (PlainKernels.h), where
// vectors are most likely to go wrong: delays shorter than a vector, reads and
// writes across the buffer's wrap, offsets whose integer part changes within
// a vector, and filter lanes beside unity sections and empty lanes. The baseline set must
// match bit for bit; the AVX2/FMA set within rounding.

#include "BiquadFilter.h"
#include "FilterLanes.h"
#include "FirstOrderFilter.h"
#include "PlainKernels.h"
#include "TestSignals.h"
#include "VectorKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    constexpr int B = 32;

    struct KernelScope
    {
        explicit KernelScope (KernelLevel level) : ok (setKernelLevel (level)) {}
        ~KernelScope() { setKernelLevel (previous); }
        const KernelLevel previous = activeKernelLevel();
        const bool ok;
    };

    // Every set this CPU runs, with the tolerance it is held to.
    struct KernelCase
    {
        KernelLevel level;
        float tolerance;
    };

    std::vector<KernelCase> availableSets()
    {
        std::vector<KernelCase> sets { { KernelLevel::baseline, 0.0f } };
        if (cpuHasAvx2Fma())
            sets.push_back ({ KernelLevel::avx2Fma, 1.0e-5f });
        return sets;
    }

    using testsignals::noise;

    void expectClose (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                      const char* what)
    {
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            if (tolerance == 0.0f)
                ASSERT_EQ (0, std::memcmp (&actual[i], &expected[i], sizeof (float)))
                    << what << " sample " << i << ": " << actual[i] << " vs " << expected[i];
            else
                ASSERT_NEAR (actual[i], expected[i], tolerance) << what << " sample " << i;
        }
    }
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
        { 100, 0, 0 },               // a constant whole delay
        { 100, 5 * 65536 + 123, 0 }, // a constant fraction
        { 40, -3 * 65536, 70000 },   // a new integer part every sample
        { 3, 0, 9000 },              // shorter than a vector
        { 10, -8 * 65536, 2048 },    // down to the two samples behind
        { 200, 40 * 65536, -65536 }, // the oldest samples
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

// The hall's sums against plain per-sample loops in the same order: gains
// held or gliding (from + n (to - from) / 32 at sample n), taps across the
// wrap, the output itself as a tap, and taps placed on lines by position.
TEST (VectorKernels, RampedAndLineTapsEqualPlainSums)
{
    constexpr int size = 128, mask = size - 1;
    const auto line = noise (size, 5), other = noise (size, 6);
    const TapRead reads[] = { { line.data(), mask, 10, 0.5f }, { other.data(), mask, 110, -0.25f },
                              { line.data(), mask, 127, 1.5f }, { other.data(), mask, 96, 0.125f } };
    const float ends[] = { 0.75f, -0.25f, 1.0f, 0.0f };

    const auto plain = [] (std::vector<float> out, const TapRead* t, const float* endGains, int count, bool overwrite)
    {
        plainkernels::rampedTaps (out.data(), t, endGains, count, overwrite);
        return out;
    };

    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        for (bool overwrite : { true, false })
            for (const float* endGains : { (const float*) nullptr, ends })
            {
                std::vector<float> out = noise (B, 7);
                const auto expected = plain (out, reads, endGains, 4, overwrite);
                vectorKernels().rampedTaps (out.data(), reads, endGains, 4, overwrite);
                expectClose (out, expected, set.tolerance, "ramped taps");
            }

        // The output as its own first tap, gliding.
        std::vector<float> out = noise (B, 8);
        const TapRead self[] = { { out.data(), B - 1, 0, 0.5f }, reads[1] };
        const auto expected = plain (out, self, ends, 2, true);
        vectorKernels().rampedTaps (out.data(), self, ends, 2, true);
        expectClose (out, expected, set.tolerance, "ramped taps in place");

        // Lines given by the start of their block last written; taps by
        // position back from it, one across the wrap.
        const TapRead lines[] = { { line.data(), mask, 40, 0.0f }, { other.data(), mask, 5, 0.0f } };
        const int lineOf[] = { 0, 1, 1, 0 };
        const int positions[] = { 0, 20, 100, 37 };
        const float gains[] = { 0.5f, -1.0f, 0.25f, 2.0f };
        TapRead placed[4];
        for (int i = 0; i < 4; ++i)
            placed[i] = { lines[lineOf[i]].buffer, mask, (lines[lineOf[i]].start - positions[i]) & mask, gains[i] };
        for (const float* endGains : { (const float*) nullptr, ends })
        {
            std::vector<float> summed = noise (B, 9);
            const auto onLines = plain (summed, placed, endGains, 4, true);
            vectorKernels().lineTaps (summed.data(), lines, lineOf, positions, gains, endGains, 4);
            expectClose (summed, onLines, set.tolerance, "line taps");
        }
    }
}

// Lanes against the filters run one by one: one, two (a stereo pair, run
// without vectors) and fourteen lanes of a three-section chain with a unity
// section in the middle.
TEST (VectorKernels, FilterLanesEqualTheirFiltersRunOneByOne)
{
    constexpr int maxLanes = 14;
    // Narrow low peaks (complex poles near the unit circle), decay shelves
    // (real poles near it) and wide low-passes (the decimators' kind): the
    // fast kernels take a different path for each, and another for three
    // lanes (two pairs).
    enum Design { narrowPeak, lowShelf, wideLowPass };
    for (const auto& set : availableSets())
        for (int lanes : { 1, 2, 3, maxLanes })
            for (Design design : { narrowPeak, lowShelf, wideLowPass })
    {
        const KernelScope scope (set.level);

        BiquadFilter biquads[maxLanes] {};
        FirstOrderFilter unity[maxLanes] {}, firsts[maxLanes] {};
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
            unity[lane].setUnity();
            firsts[lane].setSampleRate (48000.0f);
            firsts[lane].setLowPass (2000.0f + 500.0f * (float) lane);
            bank.setDesign (0, lane, biquads[lane]);
            bank.setDesign (1, lane, unity[lane]);
            bank.setDesign (2, lane, firsts[lane]);
        }
        EXPECT_TRUE (bank.unity[1]);
        EXPECT_FALSE (bank.unity[0]);

        std::vector<std::vector<float>> viaLanes ((size_t) lanes), oneByOne ((size_t) lanes);
        for (int lane = 0; lane < lanes; ++lane)
            viaLanes[(size_t) lane] = oneByOne[(size_t) lane] = noise (4 * B, 10u + (unsigned) lane);

        for (int b = 0; b < 4; ++b)
        {
            float* blocks[maxLanes];
            for (int lane = 0; lane < lanes; ++lane)
            {
                blocks[lane] = viaLanes[(size_t) lane].data() + b * B;
                float* x = oneByOne[(size_t) lane].data() + b * B;
                biquads[lane].processInPlace (x);
                unity[lane].processInPlace (x);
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

// The fused kernels against the plain ones run in turn: allpasses in series
// (alone, and behind a first-order section fed through a comb), with delays
// below and above a vector's width and reads and writes across the wrap; the
// modulated allpass fed with a mix; taps mixed with a dry block, also beside
// a pair of second-order sections.
TEST (VectorKernels, FusedKernelsEqualThePlainOnesInTurn)
{
    constexpr int size = 64, mask = size - 1;
    const auto input = noise (3 * B, 5);
    const float highPass[3] = { 0.9f, -0.9f, 0.8f };

    struct Chain
    {
        int delays[4];
        int write;
    };
    const Chain chains[] = {
        { { 9, 33, 60, 8 }, 0 },  // every delay a vector or more
        { { 9, 33, 60, 8 }, 50 }, // across the wrap
        { { 40, 3, 20, 0 }, 20 }, // one shorter than a vector, one of none
    };

    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        for (const auto& chain : chains)
        {
            std::vector<float> lines[4], reference[4];
            for (int i = 0; i < 4; ++i)
                lines[i] = reference[i] = noise (size, (unsigned) (10 + i));
            std::vector<float> out ((size_t) (3 * B)), expected = input;

            for (int b = 0; b < 3; ++b)
            {
                LineBlock blocks[4];
                for (int i = 0; i < 4; ++i)
                {
                    const int w = (chain.write + 7 * i + b * B) & mask;
                    blocks[i] = { lines[i].data(), mask, (w - chain.delays[i]) & mask, w, 0.3f + 0.1f * (float) i };
                }
                const float* in = input.data() + b * B;
                float* o = out.data() + b * B;
                vectorKernels().allpassChain (blocks, 4, in, o);

                float* e = expected.data() + b * B;
                for (int i = 0; i < 4; ++i)
                    vectorKernels().allpass (reference[i].data(), mask, blocks[i].read, blocks[i].write,
                                             blocks[i].gain, e, e);
            }
            expectClose (out, expected, set.tolerance, "chain");
            for (int i = 0; i < 4; ++i)
                expectClose (lines[i], reference[i], set.tolerance, "chain line");
        }

        // The modulated allpass fed with a + b x gain, across an integer
        // part's change and, whole, at one integer part.
        for (std::int32_t step : { 0, 3000 })
        {
            constexpr int lineSize = 256, lineMask = lineSize - 1;
            const auto a = noise (B, 20), b = noise (B, 21);
            std::vector<float> mixed ((size_t) B);
            for (int k = 0; k < B; ++k)
                mixed[(size_t) k] = a[(size_t) k] + b[(size_t) k] * 0.7f;
            std::vector<float> line = noise (lineSize, 22), referenceLine = line;
            std::vector<float> out ((size_t) B), expected ((size_t) B);
            const auto end = vectorKernels().modulatedAllpassMix (line.data(), lineMask, 100, 200, 5 * 65536 + 77, step,
                                                                   0.6f, a.data(), b.data(), 0.7f, out.data());
            const auto expectedEnd = vectorKernels().modulatedAllpass (referenceLine.data(), lineMask, 100, 200,
                                                                       5 * 65536 + 77, step, 0.6f, mixed.data(),
                                                                       expected.data());
            EXPECT_EQ (end, expectedEnd);
            expectClose (out, expected, set.tolerance, "modulated allpass of a mix");
            expectClose (line, referenceLine, set.tolerance, "modulated line of a mix");
        }

        // Taps with the wet and dry gains, one tap across the wrap; one
        // channel and two.
        const auto line = noise (128, 23), dry = noise (B, 24), dryRight = noise (B, 25);
        const TapRead reads[] = { { line.data(), 127, 10, 0.5f }, { line.data(), 127, 110, -0.25f },
                                  { line.data(), 127, 64, 1.5f }, { line.data(), 127, 100, -0.75f },
                                  { line.data(), 127, 3, 0.25f }, { line.data(), 127, 120, 2.0f } };
        const float* const dryIns[2] = { dry.data(), dryRight.data() };
        for (int channels : { 1, 2 })
        {
            std::vector<float> mixed[2] = { std::vector<float> ((size_t) B), std::vector<float> ((size_t) B) };
            float* const outs[2] = { mixed[0].data(), mixed[1].data() };
            vectorKernels().tapsWetDry (outs, reads, 3, channels, 0.3f, dryIns, 0.8f);
            for (int ch = 0; ch < channels; ++ch)
            {
                std::vector<float> expected ((size_t) B);
                vectorKernels().taps (expected.data(), reads + 3 * ch, 3, true);
                for (int k = 0; k < B; ++k)
                    expected[(size_t) k] = expected[(size_t) k] * 0.3f + dryIns[ch][k] * 0.8f;
                expectClose (mixed[ch], expected, set.tolerance, "taps, wet and dry");
            }
        }

        // Two shelves side by side, then the same taps: as two biquads and tapsWetDry.
        const float shelf[2][5] = { { 0.9f, -1.7f, 0.81f, 1.75f, -0.77f }, { 1.1f, -1.5f, 0.5f, 1.6f, -0.65f } };
        float shelfState[2][4] = { { 0.1f, 0.2f, -0.1f, 0.3f }, { -0.2f, 0.1f, 0.2f, -0.3f } };
        float referenceShelf[2][4];
        std::memcpy (referenceShelf, shelfState, sizeof shelfState);
        std::vector<float> halves[2] = { noise (B, 26), noise (B, 27) }, referenceHalves[2] = { halves[0], halves[1] };
        std::vector<float> outsFused[2] = { std::vector<float> ((size_t) B), std::vector<float> ((size_t) B) };
        std::vector<float> outsPlain[2] = { outsFused[0], outsFused[1] };
        float* const fusedBlocks[2] = { halves[0].data(), halves[1].data() };
        float* const fusedOuts[2] = { outsFused[0].data(), outsFused[1].data() };
        float* const plainOuts[2] = { outsPlain[0].data(), outsPlain[1].data() };
        const float* const shelves[2] = { shelf[0], shelf[1] };
        float* const shelfStates[2] = { shelfState[0], shelfState[1] };
        vectorKernels().shelvesAndTaps (shelves, shelfStates, fusedBlocks, fusedOuts, reads, 3, 2, 0.3f, dryIns, 0.8f);
        for (int lane = 0; lane < 2; ++lane)
            vectorKernels().biquad (shelf[lane], referenceShelf[lane], referenceHalves[lane].data(),
                                    referenceHalves[lane].data());
        vectorKernels().tapsWetDry (plainOuts, reads, 3, 2, 0.3f, dryIns, 0.8f);
        for (int lane = 0; lane < 2; ++lane)
        {
            expectClose (halves[lane], referenceHalves[lane], set.tolerance, "shelf");
            expectClose (outsFused[lane], outsPlain[lane], 0.0f, "taps beside the shelves");
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR (shelfState[lane][i], referenceShelf[lane][i], set.tolerance);
        }

        // The chain fed with a mono sum through a comb: stereo and mono
        // inputs, combs of no delay, one shorter than a vector and one
        // longer, across the wrap.
        for (int combDelay : { 0, 3, 40 })
            for (bool stereo : { true, false })
            {
                std::vector<float> lines[5], reference[5];
                for (int i = 0; i < 5; ++i)
                    lines[i] = reference[i] = noise (size, (unsigned) (30 + i));
                const auto left = noise (B, 31), right = noise (B, 32);
                std::vector<float> out ((size_t) B), expected ((size_t) B);
                float state[2] = { 0.1f, -0.2f }, referenceState[2] = { 0.1f, -0.2f };
                const float gain = stereo ? 0.5f * 0.7f : 0.7f;

                LineBlock blocks[5];
                for (int i = 0; i < 5; ++i)
                {
                    const int w = (50 + 5 * i) & mask;
                    const int delay = i == 0 ? combDelay : 9 + 11 * i;
                    blocks[i] = { lines[i].data(), mask, (w - delay) & mask, w, 0.3f + 0.1f * (float) i };
                }
                vectorKernels().monoCombFirstOrderAllpassChain (left.data(), stereo ? right.data() : nullptr, gain,
                                                                blocks[0], highPass, state, blocks + 1, 4, out.data());

                for (int k = 0; k < B; ++k)
                    expected[(size_t) k] = stereo ? (left[(size_t) k] + right[(size_t) k]) * gain : left[(size_t) k] * gain;
                vectorKernels().comb (reference[0].data(), mask, blocks[0].read, blocks[0].write, blocks[0].gain,
                                      expected.data(), expected.data());
                vectorKernels().firstOrder (highPass, referenceState, expected.data());
                for (int i = 1; i < 5; ++i)
                    vectorKernels().allpass (reference[i].data(), mask, blocks[i].read, blocks[i].write, blocks[i].gain,
                                             expected.data(), expected.data());
                expectClose (out, expected, set.tolerance, "mono sum, comb and chain");
                EXPECT_NEAR (state[0], referenceState[0], set.tolerance);
                EXPECT_NEAR (state[1], referenceState[1], set.tolerance);
                for (int i = 0; i < 5; ++i)
                    expectClose (lines[i], reference[i], set.tolerance, "comb and chain lines");
            }
    }
}

// The engine's input pass and steady mix against plain loops. The gate's
// sums must come out alike in both sets, so that the gate decides alike.
TEST (VectorKernels, SpineInputAndMixMatchTheirPlainLoops)
{
    alignas (16) float noiseFloor[B], out[2][B], wet[2][B], dry[2][B], mixed[2][B];
    const auto host = noise (2 * B + 1, 40), floorNoise = noise (B, 41), wetNoise = noise (2 * B, 42);
    for (int i = 0; i < B; ++i)
    {
        noiseFloor[i] = 1.0e-10f * floorNoise[(size_t) i];
        wet[0][i] = wetNoise[(size_t) i];
        wet[1][i] = wetNoise[(size_t) (B + i)];
    }
    // The host's samples at an odd address; the right one beyond the limit.
    std::vector<float> hostBuffer (host);
    hostBuffer[1 + B + 7] = 5000.0f;
    const float* hostPair[2] = { hostBuffer.data() + 1, hostBuffer.data() + 1 + B };
    const float gain = 0.7f, limit = 1000.0f;

    alignas (16) float plainOut[2][B];
    float* plainOuts[2] = { plainOut[0], plainOut[1] };
    float plainPeaks[2], plainSums[2];
    plainkernels::spineInput (plainOuts, hostPair, noiseFloor, gain, plainPeaks, plainSums);

    const float pan[4] = { 0.9f, 0.1f, 0.3f, 0.7f }, dryGains[4] = { 0.5f, 0.0f, 0.25f, 0.5f };
    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        float* outs[2] = { out[0], out[1] };
        float peaks[2], sums[2];
        EXPECT_EQ (2, vectorKernels().spineInput (outs, hostPair, noiseFloor, gain, limit, peaks, sums));
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (plainPeaks[ch], peaks[ch]);
            EXPECT_EQ (plainSums[ch], sums[ch]);
            for (int i = 0; i < B; ++i)
                ASSERT_EQ (plainOut[ch][i], out[ch][i]);
            std::copy (out[ch], out[ch] + B, dry[ch]);
        }

        for (bool scaleWet : { false, true })
        {
            float* mixes[2] = { mixed[0], mixed[1] };
            const float* wets[2] = { wet[0], wet[1] };
            const float* drys[2] = { dry[0], dry[1] };
            float outputPeaks[2];
            const float wetGain = 0.5f;
            vectorKernels().spineMix (mixes, wets, drys, pan, dryGains, wetGain, scaleWet, outputPeaks);
            alignas (16) float plainMixed[2][B];
            float* plainMixes[2] = { plainMixed[0], plainMixed[1] };
            float unusedPeaks[2];
            plainkernels::spineMix (plainMixes, wets, drys, pan, dryGains, wetGain, scaleWet, unusedPeaks);
            for (int ch = 0; ch < 2; ++ch)
            {
                const std::vector<float> plain (plainMixed[ch], plainMixed[ch] + B), actual (mixed[ch], mixed[ch] + B);
                expectClose (actual, plain, set.tolerance, "mix");
                // Each output's own peak, whichever set computed it.
                float peak = 0.0f;
                for (float x : actual)
                    peak = std::max (peak, std::fabs (x));
                EXPECT_EQ (peak, outputPeaks[ch]);
            }
        }
    }
}

// The wet shelf and the mix in one pass (the fast set's steady block) against
// the lanes and the mix in turn: outputs, peaks and every section's state,
// over blocks that carry the state on, with the EQ bands unity and not.
TEST (VectorKernels, WetLanesAndMixInOnePassEqualTheTwoInTurn)
{
    const float pan[4] = { 1.0f, 0.0f, 0.2f, 0.8f }, dryGains[4] = { 0.5f, 0.1f, 0.0f, 0.5f };
    constexpr float wetGain = 0.6f;
    constexpr int blocks = 4;
    const auto wetNoise = noise (2 * blocks * B, 50), dryNoise = noise (2 * blocks * B, 51);

    for (const auto& set : availableSets())
        for (bool bandOn : { false, true })
    {
        FirstOrderFilter shelf;
        shelf.setSampleRate (48000.0f);
        shelf.setHighShelf (2800.0f, 0.74f);
        BiquadFilter band;
        band.setSampleRate (48000.0f);
        if (bandOn)
            band.setPeak (6.0f, 1000.0f, 1.0f);
        else
            band.setUnity();

        FilterLanes inOnePass, inTurn;
        const FilterLanes::Kind chain[] = { FilterLanes::firstOrder, FilterLanes::secondOrder, FilterLanes::secondOrder };
        for (auto* lanes : { &inOnePass, &inTurn })
        {
            lanes->configure (2, 3, chain);
            BiquadFilter unity;
            unity.setUnity();
            for (int lane = 0; lane < 2; ++lane)
            {
                lanes->setDesign (0, lane, shelf);
                lanes->setDesign (1, lane, band);
                lanes->setDesign (2, lane, unity);
            }
        }

        alignas (16) float wetA[2][B], wetB[2][B], dry[2][B], outA[2][B], outB[2][B];
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < B; ++i)
                {
                    wetA[ch][i] = wetB[ch][i] = wetNoise[(size_t) ((2 * b + ch) * B + i)];
                    dry[ch][i] = dryNoise[(size_t) ((2 * b + ch) * B + i)];
                }
            float* wetsA[2] = { wetA[0], wetA[1] };
            float* wetsB[2] = { wetB[0], wetB[1] };
            const float* drys[2] = { dry[0], dry[1] };
            float* outsA[2] = { outA[0], outA[1] };
            float* outsB[2] = { outB[0], outB[1] };
            float peaksA[2], peaksB[2];
            {
                const KernelScope scope (set.level);
                vectorKernels().spineLanesAndMix (inOnePass, outsA, wetsA, drys, pan, dryGains, wetGain, peaksA);
            }
            {
                const KernelScope scope (KernelLevel::baseline);
                inTurn.process (wetsB);
                const float* wets[2] = { wetB[0], wetB[1] };
                vectorKernels().spineMix (outsB, wets, drys, pan, dryGains, wetGain, true, peaksB);
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                expectClose (std::vector<float> (outA[ch], outA[ch] + B), std::vector<float> (outB[ch], outB[ch] + B),
                             set.tolerance, "output");
                EXPECT_NEAR (peaksA[ch], peaksB[ch], set.tolerance);
            }
            for (int section = 0; section < 3; ++section)
                for (int value = 0; value < 4; ++value)
                    for (int lane = 0; lane < 2; ++lane)
                        EXPECT_NEAR (inOnePass.state[section][value][lane], inTurn.state[section][value][lane], set.tolerance)
                            << "section " << section << " value " << value;
        }
    }
}
