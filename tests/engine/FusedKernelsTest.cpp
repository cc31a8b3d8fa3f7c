// The fused passes kept beside their callers (the hall's, the plate's, the
// spaces', the source's, the spine's and the tap patterns') against the plain
// loops (PlainKernels.h) and the building blocks run in turn, in every set
// this CPU runs: the baseline bit for bit, the AVX2/FMA set within rounding. Each set is switched with setKernelLevel,
// as for the vector kernels.

#include "engine/dsp/AlgorithmControls.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/FilterLanes.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/HallKernels.h"
#include "tests/support/KernelSets.h"
#include "tests/support/PlainKernels.h"
#include "engine/PlateKernels.h"
#include "engine/SourceKernels.h"
#include "engine/SpacesKernels.h"
#include "engine/SpineKernels.h"
#include "engine/TapPatternKernels.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace kernelsets;

namespace
{
    constexpr int B = 32;
    using testsignals::noise;
}

// The hall's sums against plain per-sample loops in the same order: gains
// held or gliding (from + n (to - from) / 32 at sample n), taps across the
// wrap, the output itself as a tap, and taps placed on lines by position.
TEST (HallKernels, RampedAndLineTapsEqualPlainSums)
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
                hallKernels().rampedTaps (out.data(), reads, endGains, 4, overwrite);
                expectClose (out, expected, set.tolerance, "ramped taps");
            }

        // The output as its own first tap, gliding.
        std::vector<float> out = noise (B, 8);
        const TapRead self[] = { { out.data(), B - 1, 0, 0.5f }, reads[1] };
        const auto expected = plain (out, self, ends, 2, true);
        hallKernels().rampedTaps (out.data(), self, ends, 2, true);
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
            hallKernels().lineTaps (summed.data(), lines, lineOf, positions, gains, endGains, 4);
            expectClose (summed, onLines, set.tolerance, "line taps");
        }
    }
}

// An allpass fed with a sum of taps against the plain sum and allpass in
// turn: the line's delay above and below a vector's width, its read and
// write across the wrap, a tap across the wrap, the output as the first tap.
TEST (HallKernels, TapsThroughAnAllpassEqualTheSumThenTheAllpass)
{
    constexpr int size = 64, mask = size - 1;
    const auto source = noise (size, 21);
    struct Case
    {
        int delay, write;
    };
    const Case cases[] = { { 40, 8 }, { 40, 50 }, { 3, 20 }, { 0, 16 } };

    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        for (const auto& c : cases)
            for (int count = 1; count <= HallKernels::maxAllpassTaps; ++count)
            {
                std::vector<float> line = noise (size, 22), reference = line;
                std::vector<float> out = noise (B, 23), expected = out;
                const TapRead reads[] = { { out.data(), B - 1, 0, 0.118f }, { source.data(), mask, 50, 0.5f },
                                          { source.data(), mask, 3, -1.0f }, { source.data(), mask, 17, 2.0f } };
                const TapRead expectedReads[] = { { expected.data(), B - 1, 0, 0.118f }, reads[1], reads[2], reads[3] };
                const LineBlock block { line.data(), mask, (c.write - c.delay) & mask, c.write, 0.56f };

                plainkernels::rampedTaps (expected.data(), expectedReads, nullptr, count, true);
                plainkernels::allpass (reference.data(), mask, block.read, block.write, block.gain, expected.data(),
                                       expected.data());
                hallKernels().tapsAllpass (out.data(), reads, count, block);
                expectClose (out, expected, set.tolerance, "taps through an allpass");
                expectClose (line, reference, set.tolerance, "the allpass's line");
            }
    }
}

