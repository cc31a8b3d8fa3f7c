#include "dsp-library/convolution/PartitionedConvolver.h"
#include "dsp-library/fft/RealFft.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    using testsignals::noise;

    // An input that is cheap to convolve directly and still reaches every
    // block phase of every stage: a burst of noise, then single samples
    // scattered at uneven spacing.
    struct SparseInput
    {
        std::vector<float> samples;
        std::vector<int> nonZero;
    };

    SparseInput sparseInput (int length, unsigned seed)
    {
        SparseInput input;
        input.samples.assign ((size_t) length, 0.0f);
        const auto values = noise (length, seed);
        for (int t = 0; t < length; t += t < 64 ? 1 : 997 + (t % 7) * 13)
        {
            input.samples[(size_t) t] = values[(size_t) t];
            input.nonZero.push_back (t);
        }
        return input;
    }

    // Output of the convolver over the whole input, block by block.
    std::vector<float> run (PartitionedConvolver& convolver, const std::vector<float>& in)
    {
        const int b = convolver.blockSize();
        std::vector<float> out (in.size());
        alignas (16) float block[32];
        for (size_t t = 0; t + (size_t) b <= in.size(); t += (size_t) b)
        {
            convolver.process (block, in.data() + t);
            std::copy (block, block + b, out.begin() + (long) t);
        }
        return out;
    }

    // The engine's layout table: multipliers and stage count by length.
    struct Layout { std::vector<int> multipliers; int stages; };
    Layout engineLayout (int length)
    {
        if (length > 393216) return { { 8, 16, 8 }, 4 };
        if (length > 196608) return { { 16, 16, 8 }, 3 };
        if (length > 98304) return { { 8, 16, 8 }, 3 };
        if (length > 24576) return { { 8, 8, 8 }, 3 };
        if (length > 12288) return { { 16, 8 }, 2 };
        if (length > 1536) return { { 8, 8 }, 2 };
        return { { 4, 2 }, 2 };
    }

    const Layout springLayout { { 4, 4, 4 }, 3 };

    // Largest error against a direct double-precision convolution, relative
    // to the RMS of the output, over enough samples to cover the whole
    // response and at least three periods of the largest stage.
    double relativeError (int blockSize, const Layout& layout, int length, unsigned seed)
    {
        PartitionedConvolver convolver;
        EXPECT_TRUE (convolver.configure (blockSize, layout.stages, layout.multipliers.data(), length, blockSize));
        const auto h = noise (length, seed);
        convolver.loadImpulse (h.data());

        const int last = convolver.stageCount() - 1;
        int span = std::max (length + 8 * blockSize, convolver.stageOffset (last) + 3 * convolver.stageSize (last));
        span = (span + blockSize - 1) / blockSize * blockSize;
        const auto input = sparseInput (span, seed + 1);
        const auto out = run (convolver, input.samples);

        double worst = 0, energy = 0;
        for (int t = 0; t < span; ++t)
        {
            double expected = 0;
            for (int j : input.nonZero)
            {
                if (j > t)
                    break;
                if (t - j < length)
                    expected += (double) input.samples[(size_t) j] * h[(size_t) (t - j)];
            }
            worst = std::max (worst, std::abs (expected - out[(size_t) t]));
            energy += expected * expected;
        }
        return worst / std::sqrt (energy / span);
    }
}

// Both block sizes, the short lengths, both sides of every stage boundary of
// the spring layout and of every length threshold of the engine's layouts.
TEST (PartitionedConvolver, MatchesDirectConvolution)
{
    for (int blockSize : { 32, 16 })
    {
        const int d = 2 * 4 * blockSize;   // end of stage 0 in the spring layout
        const int e = d + 6 * 4 * blockSize; // end of stage 1
        for (int length : { 1, 31, 32, 33, d - 1, d, d + 1, e - 1, e, e + 1, 8192 })
        {
            SCOPED_TRACE (testing::Message() << "block " << blockSize << " spring length " << length);
            EXPECT_LT (relativeError (blockSize, springLayout, length, (unsigned) length), 1.0e-5);
        }
        for (int threshold : { 1536, 12288, 24576, 98304, 196608, 393216 })
            for (int length : { threshold, threshold + 1 })
            {
                SCOPED_TRACE (testing::Message() << "block " << blockSize << " engine length " << length);
                EXPECT_LT (relativeError (blockSize, engineLayout (length), length, (unsigned) length), 1.0e-5);
            }
    }
}

