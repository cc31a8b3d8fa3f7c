#include "engine/dsp/DelayLine.h"
#include "engine/dsp/ModulatedDelayLine.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

static_assert (! std::is_copy_constructible_v<DelayLine>, "a copy would share or duplicate a buffer by accident");

namespace
{
    constexpr int B = DelayLine::blockSize;

    using BlockOp = std::function<void (float*, const float*)>;

    // Runs a whole signal through a 32-sample block operation.
    std::vector<float> runBlocks (const std::vector<float>& input, const BlockOp& op)
    {
        std::vector<float> output (input.size());
        alignas (16) float in[B];
        alignas (16) float out[B];
        for (std::size_t start = 0; start + B <= input.size(); start += B)
        {
            for (int k = 0; k < B; ++k)
                in[k] = input[start + (std::size_t) k];
            op (out, in);
            for (int k = 0; k < B; ++k)
                output[start + (std::size_t) k] = out[k];
        }
        return output;
    }

    std::vector<float> impulse (int length, int at = 0)
    {
        std::vector<float> x ((std::size_t) length, 0.0f);
        x[(std::size_t) at] = 1.0f;
        return x;
    }

    std::vector<float> ramp (int length, float start = 1.0f)
    {
        std::vector<float> x ((std::size_t) length);
        for (int n = 0; n < length; ++n)
            x[(std::size_t) n] = start + (float) n;
        return x;
    }

    BlockOp delayOf (DelayLine& line) { return [&line] (float* o, const float* i) { line.process (o, i); }; }
}

TEST (DelayLine, SizeIsTheNextPowerOfTwoAndTheDelayHalfOfIt)
{
    struct Case { int maximum, size, delay; };
    for (const auto& c : { Case { 1000, 1024, 512 }, Case { 1024, 1024, 512 }, Case { 1025, 2048, 1024 },
                           Case { 1, 1, 0 }, Case { 0, 1, 0 }, Case { -5, 1, 0 } })
    {
        DelayLine line (c.maximum);
        EXPECT_EQ (line.getSize(), c.size) << c.maximum;
        EXPECT_EQ (line.getDelay(), c.delay) << c.maximum;
        EXPECT_FALSE (line.isActive());
    }

    DelayLine defaultLine;
    EXPECT_EQ (defaultLine.getSize(), 16384);
    EXPECT_FLOAT_EQ (defaultLine.getGain(), 0.5f);
}

TEST (DelayLine, SetDelayIsLimitedToTheSize)
{
    DelayLine line (4096);
    line.setDelay (5000);
    EXPECT_EQ (line.getDelay(), 4095);
    line.setDelay (-3);
    EXPECT_EQ (line.getDelay(), 0);
}

TEST (DelayLine, ProcessDelaysEverySampleExactlyAcrossTheWrap)
{
    // A 256-sample line wraps every eight blocks; 40 blocks cross it often.
    // Delays below a block read samples of the block being written.
    for (const int d : { 0, 1, 20, 31, 32, 33, 64, 100, 200, 224, 255 })
    {
        DelayLine line (256);
        line.setDelay (d);
        line.clear();
        const auto x = ramp (40 * B);
        const auto y = runBlocks (x, delayOf (line));
        for (int n = 0; n < (int) x.size(); ++n)
            ASSERT_EQ (y[(std::size_t) n], n >= d ? x[(std::size_t) (n - d)] : 0.0f) << "delay " << d << " sample " << n;
    }
}

TEST (DelayLine, ImpulseInBlockKComesOutInBlockKPlusTwoWithDelay64)
{
    DelayLine line (1024);
    line.setDelay (64);
    line.clear();
    const auto y = runBlocks (impulse (8 * B, 3 * B + 5), delayOf (line));
    for (int n = 0; n < 8 * B; ++n)
        EXPECT_EQ (y[(std::size_t) n], n == 5 * B + 5 ? 1.0f : 0.0f) << n;
}