// The fused kernels against the plain ones run in turn: allpasses in series
// (alone, and behind a first-order section fed through a comb or with a
// block), with delays
// below and above a vector's width and reads and writes across the wrap; the
// modulated allpass fed with a mix; taps mixed with a dry block, also beside
// a pair of second-order sections.
TEST (PlateKernels, FusedPassesEqualTheBuildingBlocksInTurn)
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
            const auto end = plateKernels().modulatedAllpassMix (line.data(), lineMask, 100, 200, 5 * 65536 + 77, step,
                                                                   0.6f, a.data(), b.data(), 0.7f, out.data());
            const auto expectedEnd = vectorKernels().modulatedAllpass (referenceLine.data(), lineMask, 100, 200,
                                                                       5 * 65536 + 77, step, 0.6f, mixed.data(),
                                                                       expected.data());
            EXPECT_EQ (end, expectedEnd);
            expectClose (out, expected, set.tolerance, "modulated allpass of a mix");
            expectClose (line, referenceLine, set.tolerance, "modulated line of a mix");
        }

        // The plate's output taps with the wet and dry gains, on six lines,
        // one tap across the wrap; one channel and two. As the plain taps,
        // each with its gain: -1 or 1, times the weight where weighted.
        constexpr int tapLineSize = 128, tapLineMask = tapLineSize - 1, perChannel = PlateKernels::tapsPerChannel;
        std::vector<float> tapLines[PlateKernels::tankLines];
        TapRead lines[PlateKernels::tankLines];
        const int newest[PlateKernels::tankLines] = { 10, 50, 90, 120, 0, 64 };
        for (int i = 0; i < PlateKernels::tankLines; ++i)
        {
            tapLines[i] = noise (tapLineSize, (unsigned) (40 + i));
            lines[i] = { tapLines[i].data(), tapLineMask, newest[i], 1.0f };
        }
        const int delays[2 * perChannel] = { 20, 3, 64, 100, 0, 77, 41, 5, 90, 33, 17, 120, 58, 2 };
        constexpr float weight = 0.7f;
        const auto dry = noise (B, 24), dryRight = noise (B, 25);
        const float* const dryIns[2] = { dry.data(), dryRight.data() };
        const auto plainTaps = [&] (int ch, float* out) {
            TapRead reads[perChannel];
            for (int i = 0; i < perChannel; ++i)
            {
                const auto& tap = PlateKernels::taps[ch][i];
                const TapRead& line = lines[tap.line];
                reads[i] = { line.buffer, line.mask, (line.start - delays[ch * perChannel + i]) & line.mask,
                             (tap.subtracted ? -1.0f : 1.0f) * (tap.weighted ? weight : 1.0f) };
            }
            vectorKernels().taps (out, reads, perChannel, true);
            for (int k = 0; k < B; ++k)
                out[k] = out[k] * 0.3f + dryIns[ch][k] * 0.8f;
        };
        for (int channels : { 1, 2 })
        {
            std::vector<float> mixed[2] = { std::vector<float> ((size_t) B), std::vector<float> ((size_t) B) };
            float* const outs[2] = { mixed[0].data(), mixed[1].data() };
            plateKernels().outputTaps (outs, lines, delays, weight, channels, 0.3f, dryIns, 0.8f);
            for (int ch = 0; ch < channels; ++ch)
            {
                std::vector<float> expected ((size_t) B);
                plainTaps (ch, expected.data());
                expectClose (mixed[ch], expected, set.tolerance, "taps, wet and dry");
            }
        }

        // Two shelves side by side, then the same taps: as two biquads and
        // outputTaps. Complex poles, and real ones near the unit circle (a
        // decay shelf's, which the fast set runs in steps), over blocks that
        // carry the state and the pair's form from one to the next.
        const float complexPoles[2][5] = { { 0.9f, -1.7f, 0.81f, 1.75f, -0.77f },
                                           { 1.1f, -1.5f, 0.5f, 1.6f, -0.65f } };
        const float realPoles[2][5] = { { 0.5f, -0.8f, 0.315f, 1.47f, -0.485f },
                                        { 0.5f, -0.8f, 0.315f, 1.47f, -0.485f } };
        for (const auto* shelf : { complexPoles, realPoles })
        {
            float shelfState[2][4] = { { 0.1f, 0.2f, -0.1f, 0.3f }, { -0.2f, 0.1f, 0.2f, -0.3f } };
            float referenceShelf[2][4];
            std::memcpy (referenceShelf, shelfState, sizeof shelfState);
            PairStepCache steps;
            for (unsigned block = 0; block < 3; ++block)
            {
                std::vector<float> halves[2] = { noise (B, 26 + 2 * block), noise (B, 27 + 2 * block) };
                std::vector<float> referenceHalves[2] = { halves[0], halves[1] };
                std::vector<float> outsFused[2] = { std::vector<float> ((size_t) B), std::vector<float> ((size_t) B) };
                std::vector<float> outsPlain[2] = { outsFused[0], outsFused[1] };
                float* const fusedBlocks[2] = { halves[0].data(), halves[1].data() };
                float* const fusedOuts[2] = { outsFused[0].data(), outsFused[1].data() };
                float* const plainOuts[2] = { outsPlain[0].data(), outsPlain[1].data() };
                const float* const shelves[2] = { shelf[0], shelf[1] };
                float* const shelfStates[2] = { shelfState[0], shelfState[1] };
                plateKernels().shelvesAndOutputTaps (shelves, shelfStates, fusedBlocks, &steps, fusedOuts, lines, delays,
                                                     weight, 2, 0.3f, dryIns, 0.8f);
                for (int lane = 0; lane < 2; ++lane)
                    vectorKernels().biquad (shelf[lane], referenceShelf[lane], referenceHalves[lane].data(),
                                            referenceHalves[lane].data());
                plateKernels().outputTaps (plainOuts, lines, delays, weight, 2, 0.3f, dryIns, 0.8f);
                for (int lane = 0; lane < 2; ++lane)
                {
                    expectClose (halves[lane], referenceHalves[lane], set.tolerance, "shelf");
                    expectClose (outsFused[lane], outsPlain[lane], 0.0f, "taps after the shelves");
                    for (int i = 0; i < 4; ++i)
                        EXPECT_NEAR (shelfState[lane][i], referenceShelf[lane][i], set.tolerance);
                }
            }
        }

        // The chain fed with a mono sum through a comb: stereo and mono
        // inputs, combs of no delay, one shorter than a vector and one
        // longer, across the wrap and with every line's block in one piece.
        struct ChainLines { int size, firstWrite; };
        for (const ChainLines placing : { ChainLines { size, 50 }, ChainLines { 256, 60 } })
            for (int combDelay : { 0, 3, 40 })
                for (bool stereo : { true, false })
                {
                    const int mask = placing.size - 1;
                    std::vector<float> lines[5], reference[5];
                    for (int i = 0; i < 5; ++i)
                        lines[i] = reference[i] = noise (placing.size, (unsigned) (30 + i));
                    const auto left = noise (B, 31), right = noise (B, 32);
                    std::vector<float> out ((size_t) B), expected ((size_t) B);
                    float state[2] = { 0.1f, -0.2f }, referenceState[2] = { 0.1f, -0.2f };
                    const float gain = stereo ? 0.5f * 0.7f : 0.7f;

                    LineBlock blocks[5];
                    for (int i = 0; i < 5; ++i)
                    {
                        const int w = (placing.firstWrite + 5 * i) & mask;
                        const int delay = i == 0 ? combDelay : 9 + 11 * i;
                        blocks[i] = { lines[i].data(), mask, (w - delay) & mask, w, 0.3f + 0.1f * (float) i };
                    }
                    plateKernels().monoCombFirstOrderAllpassChain (left.data(), stereo ? right.data() : nullptr, gain,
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

        // The same section before one allpass, fed with a block (a plate
        // half's damping and tank allpass), in one piece and across the wrap.
        for (int write : { 10, 30, 50 })
        {
            std::vector<float> line = noise (size, 40), referenceLine = line;
            const auto in = noise (B, 41);
            std::vector<float> out ((size_t) B), expected = in;
            float state[2] = { 0.1f, -0.2f }, referenceState[2] = { 0.1f, -0.2f };
            const LineBlock stage { line.data(), mask, (write - 20) & mask, write, 0.4f };
            plateKernels().firstOrderAllpassChain (in.data(), highPass, state, &stage, 1, out.data());

            vectorKernels().firstOrder (highPass, referenceState, expected.data());
            vectorKernels().allpass (referenceLine.data(), mask, stage.read, stage.write, stage.gain, expected.data(),
                                     expected.data());
            expectClose (out, expected, set.tolerance, "block, first order and allpass");
            EXPECT_NEAR (state[0], referenceState[0], set.tolerance);
            EXPECT_NEAR (state[1], referenceState[1], set.tolerance);
            expectClose (line, referenceLine, set.tolerance, "first order and allpass line");
        }
    }
}