TEST (PartitionedConvolver, ImpulseInFirstBlockAnswersAtOnce)
{
    for (int blockSize : { 32, 16 })
    {
        PartitionedConvolver convolver;
        ASSERT_TRUE (convolver.configure (blockSize, 3, springLayout.multipliers.data(), 8192, blockSize));
        const auto h = noise (8192, 5u);
        convolver.loadImpulse (h.data());
        alignas (16) float in[32] = { 1.0f }, out[32];
        convolver.process (out, in);
        for (int i = 0; i < blockSize; ++i)
            EXPECT_NEAR (out[i], h[(size_t) i], 1.0e-6f) << i;

        // In place: every stage still reads the input, not the output.
        PartitionedConvolver inPlace;
        ASSERT_TRUE (inPlace.configure (blockSize, 3, springLayout.multipliers.data(), 8192, blockSize));
        inPlace.loadImpulse (h.data());
        std::vector<float> x = noise (4096, 6u), y = x;
        PartitionedConvolver separate;
        ASSERT_TRUE (separate.configure (blockSize, 3, springLayout.multipliers.data(), 8192, blockSize));
        separate.loadImpulse (h.data());
        for (size_t t = 0; t < x.size(); t += (size_t) blockSize)
        {
            inPlace.process (x.data() + t, x.data() + t);
            separate.process (out, y.data() + t);
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (x[t + (size_t) i], out[i]) << t + (size_t) i;
        }
    }
}

// A stage of partition size a above the block size delivers exactly 2a late.
TEST (PartitionedConvolver, EachLaterStageIsDelayedByTwicePartitionSize)
{
    for (int blockSize : { 32, 16 })
        for (int a : { 64, 512, 2048, 4096 })
        {
            SCOPED_TRACE (testing::Message() << "block " << blockSize << " partition " << a);
            ConvolverStage stage;
            ASSERT_TRUE (stage.configure (a, 3 * a, blockSize));
            std::vector<float> h ((size_t) (3 * a), 0.0f);
            h[0] = 1.0f;
            h[(size_t) a + 5] = 0.5f;
            stage.loadImpulse (h.data());
            std::vector<float> in ((size_t) (6 * a), 0.0f), out ((size_t) (6 * a));
            in[3] = 1.0f;
            for (int t = 0; t < 6 * a; t += blockSize)
                stage.process (out.data() + t, in.data() + t);
            for (int t = 0; t < 6 * a; ++t)
            {
                const float expected = t == 2 * a + 3 ? 1.0f : t == 3 * a + 8 ? 0.5f : 0.0f;
                ASSERT_NEAR (out[(size_t) t], expected, 1.0e-6f) << t;
            }
        }
}

TEST (PartitionedConvolver, SpringLayoutOfEightThousandSamples)
{
    PartitionedConvolver convolver;
    ASSERT_TRUE (convolver.configure (32, 3, springLayout.multipliers.data(), 8192, 32));
    ASSERT_EQ (convolver.stageCount(), 3);
    EXPECT_EQ (convolver.zeroPadCount(), 0);
    const int sizes[] = { 32, 128, 512 }, offsets[] = { 0, 256, 1024 }, partitions[] = { 8, 6, 14 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (convolver.stageSize (i), sizes[i]);
        EXPECT_EQ (convolver.stageOffset (i), offsets[i]);
        EXPECT_EQ (convolver.stage (i).partitionCount(), partitions[i]);
        EXPECT_EQ (convolver.stage (i).tailSamples(), 0);
    }

    // A response that ends inside stage 1 stops there, padded to its partition.
    ASSERT_TRUE (convolver.configure (32, 3, springLayout.multipliers.data(), 300, 32));
    EXPECT_EQ (convolver.stageCount(), 2);
    EXPECT_EQ (convolver.stage (1).partitionCount(), 1);
    EXPECT_EQ (convolver.zeroPadCount(), 384 - 300);
}

