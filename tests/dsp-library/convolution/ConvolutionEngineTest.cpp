#include "dsp-library/convolution/ConvolutionEngine.h"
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

    // A response that scales its input: level at sample 0, then silence.
    std::vector<float> gainResponse (float level, int count = 64)
    {
        std::vector<float> h ((size_t) count, 0.0f);
        h[0] = level;
        return h;
    }

    bool load (ConvolutionEngine& engine, const std::vector<float>& left, const std::vector<float>& right)
    {
        const float* pair[2] = { left.data(), right.data() };
        return engine.loadImpulse (pair, (int) left.size());
    }

    struct Blocks
    {
        AudioBlock in[2], out[2];
        void fill (float value)
        {
            for (auto& block : in)
                for (int i = 0; i < AudioBlock::size; ++i)
                    block[i] = value;
        }
    };
}

TEST (ConvolutionEngine, EmptyEnginePassesItsInputThrough)
{
    ConvolutionEngine engine;
    engine.setFormat (44100.0f, 2);
    Blocks b;
    const auto x = noise (64, 1u);
    b.in[0].copySamplesFrom (x.data());
    b.in[1].copySamplesFrom (x.data() + 32);
    engine.process (b.out, b.in);
    EXPECT_EQ (engine.state(), -1);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (b.out[0][i], x[(size_t) i]);
        EXPECT_EQ (b.out[1][i], x[(size_t) i + 32]);
    }
}

// A load plays from the next block on, each channel its own response; a load
// shorter than 32 samples empties the engine at the next block.
TEST (ConvolutionEngine, LoadPlaysFromTheNextBlockAndShortLoadEmpties)
{
    ConvolutionEngine engine;
    engine.setFormat (44100.0f, 2);
    const auto left = noise (1000, 2u), right = noise (1000, 3u);
    ASSERT_TRUE (load (engine, left, right));
    Blocks b;
    std::vector<float> outLeft, outRight;
    for (int block = 0; block < 40; ++block)
    {
        b.fill (0.0f);
        if (block == 0)
            b.in[0][0] = b.in[1][0] = 1.0f;
        engine.process (b.out, b.in);
        outLeft.insert (outLeft.end(), b.out[0].data(), b.out[0].data() + 32);
        outRight.insert (outRight.end(), b.out[1].data(), b.out[1].data() + 32);
    }
    EXPECT_EQ (engine.state(), 0);
    for (size_t t = 0; t < outLeft.size(); ++t)
    {
        ASSERT_NEAR (outLeft[t], t < left.size() ? left[t] : 0.0f, 1.0e-5f) << t;
        ASSERT_NEAR (outRight[t], t < right.size() ? right[t] : 0.0f, 1.0e-5f) << t;
    }

    const std::vector<float> tooShort (31, 0.5f);
    ASSERT_TRUE (load (engine, tooShort, tooShort));
    b.fill (0.25f);
    engine.process (b.out, b.in);
    EXPECT_EQ (engine.state(), -1);
    EXPECT_EQ (b.out[0][5], 0.25f);
    EXPECT_EQ (b.out[1][31], 0.25f);
}

// The crossfade takes 0.2 s: 276 blocks at 44.1 kHz, the level moving
// straight from the old response's to the new one's.
TEST (ConvolutionEngine, CrossfadeTakesTwoHundredSeventySixBlocksAt44k)
{
    ConvolutionEngine engine;
    engine.setFormat (44100.0f, 1);
    const auto one = gainResponse (1.0f), two = gainResponse (2.0f);
    ASSERT_TRUE (load (engine, one, one));
    Blocks b;
    b.fill (1.0f);
    for (int block = 0; block < 10; ++block)
        engine.process (b.out, b.in);
    EXPECT_NEAR (b.out[0][0], 1.0f, 1e-6f);

    ASSERT_TRUE (load (engine, two, two));
    int crossfading = 0;
    float previous = 1.0f;
    for (int block = 0; block < 400; ++block)
    {
        // Every block that mixes the two: from the one that takes the load to
        // the one that ends the fade.
        const int before = engine.state();
        engine.process (b.out, b.in);
        if (before == 1 || engine.state() == 1)
            ++crossfading;
        EXPECT_GE (b.out[0][0], previous - 1e-6f);
        previous = b.out[0][0];
    }
    EXPECT_EQ (crossfading, 276);
    EXPECT_EQ (engine.state(), 0);
    EXPECT_NEAR (b.out[0][0], 2.0f, 1e-6f);
}