// The engine's input pass and steady mix against plain loops. The gate's
// sums must come out alike in both sets, so that the gate decides alike.
namespace
{
    struct ChannelShape
    {
        int allpassDelay, allpassWrite;
        bool modulated;
        int delay, delayWrite;
    };

    using ChannelsPass = void (*const SpacesKernels::*) (const float*, SpacesChannelBlock*, int, float*, float);

    void expectChannelsEqualThePlainLoops (const std::vector<ChannelShape>& shapes, ChannelsPass pass)
    {
        constexpr int size = 128, mask = size - 1, blocks = 4;
        constexpr int maxCount = 8;
        const int count = (int) shapes.size();
        ASSERT_LE (count, maxCount);
        const auto w = noise (blocks * B, 30);

        for (const auto& set : availableSets())
        {
            const KernelScope scope (set.level);
            std::vector<float> allpasses[maxCount], delays[maxCount], loops[maxCount];
            std::vector<float> plainAllpasses[maxCount], plainDelays[maxCount], plainLoops[maxCount];
            std::int32_t offsets[maxCount], plainOffsets[maxCount];
            for (int c = 0; c < count; ++c)
            {
                allpasses[c] = plainAllpasses[c] = noise (size, (unsigned) (31 + c));
                delays[c] = plainDelays[c] = noise (size, (unsigned) (41 + c));
                loops[c] = plainLoops[c] = noise (B, (unsigned) (51 + c));
                offsets[c] = plainOffsets[c] = 3 * 65536 + 1000 * c;
            }

            for (int b = 0; b < blocks; ++b)
            {
                const float* wb = w.data() + b * B;
                const std::int32_t step = 700 * (b - 1);
                SpacesChannelBlock list[maxCount];
                for (int c = 0; c < count; ++c)
                {
                    const auto& shape = shapes[(size_t) c];
                    const int aw = (shape.allpassWrite + b * B) & mask, dw = (shape.delayWrite + b * B) & mask;
                    const float allpassGain = (c & 1) != 0 ? 0.28f : -0.28f;
                    list[c] = { { allpasses[c].data(), mask, (aw - shape.allpassDelay) & mask, aw, allpassGain },
                                shape.modulated, offsets[c], step,
                                { delays[c].data(), mask, (dw - shape.delay) & mask, dw, 0.0f },
                                loops[c].data() };
                }
                const float gain = b == 0 ? 1.0f : 0.3f;
                alignas (16) float sum[B], plainSum[B];
                for (int k = 0; k < B; ++k)
                    sum[k] = plainSum[k] = b == 0 ? 0.0f : wb[B - 1 - k];
                (spacesKernels().*pass) (wb, list, count, sum, gain);

                for (int c = 0; c < count; ++c)
                {
                    const auto& a = list[c].allpass;
                    const auto& d = list[c].delay;
                    float x[B], y[B];
                    for (int k = 0; k < B; ++k)
                        x[k] = plainLoops[c][(size_t) k] + wb[k];
                    if (shapes[(size_t) c].modulated)
                        plainOffsets[c] = plainkernels::modulatedAllpass (plainAllpasses[c].data(), mask, a.read, a.write,
                                                                          plainOffsets[c], step, a.gain, x, y);
                    else
                        plainkernels::allpass (plainAllpasses[c].data(), mask, a.read, a.write, a.gain, x, y);

                    const bool writeFirst = shapes[(size_t) c].delay < B;
                    for (int k = 0; writeFirst && k < B; ++k)
                        plainDelays[c][(size_t) ((d.write + k) & mask)] = y[k];
                    for (int k = 0; k < B; ++k)
                        plainLoops[c][(size_t) k] = plainDelays[c][(size_t) ((d.read + k) & mask)];
                    for (int k = 0; ! writeFirst && k < B; ++k)
                        plainDelays[c][(size_t) ((d.write + k) & mask)] = y[k];
                    for (int k = 0; k < B; ++k)
                        plainSum[k] += plainLoops[c][(size_t) k] * gain;

                    offsets[c] = list[c].offset;
                    EXPECT_EQ (offsets[c], plainOffsets[c]) << "channel " << c;
                }

                expectClose (std::vector<float> (sum, sum + B), std::vector<float> (plainSum, plainSum + B), set.tolerance,
                             "channel sum");
                for (int c = 0; c < count; ++c)
                {
                    expectClose (loops[c], plainLoops[c], set.tolerance, "loop");
                    expectClose (allpasses[c], plainAllpasses[c], set.tolerance, "allpass line");
                    expectClose (delays[c], plainDelays[c], set.tolerance, "delay line");
                }
            }
        }
    }
}

