/*
 * Exercises ConvolverChannel as a whole: the stage layout it builds, the response an impulse plays
 * back, refused lengths, resampling across many rates and both stretches, and reloads from a
 * second thread. Every test goes through loadImpulse (data, count, stretch, length), then through
 * process on 32-sample blocks, with setSampleRate called before the load where a rate other than
 * the reference is wanted. Results are compared sample by sample, either with an expected curve or
 * with a second channel fed the same input. The thread test only checks that the output stays
 * finite and that enough loads ran.
 */
#include "dsp-library/convolution/ConvolverChannel.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    using testsignals::noise;

    // Only whole 32-sample blocks are processed; samples past the last whole block stay at the
    // zero they were built with, so 100 input samples give 3 blocks and out[96..99] = 0.
    std::vector<float> run (ConvolverChannel& channel, const std::vector<float>& in)
    {
        std::vector<float> out (in.size());
        for (size_t t = 0; t + 32 <= in.size(); t += 32)
            channel.process (out.data() + t, in.data() + t);
        return out;
    }

    bool allFinite (const std::vector<float>& x)
    {
        for (float v : x)
            if (! std::isfinite (v))
                return false;
        return true;
    }

    // Spans both sides of 48 kHz, where the half-rate path starts, and includes rates that are not
    // common audio rates, such as 50000 and 53800.
    const double rates[] = { 16000, 22050, 24000, 32000, 44100, 48000, 50000, 53800, 88200, 96000, 192000 };
}

TEST (ConvolverChannel, FullLengthAtReferenceRateTakesTheThreeStageLayout)
{
    ConvolverChannel channel;
    const auto h = noise (ConvolverChannel::maxStoredSamples, 1u);
    ASSERT_TRUE (channel.loadImpulse (h.data(), (int) h.size(), 1.0f, 8192));
    const auto& convolver = channel.convolver();
    ASSERT_EQ (convolver.stageCount(), 3);
    EXPECT_EQ (convolver.zeroPadCount(), 0);
    // Each later stage starts at twice its own size: 256 = 2 x 128 and 1024 = 2 x 512.
    const int sizes[] = { 32, 128, 512 }, offsets[] = { 0, 256, 1024 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (convolver.stageSize (i), sizes[i]);
        EXPECT_EQ (convolver.stageOffset (i), offsets[i]);
    }
}

// At 44.1 kHz and no stretch the stored response plays one sample late (the
// resampler reads between the second and third of its window, after the two
// leading zeros), its last quarter under a raised-cosine fade.
TEST (ConvolverChannel, ImpulseGivesTheStoredResponseWithItsTailFaded)
{
    ConvolverChannel channel;
    const int length = 2048;
    const auto h = noise (3000, 2u);
    ASSERT_TRUE (channel.loadImpulse (h.data(), (int) h.size(), 1.0f, length));
    std::vector<float> in (4096, 0.0f);
    in[0] = 1.0f;
    const auto out = run (channel, in);
    // For length 2048 the fade covers the last 512 samples, from 1536 up to 2047.
    const int fadeStart = length - length / 4;
    for (int t = 0; t < 4096; ++t)
    {
        float expected = t >= 1 && t <= length ? h[(size_t) t - 1] : 0.0f;
        if (t >= fadeStart && t < length)
            expected *= (std::cos ((float) (t - fadeStart) * 3.1415f / (float) (length / 4)) + 1.0f) / 2.0f;
        // The played response is cut at length samples, so even h[2047], which would land at t =
        // 2048, is not heard.
        if (t >= length)
            expected = 0.0f;
        ASSERT_NEAR (out[(size_t) t], expected, 2.0e-5f) << t;
    }
}

TEST (ConvolverChannel, RateWithinOneHertzChangesNothing)
{
    ConvolverChannel touched, untouched;
    const auto h = noise (5000, 3u);
    ASSERT_TRUE (touched.loadImpulse (h.data(), 5000, 1.0f, 4096));
    ASSERT_TRUE (untouched.loadImpulse (h.data(), 5000, 1.0f, 4096));
    const auto input = noise (32 * 200, 4u);
    std::vector<float> a (32), b (32);
    for (int block = 0; block < 200; ++block)
    {
        // The untouched channel never gets a rate, so the bit-for-bit equality of every later
        // block shows that a 0.9 Hz change rebuilds nothing.
        if (block == 100)
            touched.setSampleRate (44100.9f);
        touched.process (a.data(), input.data() + 32 * block);
        untouched.process (b.data(), input.data() + 32 * block);
        ASSERT_EQ (a, b) << block;
    }
}