TEST (DelayLine, LengtheningInsertsSilenceShorteningSkipsAhead)
{
    // Delay 100, then the delay changes at block 20.
    const auto run = [] (int newDelay)
    {
        DelayLine line (1024);
        line.setDelay (100);
        line.clear();
        const auto x = ramp (60 * B);
        std::vector<float> y;
        int block = 0;
        runBlocks (x, [&] (float* o, const float* i)
        {
            if (block++ == 20)
                line.setDelay (newDelay);
            line.process (o, i);
            y.insert (y.end(), o, o + B);
        });
        return y;
    };

    const int change = 20 * B;

    const auto longer = run (300);
    for (int n = change; n < change + 200; ++n)
        ASSERT_EQ (longer[(std::size_t) n], 0.0f) << n;
    for (int n = change + 200; n < 60 * B; ++n)
        ASSERT_EQ (longer[(std::size_t) n], 1.0f + (float) (n - 300)) << n; // the older signal follows, continuous

    const auto shorter = run (40);
    EXPECT_EQ (shorter[(std::size_t) change - 1], 1.0f + (float) (change - 1 - 100));
    for (int n = change; n < 60 * B; ++n)
        ASSERT_EQ (shorter[(std::size_t) n], 1.0f + (float) (n - 40)) << n;

    // The same delay again must not wipe the line.
    const auto same = run (100);
    for (int n = change; n < 60 * B; ++n)
        ASSERT_EQ (same[(std::size_t) n], 1.0f + (float) (n - 100)) << n;
}

TEST (DelayLine, InactiveLineOnlyStoresTheDelayUntilCleared)
{
    DelayLine line (512);
    line.setDelay (40);
    line.clear();
    EXPECT_TRUE (line.isActive());
    const auto y = runBlocks (impulse (4 * B), delayOf (line));
    EXPECT_EQ (y[40], 1.0f);
}

TEST (DelayLine, CombEchoesHalveEveryPass)
{
    for (const int d : { 50, 64, 97 })
    {
        DelayLine line (1024);
        line.setDelay (d);
        line.setGain (0.5f);
        line.clear();
        const auto y = runBlocks (impulse (16 * B), [&] (float* o, const float* i) { line.processComb (o, i); });
        for (int n = 0; n < 16 * B; ++n)
        {
            const float expected = (n > 0 && n % d == 0) ? std::pow (0.5f, (float) (n / d - 1)) : 0.0f;
            ASSERT_FLOAT_EQ (y[(std::size_t) n], expected) << "delay " << d << " sample " << n;
        }
    }
}

TEST (DelayLine, AllpassKeepsEnergyAndHasTheAllpassImpulseResponse)
{
    const float g = 0.6f;
    DelayLine line (1024);
    line.setDelay (37);
    line.setGain (g);
    line.clear();
    const auto y = runBlocks (impulse (400 * B), [&] (float* o, const float* i) { line.processAllpass (o, i); });

    EXPECT_FLOAT_EQ (y[0], -g);
    EXPECT_FLOAT_EQ (y[37], 1.0f - g * g);
    EXPECT_FLOAT_EQ (y[74], g * (1.0f - g * g));
    EXPECT_EQ (y[36], 0.0f);

    double energy = 0.0;
    for (float v : y)
        energy += (double) v * v;
    EXPECT_NEAR (energy, 1.0, 1.0e-5);
}