// The spaces' channels against the plain loops in turn (loop += w, allpass,
// delay, sum += gain x loop), over several blocks, summed as they are and
// scaled onto what the sum holds: lines in one piece and across the wrap,
// modulated allpasses, allpasses shorter than a vector, delays shorter than
// a block (written before they are read) and near the line's size, a read
// across the wrap in pieces shorter and longer than a vector.
TEST (SpacesKernels, ChannelsEqualThePlainLoopsInTurn)
{
    expectChannelsEqualThePlainLoops ({
        { 40, 0, false, 70, 0 },    // in one piece
        { 40, 100, false, 70, 110 }, // across the wrap
        { 40, 0, false, 30, 28 },    // delay read across the wrap, its first piece shorter than a vector
        { 50, 20, true, 33, 64 },    // modulated
        { 50, 90, true, 70, 100 },   // modulated, both writes across the wrap
        { 3, 8, false, 10, 40 },     // allpass within a vector, delay within a block
        { 60, 32, true, 120, 96 },   // delay near the size
        { 0, 16, false, 32, 0 },     // allpass of no delay
    }, &SpacesKernels::channels);
}

// The pass whose paths KeptSideBlocks decided: the odd channels modulated,
// the reads on multiples of the block, the writes anywhere (three cross the
// wrap in one of the blocks), delays a block to the size less a block.
TEST (SpacesKernels, DecidedChannelsEqualThePlainLoopsInTurn)
{
    expectChannelsEqualThePlainLoops ({
        { 40, 40, false, 70, 102 },
        { 50, 114, true, 33, 1 },
        { 0, 32, false, 64, 64 },   // allpass of no delay
        { 60, 60, true, 96, 0 },    // delay of the size less a block
        { 100, 68, false, 32, 96 }, // delay of a block
    }, &SpacesKernels::channelsDecided);
}

// Allpasses as one chain (the plate's, the spaces' and the source's input
// diffusion) against the plain allpass in turn, over several blocks: lines
// in one piece, one across the wrap and one shorter than a block.
TEST (VectorKernels, AllpassChainEqualsThePlainAllpassesInTurn)
{
    constexpr int size = 128, mask = size - 1, blocks = 5, count = 3;
    struct Shape
    {
        int delays[count];
        int writes[count];
    };
    const Shape shapes[] = {
        { { 40, 70, 90 }, { 0, 32, 64 } },  // in one piece at every block but the wrap
        { { 40, 70, 90 }, { 0, 100, 64 } }, // the second line across the wrap
        { { 9, 70, 33 }, { 0, 32, 64 } },   // shorter than a block
    };
    const auto in = noise (blocks * B, 70);

    for (const auto& set : availableSets())
        for (const auto& shape : shapes)
    {
        const KernelScope scope (set.level);
        const float gains[count] = { -0.4f, 0.4f, -0.4f };
        std::vector<float> lines[count], plainLines[count];
        for (int i = 0; i < count; ++i)
            lines[i] = plainLines[i] = noise (size, (unsigned) (71 + i));

        for (int b = 0; b < blocks; ++b)
        {
            LineBlock chain[count];
            for (int i = 0; i < count; ++i)
            {
                const int write = (shape.writes[i] + b * B) & mask;
                chain[i] = { lines[i].data(), mask, (write - shape.delays[i]) & mask, write, gains[i] };
            }
            std::vector<float> out (B), expected (in.begin() + b * B, in.begin() + (b + 1) * B);
            vectorKernels().allpassChain (chain, count, in.data() + b * B, out.data());
            for (int i = 0; i < count; ++i)
                plainkernels::allpass (plainLines[i].data(), mask, chain[i].read, chain[i].write, gains[i],
                                       expected.data(), expected.data());

            expectClose (out, expected, set.tolerance, "chain");
            for (int i = 0; i < count; ++i)
                expectClose (lines[i], plainLines[i], set.tolerance, "chain line");
        }
    }
}