// A length other than 512 .. 8192 (powers of two) lays out and loads nothing:
// the channel keeps playing what it had.
TEST (ConvolverChannel, UnsupportedLengthIsRefused)
{
    ConvolverChannel refused, reference;
    const auto h = noise (5000, 5u), other = noise (5000, 6u);
    // Both channels load the same response at 1024, so any later accepted load on the refused one
    // would make their outputs differ.
    ASSERT_TRUE (refused.loadImpulse (h.data(), 5000, 1.0f, 1024));
    ASSERT_TRUE (reference.loadImpulse (h.data(), 5000, 1.0f, 1024));
    for (int length : { 0, 256, 3000, 1000 })
        EXPECT_FALSE (refused.loadImpulse (other.data(), 5000, 1.25f, length)) << length;
    EXPECT_EQ (refused.lengthParameter(), 1024);
    const auto input = noise (32 * 100, 7u);
    EXPECT_EQ (run (refused, input), run (reference, input));

    // Before any load there is nothing to play.
    ConvolverChannel empty;
    // An unloaded channel outputs silence, not its input.
    EXPECT_EQ (run (empty, input), std::vector<float> (input.size(), 0.0f));
}

// Every rate and both stretches resample only the stored 16802 floats (under
// AddressSanitizer any read past them stops the test); the half-rate path
// above 48 kHz runs in 16-sample blocks.
TEST (ConvolverChannel, ResamplingStaysInsideTheStoredResponse)
{
    const auto h = noise (ConvolverChannel::maxStoredSamples, 8u);
    std::vector<float> in (32 * 64, 0.0f);
    in[0] = 1.0f;
    for (double rate : rates)
        for (float stretch : { 1.0f, 1.25f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, stretch " << stretch);
            ConvolverChannel channel;
            channel.setSampleRate ((float) rate);
            ASSERT_TRUE (channel.loadImpulse (h.data(), (int) h.size(), stretch, 8192));
            // 48000 itself stays on the full-rate path; only rates above it switch to 16-sample
            // blocks.
            EXPECT_EQ (channel.runsAtHalfRate(), rate > 48000);
            EXPECT_EQ (channel.convolver().blockSize(), rate > 48000 ? 16 : 32);
            const auto out = run (channel, in);
            EXPECT_TRUE (allFinite (out));
            // The energy is nonzero only if the impulse at in[0] reached the output, so a channel
            // that silently produced zeros would fail.
            double energy = 0;
            for (float v : out)
                energy += (double) v * v;
            EXPECT_GT (energy, 0.0);
        }
}

// Reloads with the length unchanged (other responses, both stretches) on
// another thread while the audio thread runs, at every rate.
TEST (ConvolverChannelConcurrency, ReloadsWhileProcessing)
{
    // The two responses have different stored lengths, so reloads switch between a full buffer and
    // a partly filled one.
    const auto first = noise (ConvolverChannel::maxStoredSamples, 9u), second = noise (12000, 10u);
    const auto input = noise (32 * 64, 11u);
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        ConvolverChannel channel;
        channel.setSampleRate ((float) rate);
        ASSERT_TRUE (channel.loadImpulse (first.data(), (int) first.size(), 1.0f, 2048));
        std::atomic<bool> stop { false };
        std::atomic<int> loads { 0 };
        std::thread loader ([&]
        {
            // Bit 0 of i picks the response and bit 1 picks the stretch, so every four loads go
            // through all four combinations.
            for (int i = 0; ! stop.load(); ++i, ++loads)
                channel.loadImpulse ((i & 1) != 0 ? first.data() : second.data(), (i & 1) != 0 ? (int) first.size() : (int) second.size(),
                                     (i & 2) != 0 ? 1.25f : 1.0f, 2048);
        });
        std::vector<float> out (32);
        bool finite = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        // At least 400 blocks, then on until four loads have finished, with a 10 s limit so a
        // stalled loader cannot hang the test.
        for (int block = 0; block < 400 || (loads.load() < 4 && std::chrono::steady_clock::now() < giveUp); ++block)
        {
            // The input repeats every 64 blocks, so the index stays inside the 2048-sample buffer.
            channel.process (out.data(), input.data() + 32 * (block % 64));
            finite = finite && allFinite (out);
        }
        stop = true;
        loader.join();
        EXPECT_TRUE (finite);
        EXPECT_GE (loads.load(), 4);
    }
}