// A line told how far back it is read circles through a ring that holds
// that reach and its delay, and puts out what a line circling through its
// whole buffer puts out: across wraps, delays lengthened past the ring
// (which grows, keeping the stream), shortened, and clears that shrink the
// ring over samples a larger one wrote before.
TEST (DelayLine, ARingSizedForTheReachSoundsLikeTheWholeBuffer)
{
    struct Step { int block, delay; bool clear; };
    struct Case { const char* name; int reach; std::vector<Step> steps; int ringAtStart; };
    const Case cases[] = {
        { "short delay, many wraps", 0, { { 0, 100, true } }, 256 },
        { "lengthened past the ring", 0, { { 0, 100, true }, { 30, 900, false }, { 80, 3000, false } }, 256 },
        { "shortened, then lengthened again", 0, { { 0, 2000, true }, { 40, 60, false }, { 90, 1500, false } }, 4096 },
        { "cleared smaller over a larger ring's samples, then grown", 0,
          { { 0, 3000, true }, { 150, 200, true }, { 160, 3500, false } }, 4096 },
        { "cleared smaller, then cleared larger again", 0,
          { { 0, 3000, true }, { 150, 200, true }, { 160, 3500, true } }, 4096 },
        { "taps beyond the delay", 700, { { 0, 40, true }, { 50, 300, false } }, 1024 },
    };

    for (const auto& c : cases)
    {
        DelayLine tight (8192), whole (8192);
        tight.reserveReach (c.reach);
        const auto x = ramp (240 * B, 0.5f);
        alignas (16) float outTight[B], outWhole[B], tapTight[B], tapWhole[B];
        std::size_t next = 0;

        for (int block = 0; block < 240; ++block)
        {
            for (; next < c.steps.size() && c.steps[next].block == block; ++next)
                for (auto* line : { &tight, &whole })
                {
                    line->setDelay (c.steps[next].delay);
                    if (c.steps[next].clear)
                        line->clear();
                }
            if (block == 0)
            {
                EXPECT_EQ (tight.getRingSize(), c.ringAtStart) << c.name;
            }

            tight.process (outTight, x.data() + block * B);
            whole.process (outWhole, x.data() + block * B);
            for (int k = 0; k < B; ++k)
                ASSERT_EQ (outTight[k], outWhole[k]) << c.name << ", block " << block << ", sample " << k;

            if (c.reach > 0)
            {
                tight.readTap (tapTight, c.reach);
                whole.readTap (tapWhole, c.reach);
                for (int k = 0; k < B; ++k)
                    ASSERT_EQ (tapTight[k], tapWhole[k]) << c.name << ", tap, block " << block;
            }
        }
        EXPECT_LE (tight.getRingSize(), 4096) << c.name;
        EXPECT_EQ (whole.getRingSize(), 8192) << c.name;
    }
}

// Reserved on an active line, a longer reach grows the ring at once: the
// samples the ring held stay readable, none is read from an overwritten place.
TEST (DelayLine, ALongerReachGrowsTheRingOfARunningLine)
{
    DelayLine line (4096);
    line.reserveReach (0);
    line.setDelay (40);
    line.clear();
    EXPECT_EQ (line.getRingSize(), 128);

    const auto x = ramp (100 * B);
    alignas (16) float out[B];
    for (int block = 0; block < 100; ++block)
    {
        if (block == 60)
        {
            line.reserveReach (1000);
            EXPECT_EQ (line.getRingSize(), 2048);
        }
        line.process (out, x.data() + block * B);
        if (block >= 60)
        {
            // What the ring held when it grew (its last 128 samples) and all
            // written since read back exactly; older samples are silence.
            alignas (16) float tap[B];
            const int tapDelay = std::min (96 + (block - 60) * B, 1000);
            line.readTap (tap, tapDelay);
            for (int k = 0; k < B; ++k)
            {
                const int n = block * B + k - tapDelay;
                ASSERT_EQ (tap[k], n >= 60 * B - 128 ? x[(std::size_t) n] : 0.0f) << block << " " << k;
            }
        }
    }
}