// The spaces' taps by delay against plain sums in the same order, replacing
// what the output held: some across the wrap, and all within the line's
// piece up to the longest reaching its start; and their two sums onto the
// outputs against the plain mix.
TEST (SpacesKernels, LineTapsAndMixEqualPlainSums)
{
    constexpr int size = 128, mask = size - 1, base = 40;
    const auto line = noise (size, 60);
    const int delays[] = { 0, 20, 100, 37, 58 };
    const int inOnePiece[] = { 20, 0, 40, 37 };
    const float gains[] = { 0.5f, -1.0f, 0.25f, 2.0f, 0.125f };
    const auto sumLeft = noise (B, 62), sumRight = noise (B, 63);
    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        std::vector<float> out = noise (B, 61), expected ((size_t) B, 0.0f);
        plainkernels::lineTaps (expected.data(), line.data(), mask, base, delays, gains, 5);
        spacesKernels().lineTaps (out.data(), line.data(), mask, base, delays, gains, 5, 100);
        expectClose (out, expected, set.tolerance, "line taps");
        std::fill (expected.begin(), expected.end(), 0.0f);
        plainkernels::lineTaps (expected.data(), line.data(), mask, base, inOnePiece, gains, 4);
        spacesKernels().lineTaps (out.data(), line.data(), mask, base, inOnePiece, gains, 4, 40);
        expectClose (out, expected, set.tolerance, "line taps in one piece");

        std::vector<float> left = noise (B, 64), right = noise (B, 65), plainLeft = left, plainRight = right;
        spacesKernels().mix (left.data(), right.data(), sumLeft.data(), sumRight.data(), 0.8f, -0.3f);
        plainkernels::spacesMix (plainLeft.data(), plainRight.data(), sumLeft.data(), sumRight.data(), 0.8f, -0.3f);
        expectClose (left, plainLeft, set.tolerance, "left mix");
        expectClose (right, plainRight, set.tolerance, "right mix");
    }
}

// The spaces' tone in eights against the biquad sample by sample, block
// after block with its state carried over, in place and not: designs at the
// ends of Lo Cut, Lo Dump and Hi Cut, their poles near one and near each
// other (both cut-offs low) included, at the rates the reverb runs at.
TEST (SpacesKernels, ToneEqualsTheBiquad)
{
    struct Design
    {
        float rate, loCut, loDump, hiCut;
    };
    const Design designs[] = { { 44100.0f, 20.0f, 0.0f, 20000.0f }, { 48000.0f, 100.0f, -18.0f, 10000.0f },
                               { 48000.0f, 200.0f, -6.0f, 200.0f }, { 44100.0f, 20.0f, -18.0f, 200.0f } };
    constexpr int blocks = 40;
    const auto input = noise (B * blocks, 70);

    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        for (const auto& d : designs)
            for (bool inPlace : { false, true })
            {
                BiquadFilter plain, tone;
                for (auto* filter : { &plain, &tone })
                {
                    filter->setSampleRate (d.rate);
                    designReverbTone (*filter, d.loCut, d.loDump, d.hiCut);
                }
                ToneBlockForm form;
                form.derive (tone.coefficientArray());

                std::vector<float> expected ((size_t) B), out ((size_t) B);
                for (int b = 0; b < blocks; ++b)
                {
                    const float* in = input.data() + b * B;
                    plain.process (expected.data(), in);
                    if (inPlace)
                        std::copy (in, in + B, out.begin());
                    spacesKernels().tone (tone.coefficientArray(), tone.stateArray(), form, inPlace ? out.data() : in,
                                          out.data());
                    expectClose (out, expected, set.tolerance, "tone");
                }
            }
    }
}

TEST (SpineKernels, InputAndMixMatchTheirPlainLoops)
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
        EXPECT_EQ (2, spineKernels().input (outs, hostPair, noiseFloor, gain, limit, peaks, sums));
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
            spineKernels().mix (mixes, wets, drys, pan, dryGains, wetGain, scaleWet, outputPeaks);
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