// A third load during a crossfade waits as the queued one; a fourth replaces
// it, so the engine fades on to the fourth and never plays the third.
TEST (ConvolutionEngine, LoadDuringCrossfadeReplacesTheQueuedOne)
{
    ConvolutionEngine engine;
    engine.setFormat (44100.0f, 1);
    Blocks b;
    b.fill (1.0f);
    const std::vector<float> levels[] = { gainResponse (1.0f), gainResponse (2.0f), gainResponse (3.0f), gainResponse (4.0f) };
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE (load (engine, levels[i], levels[i]));
        engine.process (b.out, b.in);
        EXPECT_EQ (engine.state(), i == 0 ? 0 : 1) << i;
    }
    // Both orders of arrival: taken one at a time above, and two loads
    // between blocks (the newer replaces the one not yet taken).
    ASSERT_TRUE (load (engine, levels[2], levels[2]));
    ASSERT_TRUE (load (engine, levels[3], levels[3]));

    for (int block = 0; block < 2000 && engine.state() != 0; ++block)
    {
        engine.process (b.out, b.in);
        EXPECT_LE (engine.retiredCount(), ConvolutionEngine::maxRetiredPairs);
    }
    EXPECT_EQ (engine.state(), 0);
    engine.process (b.out, b.in);
    EXPECT_NEAR (b.out[0][0], 4.0f, 1e-6f);
    engine.freeRetired();
    EXPECT_EQ (engine.retiredCount(), 0);
}

TEST (ConvolutionEngine, RefusesWhatItCannotHold)
{
    ConvolutionEngine engine;
    engine.setFormat (192000.0f, 2);
    const auto h = noise (1000, 4u);
    const float* missingRight[2] = { h.data(), nullptr };
    EXPECT_FALSE (engine.loadImpulse (missingRight, 1000));
    EXPECT_FALSE (engine.loadImpulse (nullptr, 1000));

    // 4 M samples at 44.1 kHz come to 8.7 M at the half rate of 192 kHz.
    const std::vector<float> huge (4000000, 0.0f);
    const float* pair[2] = { huge.data(), huge.data() };
    EXPECT_FALSE (engine.loadImpulse (pair, (int) huge.size()));

    Blocks b;
    b.fill (0.5f);
    engine.process (b.out, b.in);
    EXPECT_EQ (engine.state(), -1);
}

// Loads (and emptying loads) on another thread while the audio thread runs,
// at every rate: nothing read out of bounds, no race, the output stays
// finite and the retired list bounded.
TEST (ConvolutionEngineConcurrency, LoadsWhileAudioRuns)
{
    const auto longer = noise (20000, 5u), shorter = noise (3000, 6u), tiny = noise (10, 7u);
    for (double rate : { 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        ConvolutionEngine engine;
        engine.setFormat ((float) rate, 2);
        std::atomic<bool> stop { false };
        std::atomic<int> loads { 0 };
        std::thread loader ([&]
        {
            for (int i = 0; ! stop.load(); ++i, ++loads)
            {
                const auto& h = i % 5 == 4 ? tiny : (i & 1) != 0 ? shorter : longer;
                const float* pair[2] = { h.data(), h.data() };
                engine.loadImpulse (pair, (int) h.size());
            }
        });
        Blocks b;
        const auto x = noise (32, 8u);
        b.in[0].copySamplesFrom (x.data());
        b.in[1].copySamplesFrom (x.data());
        bool finite = true;
        int mostRetired = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        for (int block = 0; block < 600 || (loads.load() < 10 && std::chrono::steady_clock::now() < giveUp); ++block)
        {
            engine.process (b.out, b.in);
            for (int i = 0; i < 32; ++i)
                finite = finite && std::isfinite (b.out[0][i]) && std::isfinite (b.out[1][i]);
            mostRetired = std::max (mostRetired, engine.retiredCount());
        }
        stop = true;
        loader.join();
        EXPECT_TRUE (finite);
        EXPECT_GE (loads.load(), 10);
        EXPECT_LE (mostRetired, ConvolutionEngine::maxRetiredPairs);
    }
}