// Long stages: forward steps first, inverse steps last, and between them
// chunks that cover every bin of every partition once, each inside one
// partition. The worked example: a = 2048, B = 32, 14 partitions gives 48
// chunks of 512 bins and 4 of 1024 in the 52 middle calls.
TEST (PartitionedConvolver, SteppedStageTaskPlan)
{
    struct Case { int a, blockSize, partitions; };
    for (const auto& c : { Case { 2048, 32, 14 }, Case { 2048, 16, 14 }, Case { 4096, 32, 14 }, Case { 8192, 16, 48 },
                           Case { 32768, 32, 13 }, Case { 2048, 32, 1 }, Case { 4096, 32, 40 } })
    {
        SCOPED_TRACE (testing::Message() << c.a << " / " << c.blockSize << " x " << c.partitions);
        ConvolverStage stage;
        ASSERT_TRUE (stage.configure (c.a, c.a * c.partitions, c.blockSize));
        const int calls = c.a / c.blockSize, steps = stage.transformSteps();
        ASSERT_EQ (stage.callsPerPartition(), calls);
        EXPECT_EQ (steps, RealFft::stepCount (2 * c.a));
        long long bins = 0;
        int partitionStarts = 0;
        for (int i = 0; i < calls; ++i)
        {
            const auto& t = stage.task (i);
            if (i < steps)
                EXPECT_TRUE (t.kind == ConvolverStage::TaskKind::forwardStep && t.argument == i) << i;
            else if (i >= calls - steps)
                EXPECT_TRUE (t.kind == ConvolverStage::TaskKind::inverseStep && t.argument == i - (calls - steps)) << i;
            else if (t.kind != ConvolverStage::TaskKind::none)
            {
                EXPECT_TRUE (t.kind == ConvolverStage::TaskKind::partitionStart || t.kind == ConvolverStage::TaskKind::partitionRange);
                EXPECT_EQ (t.kind == ConvolverStage::TaskKind::partitionStart, t.offset == 0) << i;
                EXPECT_EQ ((long long) t.offset, bins % c.a) << i;
                EXPECT_LE (t.offset + t.argument, c.a) << i;
                partitionStarts += t.offset == 0 ? 1 : 0;
                bins += t.argument;
            }
        }
        EXPECT_EQ (bins, (long long) c.a * c.partitions);
        EXPECT_EQ (partitionStarts, c.partitions);
    }

    ConvolverStage example;
    ASSERT_TRUE (example.configure (2048, 14 * 2048, 32));
    int small = 0, large = 0;
    for (int i = 6; i < 58; ++i)
    {
        small += example.task (i).argument == 512 ? 1 : 0;
        large += example.task (i).argument == 1024 ? 1 : 0;
    }
    EXPECT_EQ (small, 48);
    EXPECT_EQ (large, 4);

    // More partitions than middle calls could not be spread: refused.
    ConvolverStage tooLong;
    EXPECT_FALSE (tooLong.configure (2048, 60 * 2048, 32));
}

// Short stages: an even share per call, the remainder on calls 1 + j (C / r).
TEST (PartitionedConvolver, ShortStageSpreadsWholeProducts)
{
    struct Case { int a, blockSize, partitions; };
    for (const auto& c : { Case { 128, 32, 6 }, Case { 512, 32, 14 }, Case { 256, 16, 30 }, Case { 1024, 32, 50 } })
    {
        SCOPED_TRACE (testing::Message() << c.a << " / " << c.blockSize << " x " << c.partitions);
        ConvolverStage stage;
        ASSERT_TRUE (stage.configure (c.a, c.a * c.partitions, c.blockSize));
        const int calls = c.a / c.blockSize, share = c.partitions / calls, remainder = c.partitions % calls;
        int total = 0;
        std::vector<int> expected ((size_t) calls, share);
        for (int j = 0; j < remainder; ++j)
            expected[(size_t) (1 + j * (calls / remainder))] += 1;
        for (int i = 0; i < calls; ++i)
        {
            EXPECT_EQ (stage.task (i).argument, expected[(size_t) i]) << i;
            total += stage.task (i).argument;
        }
        EXPECT_EQ (total, c.partitions);
    }
}