// A modulated line's ring holds its swing: with a tight ring it reads what
// a line circling through its whole buffer reads, through swings set within
// the limit while it runs.
TEST (ModulatedDelayLine, ARingThatHoldsTheSwingSoundsLikeTheWholeBuffer)
{
    ModulatedDelayLine tight (8192), whole (8192);
    tight.reserveReach (0);
    tight.limitSwing (60);
    for (auto* line : { &tight, &whole })
    {
        line->setSampleRate (44100.0f);
        line->setModulation (10, 3.0f);
        line->setDelay (300);
        line->setGain (0.5f);
        line->reset (0.25f);
    }
    EXPECT_EQ (tight.getRingSize(), 512);

    const auto x = ramp (300 * B, -20.0f);
    alignas (16) float outTight[B], outWhole[B];
    for (int block = 0; block < 300; ++block)
    {
        if (block == 100)
            for (auto* line : { &tight, &whole })
                line->setModulation (60, 5.0f);
        tight.processAllpass (outTight, x.data() + block * B);
        whole.processAllpass (outWhole, x.data() + block * B);
        for (int k = 0; k < B; ++k)
            ASSERT_EQ (outTight[k], outWhole[k]) << block << " " << k;
    }
    EXPECT_EQ (tight.getRingSize(), 512);
}

TEST (DelayLine, TapsReadTheBlockLastWrittenThatFarBack)
{
    DelayLine line (256);
    line.clear();
    const auto x = ramp (20 * B);
    alignas (16) float out[B];

    for (int block = 0; block < 20; ++block)
        line.write (x.data() + block * B);

    const int last = 19 * B;
    for (const int tap : { 0, 1, 31, 32, 100, 224 })
    {
        line.readTap (out, tap);
        for (int k = 0; k < B; ++k)
            ASSERT_EQ (out[k], x[(std::size_t) (last + k - tap)]) << tap;

        line.readTapScaled (out, tap, -0.5f);
        EXPECT_EQ (out[3], -0.5f * x[(std::size_t) (last + 3 - tap)]);

        line.addTap (out, tap, 2.0f);
        EXPECT_FLOAT_EQ (out[3], 1.5f * x[(std::size_t) (last + 3 - tap)]);
    }
}

// A block made where it goes (in the buffer, or in scratch across the
// wrap) and the output then read as a tap give what process gives, for every
// delay that leaves the output unwritten; a longer one is read first.
TEST (DelayLine, BlocksMadeInPlaceComeOutAsProcessWouldGive)
{
    for (const int d : { 0, 1, 31, 32, 100, 224, 225, 255 })
    {
        DelayLine line (256);
        line.setDelay (d);
        line.clear();
        EXPECT_EQ (line.outputReadableAfterWrite(), d <= 256 - B) << d;

        const auto x = ramp (40 * B);
        alignas (16) float scratch[B];
        const auto y = runBlocks (x, [&] (float* out, const float* in)
        {
            if (! line.outputReadableAfterWrite())
            {
                line.peek (out);
                line.write (in);
                return;
            }
            float* const target = line.writeTarget (scratch);
            std::copy (in, in + B, target);
            line.commitWrite (target);
            const TapRead read = line.outputRead (1.0f);
            vectorKernels().taps (out, &read, 1, true);
        });
        for (int n = 0; n < (int) x.size(); ++n)
            ASSERT_EQ (y[(std::size_t) n], n >= d ? x[(std::size_t) (n - d)] : 0.0f) << "delay " << d << " sample " << n;
    }
}

TEST (DelayLine, ModulatedTapFollowsASlowlyMovingFractionalDelay)
{
    // A slow sine read through a delay sweeping from 10 to 60 samples in
    // fractional steps must match the sine at that fractional delay.
    const double w = 0.05;
    DelayLine line (1024);
    line.clear();
    alignas (16) float in[B];
    alignas (16) float out[B];
    std::int32_t position = 10 << 16;
    double worst = 0.0;

    for (int block = 0; block < 200; ++block)
    {
        for (int k = 0; k < B; ++k)
            in[k] = (float) std::sin (w * (block * B + k));
        line.write (in);

        const float endDelay = 10.0f + 50.0f * (float) block / 200.0f + 0.37f;
        for (auto& s : out)
            s = 0.0f;
        const std::int32_t start = position;
        position = line.addModulatedTap (out, start, endDelay, 2.0f);
        EXPECT_NEAR ((double) position / 65536.0, endDelay, 32.0 / 65536.0);

        if (block < 40)
            continue;
        const std::int32_t step = (position - start) / B;
        for (int k = 0; k < B; ++k)
        {
            const double d = (double) (start + k * step) / 65536.0;
            const double expected = 2.0 * std::sin (w * (block * B + k - d));
            worst = std::max (worst, std::fabs (out[k] - expected));
        }
    }
    EXPECT_LT (worst, 2.0e-4);
}