// The input pass tells each channel with a sample beyond the limit or not a
// number: anywhere in the block, among louder samples (a maximum may drop a
// NaN) and at the limit itself (within).
TEST (SpineKernels, InputFindsEverySampleBeyondTheLimitOrNotANumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int channel, index;
        float value;
        int beyond;
    };
    const Case cases[] = { { 0, 0, nan, 1 }, { 1, B - 1, nan, 2 }, { 0, 13, -nan, 1 }, { 1, 20, inf, 2 },
                           { 0, 5, -inf, 1 }, { 0, 31, -1000.5f, 1 }, { 1, 2, 1000.0f, 0 }, { 0, 0, 0.0f, 0 } };
    const auto host = noise (2 * B, 54);
    alignas (16) float noiseFloor[B] = {}, out[2][B];
    for (const auto& set : availableSets())
        for (const auto& c : cases)
        {
            const KernelScope scope (set.level);
            std::vector<float> buffer (host);
            // Louder samples after the first, so that a NaN is not the last maximum taken.
            for (int i = 0; i < 2 * B; ++i)
                buffer[(size_t) i] *= 1.0f + (float) i;
            buffer[(size_t) (c.channel * B + c.index)] = c.value;
            const float* pair[2] = { buffer.data(), buffer.data() + B };
            float* outs[2] = { out[0], out[1] };
            float peaks[2], sums[2];
            EXPECT_EQ (c.beyond, spineKernels().input (outs, pair, noiseFloor, 1.0f, 1000.0f, peaks, sums))
                << kernelLevelName (set.level) << ", channel " << c.channel << " sample " << c.index << " = " << c.value;
        }
}

namespace
{
    // The engine's wet lanes: its shelf, then an EQ band (a peak or unity) and a unity band.
    void configureWetLanes (FilterLanes& lanes, bool bandOn)
    {
        FirstOrderFilter shelf;
        shelf.setSampleRate (48000.0f);
        shelf.setHighShelf (2800.0f, 0.74f);
        BiquadFilter band, unity;
        band.setSampleRate (48000.0f);
        if (bandOn)
            band.setPeak (6.0f, 1000.0f, 1.0f);
        else
            band.setUnity();
        unity.setUnity();

        const FilterLanes::Kind chain[] = { FilterLanes::firstOrder, FilterLanes::secondOrder, FilterLanes::secondOrder };
        lanes.configure (2, 3, chain);
        for (int lane = 0; lane < 2; ++lane)
        {
            lanes.setDesign (0, lane, shelf);
            lanes.setDesign (1, lane, band);
            lanes.setDesign (2, lane, unity);
        }
    }
}

// The wet shelf and the mix in one pass (the fast set's steady block) against
// the lanes and the mix in turn: outputs, peaks and every section's state,
// over blocks that carry the state on, with the EQ bands unity and not.
TEST (SpineKernels, WetLanesAndMixInOnePassEqualTheTwoInTurn)
{
    const float pan[4] = { 1.0f, 0.0f, 0.2f, 0.8f }, dryGains[4] = { 0.5f, 0.1f, 0.0f, 0.5f };
    constexpr float wetGain = 0.6f;
    constexpr int blocks = 4;
    const auto wetNoise = noise (2 * blocks * B, 50), dryNoise = noise (2 * blocks * B, 51);

    for (const auto& set : availableSets())
        for (bool bandOn : { false, true })
    {
        FilterLanes inOnePass, inTurn;
        for (auto* lanes : { &inOnePass, &inTurn })
            configureWetLanes (*lanes, bandOn);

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
                EXPECT_TRUE (spineKernels().lanesAndMix (inOnePass, outsA, wetsA, drys, pan, dryGains, wetGain, 1.0e16f, peaksA));
            }
            {
                const KernelScope scope (KernelLevel::baseline);
                inTurn.process (wetsB);
                const float* wets[2] = { wetB[0], wetB[1] };
                spineKernels().mix (outsB, wets, drys, pan, dryGains, wetGain, true, peaksB);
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

// The runaway check in the wet lanes' pass: a wet pair whose energy is not
// below the limit is refused with the lanes and the wet pair untouched, and
// the check sums as pairEnergy does, to the last rounding (the limit at the
// pair's energy refuses it, the next float up lets it through).
TEST (SpineKernels, WetLanesAndMixRefuseARunawayAsPairEnergyMeasuresIt)
{
    const float pan[4] = { 1.0f, 0.0f, 0.0f, 1.0f }, dryGains[4] = { 0.5f, 0.0f, 0.0f, 0.5f };
    const auto wetNoise = noise (2 * B, 52), dryNoise = noise (2 * B, 53);

    for (const auto& set : availableSets())
        for (bool bandOn : { false, true })
            for (float scale : { 1.0f, 3.0e7f })
            {
                const KernelScope scope (set.level);
                FilterLanes lanes;
                configureWetLanes (lanes, bandOn);
                // A state to keep: one block through first.
                alignas (16) float wet[2][B], dry[2][B], out[2][B];
                float* wets[2] = { wet[0], wet[1] };
                const float* drys[2] = { dry[0], dry[1] };
                float* outs[2] = { out[0], out[1] };
                float peaks[2];
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < B; ++i)
                    {
                        wet[ch][i] = wetNoise[(size_t) (ch * B + i)];
                        dry[ch][i] = dryNoise[(size_t) (ch * B + i)];
                    }
                ASSERT_TRUE (spineKernels().lanesAndMix (lanes, outs, wets, drys, pan, dryGains, 1.0f, 1.0e16f, peaks));

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < B; ++i)
                        wet[ch][i] = scale * wetNoise[(size_t) ((1 - ch) * B + i)];
                const float energy = pairEnergy (wet[0], wet[1]);
                const FilterLanes before = lanes;
                const std::vector<float> wetBefore (&wet[0][0], &wet[0][0] + 2 * B);

                EXPECT_FALSE (spineKernels().lanesAndMix (lanes, outs, wets, drys, pan, dryGains, 1.0f, energy, peaks))
                    << kernelLevelName (set.level) << (bandOn ? ", band on" : "");
                EXPECT_EQ (0, std::memcmp (&before.state, &lanes.state, sizeof lanes.state)) << "lanes untouched";
                EXPECT_EQ (wetBefore, std::vector<float> (&wet[0][0], &wet[0][0] + 2 * B)) << "wet untouched";

                EXPECT_TRUE (spineKernels().lanesAndMix (lanes, outs, wets, drys, pan, dryGains, 1.0f,
                                                         std::nextafter (energy, 1.0e30f), peaks))
                    << kernelLevelName (set.level) << (bandOn ? ", band on" : "");
            }
}