// After a load, the next block already convolves with the new response, in
// every stage at once, and nothing of the old one is left after silence.
TEST (PartitionedConvolver, NewResponseTakesEffectFromTheNextBlock)
{
    const int length = 30000;
    const auto layout = engineLayout (length);
    PartitionedConvolver convolver;
    ASSERT_TRUE (convolver.configure (32, layout.stages, layout.multipliers.data(), length, 32));
    const auto first = noise (length, 11u), second = noise (length, 12u);
    convolver.loadImpulse (first.data());

    const auto input = noise (3 * length, 13u);
    std::vector<float> silence ((size_t) (length + 8192), 0.0f);
    run (convolver, input);
    run (convolver, silence);

    convolver.loadImpulse (second.data());
    std::vector<float> impulse ((size_t) (length + 8192), 0.0f);
    impulse[0] = 1.0f;
    const auto out = run (convolver, impulse);
    for (int t = 0; t < length; ++t)
        ASSERT_NEAR (out[(size_t) t], second[(size_t) t], 2.0e-5f) << t;
}

TEST (PartitionedConvolver, CopiesAnotherConvolversResponse)
{
    const int length = 30000;
    const auto layout = engineLayout (length);
    PartitionedConvolver source, copy, other;
    ASSERT_TRUE (source.configure (32, layout.stages, layout.multipliers.data(), length, 32));
    ASSERT_TRUE (copy.configure (32, layout.stages, layout.multipliers.data(), length, 32));
    ASSERT_TRUE (other.configure (32, springLayout.stages, springLayout.multipliers.data(), 8192, 32));
    const auto h = noise (length, 21u);
    source.loadImpulse (h.data());
    ASSERT_TRUE (copy.copyImpulseFrom (source));
    EXPECT_FALSE (other.copyImpulseFrom (source));

    const auto input = noise (2 * length, 22u);
    EXPECT_EQ (run (copy, input), run (source, input));
}

TEST (PartitionedConvolver, RefusedLayoutKeepsThePreviousOne)
{
    PartitionedConvolver convolver;
    const int m[] = { 4, 4, 4 }, bad[] = { 3, 4, 4 };
    ASSERT_TRUE (convolver.configure (32, 3, m, 8192, 32));
    EXPECT_FALSE (convolver.configure (32, 3, bad, 8192, 32));   // multiplier not a power of two
    EXPECT_FALSE (convolver.configure (48, 3, m, 8192, 32));     // base not a power of two
    EXPECT_FALSE (convolver.configure (32, 3, m, 8192, 64));     // block larger than the scratch
    EXPECT_FALSE (convolver.configure (32, 9, m, 8192, 32));     // too many stages
    EXPECT_FALSE (convolver.configure (32, 3, m, 0, 32));        // empty response
    EXPECT_EQ (convolver.stageCount(), 3);
    EXPECT_EQ (convolver.length(), 8192);
}

// Responses loaded on another thread while the audio thread runs are taken
// whole at block boundaries: the output always matches one of the two
// responses (both scale the same impulse train, so any mix would show), and a
// busy loader never keeps the audio thread from taking new responses.
TEST (PartitionedConvolverConcurrency, LoadsWhileProcessing)
{
    const int length = 6000;
    const auto layout = engineLayout (length);
    PartitionedConvolver convolver;
    ASSERT_TRUE (convolver.configure (32, layout.stages, layout.multipliers.data(), length, 32));
    std::vector<float> one ((size_t) length, 0.0f), two ((size_t) length, 0.0f);
    one[0] = 1.0f;
    two[0] = 2.0f;
    convolver.loadImpulse (one.data());

    std::atomic<bool> stop { false };
    std::thread loader ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            convolver.loadImpulse ((i & 1) != 0 ? one.data() : two.data());
    });

    alignas (16) float in[32], out[32];
    for (int i = 0; i < 32; ++i)
        in[i] = 1.0f;
    int mixedBlocks = 0, switches = 0;
    float previous = 0.0f;
    // At least 3000 blocks, and on until the loader has been seen at work.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    for (int block = 0; block < 3000 || (switches < 20 && std::chrono::steady_clock::now() < giveUp); ++block)
    {
        convolver.process (out, in);
        // Only stage 0 sees h[0]: every sample of a block is 1 or 2 times the input.
        bool whole = std::abs (out[0] - 1.0f) < 1e-5f || std::abs (out[0] - 2.0f) < 1e-5f;
        for (int i = 1; i < 32; ++i)
            whole = whole && std::abs (out[i] - out[0]) < 1e-5f;
        mixedBlocks += whole ? 0 : 1;
        switches += block > 0 && std::abs (out[0] - previous) > 0.5f ? 1 : 0;
        previous = out[0];
    }
    stop = true;
    loader.join();
    EXPECT_EQ (mixedBlocks, 0);
    EXPECT_GE (switches, 20);
}