TEST (DelayLine, ModulatedTapNeverReadsAheadOfTheWritePosition)
{
    // A ramp makes any sample a buffer old stand out by hundreds.
    DelayLine line (256);
    line.clear();
    const auto x = ramp (30 * B, 1000.0f);
    alignas (16) float out[B];
    std::int32_t position = 0;
    for (int block = 0; block < 30; ++block)
    {
        line.write (x.data() + block * B);
        for (auto& s : out)
            s = 0.0f;
        position = line.addModulatedTap (out, position, block % 2 == 0 ? -40.0f : 0.5f, 1.0f);
        EXPECT_EQ (position, 2 << 16);
        for (int k = 0; k < B && block > 2; ++k)
            ASSERT_NEAR (out[k], x[(std::size_t) (block * B + k - 2)], 1.0e-3f) << block << " " << k;
    }
}

TEST (ModulatedDelayLine, ResetAtHalfACycleStartsAtMinusTheDepth)
{
    ModulatedDelayLine line (1024);
    line.setDelay (200);
    line.setModulation (10, 0.5f);
    line.reset (0.5f);
    EXPECT_TRUE (line.isActive());
    EXPECT_EQ (line.getCurrentOffset(), -10 * 65536);

    line.reset (0.0f); // triangle +1 at the start of the cycle
    EXPECT_NEAR ((double) line.getCurrentOffset() / 65536.0, 10.0, 0.01);
}

TEST (ModulatedDelayLine, UnmodulatedAllpassEqualsThePlainAllpass)
{
    ModulatedDelayLine modulated (1024);
    DelayLine plain (1024);
    for (DelayLine* l : { (DelayLine*) &modulated, &plain })
    {
        l->setDelay (45);
        l->setGain (-0.56f);
    }
    modulated.setModulation (0, 1.0f);
    modulated.reset (0.0f);
    plain.clear();

    const auto x = ramp (50 * B);
    const auto a = runBlocks (x, [&] (float* o, const float* i) { modulated.processAllpass (o, i); });
    const auto b = runBlocks (x, [&] (float* o, const float* i) { plain.processAllpass (o, i); });
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_FLOAT_EQ (a[n], b[n]) << n;
}

TEST (ModulatedDelayLine, DelayFollowsTheLfoAndNeverFallsBelowTwoSamples)
{
    // With gain 0 the allpass is a plain modulated delay, so a ramp shows the
    // delay directly: out = n - delay. Delay 4 with depth 40 would swing to
    // -36 samples, i.e. into audio a buffer old, without the floor.
    ModulatedDelayLine line (256);
    line.setDelay (4);
    line.setGain (0.0f);
    line.setSampleRate (44100.0f);
    line.setModulation (40, 20.0f);
    line.reset (0.0f);

    const auto x = ramp (400 * B, 0.0f);
    const auto y = runBlocks (x, [&] (float* o, const float* i) { line.processAllpass (o, i); });

    float smallest = 1.0e9f, largest = -1.0e9f;
    for (std::size_t n = 100; n < x.size(); ++n)
    {
        const float delay = x[n] - y[n];
        smallest = std::min (smallest, delay);
        largest = std::max (largest, delay);
    }
    EXPECT_NEAR (smallest, 2.0f, 0.01f);
    EXPECT_NEAR (largest, 44.0f, 0.5f); // the full upward swing survives
}