// The source units' sides against the plain loops in turn (direct taps; each
// list's taps from zero, its diffusers, added), over several blocks: lists
// with one and two diffusers, taps across the wrap and read in place,
// diffusers across the wrap (a write across it within a vector and at a
// vector's edge), a diffuser shorter than a vector, a list without taps. And
// the input allpasses as one chain, in one piece and across the wrap.
TEST (SourceKernels, EarlySidesAndAllpassChainsEqualThePlainLoopsInTurn)
{
    constexpr int size = 256, mask = size - 1, blocks = 5;
    const auto source = noise (size, 70), input = noise (blocks * B, 71);
    constexpr int reach = 120; // the longest delay: blocks 2 to 4 read in place
    const int direct[] = { 3, 100 }, listDelays[3][4] = { { 0, 37, 96, 64 }, { 20, 5, 90, 120 }, { 1, 2, 3, 4 } };
    const float directGains[] = { 0.5f, -0.25f }, listGains[3][4] = { { 0.3f, -0.2f, 0.1f, 0.05f },
                                                                       { -0.4f, 0.15f, 0.25f, -0.1f },
                                                                       { 1.0f, 1.0f, 1.0f, 1.0f } };
    struct Diffuser
    {
        int delay, write;
        float gain;
    };
    const Diffuser shapes[] = { { 40, 0, -0.42f }, { 70, 100, -0.42f }, { 3, 8, 0.32f }, { 0, 64, 0.32f },
                                { 50, 114, 0.32f } };
    constexpr int numDiffusers = (int) (sizeof (shapes) / sizeof (shapes[0]));

    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        std::vector<float> lines[numDiffusers], plainLines[numDiffusers];
        for (int d = 0; d < numDiffusers; ++d)
            lines[d] = plainLines[d] = noise (size, (unsigned) (72 + d));

        for (int b = 0; b < blocks; ++b)
        {
            const int base = (17 * b + 90) & mask;
            const auto line = [&] (std::vector<float>* from, int d)
            {
                const int write = (shapes[d].write + b * B) & mask;
                return LineBlock { from[d].data(), mask, (write - shapes[d].delay) & mask, write, shapes[d].gain };
            };

            // Lists: one diffuser; two; two and none of its taps (the third
            // list's count 0 on odd blocks).
            const int counts[3] = { 4, 4, (b & 1) != 0 ? 0 : 4 };
            const int firstDiffuser[3] = { 0, 1, 3 }, diffuserCounts[3] = { 1, 2, 2 };
            SourceTapList lists[3];
            for (int l = 0; l < 3; ++l)
            {
                lists[l] = { listDelays[l], listGains[l], counts[l], diffuserCounts[l], {} };
                for (int d = 0; d < diffuserCounts[l]; ++d)
                    lists[l].diffusers[d] = line (lines, firstDiffuser[l] + d);
            }

            std::vector<float> out = noise (B, (unsigned) (80 + b)), expected = out;
            sourceKernels().earlySide (out.data(), source.data(), mask, base, direct, directGains, 2, lists, 3, reach);

            plainkernels::lineTaps (expected.data(), source.data(), mask, base, direct, directGains, 2);
            for (int l = 0; l < 3; ++l)
            {
                float sum[B] = {};
                plainkernels::lineTaps (sum, source.data(), mask, base, listDelays[l], listGains[l], counts[l]);
                for (int d = 0; d < diffuserCounts[l]; ++d)
                {
                    const LineBlock p = line (plainLines, firstDiffuser[l] + d);
                    plainkernels::allpass (p.buffer, mask, p.read, p.write, p.gain, sum, sum);
                }
                for (int k = 0; k < B; ++k)
                    expected[(size_t) k] += sum[k];
            }
            expectClose (out, expected, set.tolerance, "early side");

            // The diffusers again, as a chain from the block's input.
            const LineBlock chain[] = { line (lines, 0), line (lines, 1), line (lines, 2) };
            std::vector<float> chained (B), plainChained (input.begin() + b * B, input.begin() + (b + 1) * B);
            vectorKernels().allpassChain (chain, 3, input.data() + b * B, chained.data());
            for (int d = 0; d < 3; ++d)
            {
                const LineBlock p = line (plainLines, d);
                plainkernels::allpass (p.buffer, mask, p.read, p.write, p.gain, plainChained.data(), plainChained.data());
            }
            expectClose (chained, plainChained, set.tolerance, "allpass chain");

            for (int d = 0; d < numDiffusers; ++d)
                expectClose (lines[d], plainLines[d], set.tolerance, "diffuser line");
        }
    }
}

// The source's lanes against each lane's filter run on its own, over blocks
// that carry the state on: the decays (one first-order section of one
// design, sharedFirstOrderLanes), which the fast set runs each along its
// block, a lane's state apart from the others'; and
// the tone and colours (one second-order section on two or three lanes),
// which it runs as pairs, an odd last lane on its own: real poles near the
// unit circle as the tone's Lo Cut puts them, and complex ones.
TEST (SourceKernels, LanesEqualTheirFiltersOnTheirOwn)
{
    constexpr int maxLanes = 14, blocks = 6;
    const auto input = noise (maxLanes * blocks * B, 90);

    struct Case
    {
        const char* what;
        int lanes;
        bool secondOrder;
    };
    const Case cases[] = { { "decay lanes", 14, false }, { "tone and colour lanes", 3, true },
                           { "tone and one colour", 2, true } };

    for (const auto& set : availableSets())
        for (const auto& c : cases)
        {
            const KernelScope scope (set.level);
            FirstOrderFilter firstOrders[maxLanes];
            BiquadFilter biquads[maxLanes];
            FilterLanes fused;
            const FilterLanes::Kind kind = c.secondOrder ? FilterLanes::secondOrder : FilterLanes::firstOrder;
            fused.configure (c.lanes, 1, &kind);
            for (int lane = 0; lane < c.lanes; ++lane)
            {
                const float w = 6.283f * (500.0f + 1500.0f * (float) (lane / 2));
                if (c.secondOrder)
                {
                    biquads[lane].setSampleRate (48000.0f);
                    if (lane == 2)
                        biquads[lane].setPeak (6.0f, 2000.0f, 0.7f);
                    else
                        biquads[lane].setFirstOrderPair (0.5f, 0.5f * 6.283f * 20.0f, 0.5f, 6.283f * 20.0f, 0.0f, w,
                                                         1.0f, w);
                    fused.setDesign (0, lane, biquads[lane]);
                    continue;
                }
                firstOrders[lane].setSampleRate (48000.0f);
                firstOrders[lane].setAnalog (0.0f, 0.999f * 6.283f * 2000.0f, 1.0f, 6.283f * 2000.0f);
                fused.setDesign (0, lane, firstOrders[lane]);
            }

            for (int b = 0; b < blocks; ++b)
            {
                alignas (16) float blocksFused[maxLanes][B];
                float* pointers[maxLanes];
                std::vector<float> expected[maxLanes];
                for (int lane = 0; lane < c.lanes; ++lane)
                {
                    const float* x = input.data() + (b * maxLanes + lane) * B;
                    std::copy (x, x + B, blocksFused[lane]);
                    pointers[lane] = blocksFused[lane];
                    alignas (16) float plain[B];
                    std::copy (x, x + B, plain);
                    if (c.secondOrder)
                        biquads[lane].processInPlace (plain);
                    else
                        firstOrders[lane].processInPlace (plain);
                    expected[lane].assign (plain, plain + B);
                }
                if (c.secondOrder)
                    sourceKernels().filterLanes (fused, pointers);
                else
                    sourceKernels().sharedFirstOrderLanes (fused, pointers);
                for (int lane = 0; lane < c.lanes; ++lane)
                    expectClose (std::vector<float> (blocksFused[lane], blocksFused[lane] + B), expected[lane],
                                 set.tolerance, c.what);
            }
        }
}

// A line's tap pattern in one pass against the plain per-sample sum: the
// first tap over the output or added to it, swept taps held, gliding across
// integer parts and down to two samples behind the newest, fixed taps across
// the wrap, at a scaled gain; the block at the ring's start and end.
TEST (TapPatternKernels, PatternTapsEqualThePlainSum)
{
    constexpr int size = 128, mask = size - 1;
    const auto line = noise (size, 21);
    const int positions[] = { 90, 0, 17, 121, 64 };
    const float gains[] = { 0.5f, -0.75f, 0.25f, 1.5f, -0.125f };
    const SweptTapRead swept[] = { { 5 * 65536 + 1234, 0, 0.4f }, { 40 * 65536, 70000, -0.3f }, { 9 * 65536, -16384, 0.6f } };

    for (const auto& set : availableSets())
    {
        const KernelScope scope (set.level);
        for (int base : { 0, 50, 100, 127 })
            for (int numSwept : { 0, 1, 3 })
                for (bool overwrite : { true, false })
                    for (float gain : { 1.0f, 0.8f })
                    {
                        std::vector<float> out = noise (B, 22), expected = out;
                        tapPatternKernels().patternTaps (out.data(), line.data(), mask, base, positions, gains, gain, 5,
                                                         swept, numSwept, overwrite);
                        plainkernels::patternTaps (expected.data(), line.data(), mask, base, positions, gains, gain, 5,
                                                   swept, numSwept, overwrite);
                        expectClose (out, expected, set.tolerance, "pattern taps");
                    }
    }
}
