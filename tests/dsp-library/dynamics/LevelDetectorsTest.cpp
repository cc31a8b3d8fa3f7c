#include "dsp-library/dynamics/LevelDetectors.h"
#include "dsp-library/filters/ToneSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr int blockSize = AudioBlock::size;

    void fill (float* block, float value)
    {
        for (int i = 0; i < blockSize; ++i)
            block[i] = value;
    }
}

TEST (GateEnvelope, RisesThroughTheHoldThenReleasesAndSnapsToZero)
{
    GateEnvelope gate; // -50 dB, 1 ms attack, 0.2 s release, hold 4410 samples
    EXPECT_EQ (gate.getHoldLength(), 4410);

    alignas (16) float loud[blockSize], quiet[blockSize], gain[blockSize];
    fill (loud, 0.1f);
    fill (quiet, 0.001f); // -60 dB
    for (int b = 0; b < 20; ++b)
        gate.process (gain, loud);

    // Quiet blocks 1..137 (counter 32..4384) still rise; the 138th releases.
    float previous = gate.level();
    for (int b = 1; b <= 137; ++b)
    {
        gate.process (gain, quiet);
        ASSERT_GE (gate.level(), previous) << b;
        previous = gate.level();
    }
    gate.process (gain, quiet);
    EXPECT_LT (gain[blockSize - 1], previous);
    EXPECT_LT (gain[0], previous);

    // It falls until it snaps to exactly 0.
    int blocks = 0;
    while (gate.level() != 0.0f && blocks < 100000)
    {
        gate.process (gain, quiet);
        ++blocks;
    }
    EXPECT_EQ (gate.level(), 0.0f);
    EXPECT_LT (blocks, 1000);
}

TEST (GateEnvelope, HoursOfSilenceNeverReopenTheGate)
{
    // 2^31 / 32 blocks is about 13.5 hours at 44.1 kHz: a counter that kept
    // growing would wrap round to below the hold length and reopen.
    GateEnvelope gate;
    alignas (16) float quiet[blockSize], gain[blockSize];
    fill (quiet, 0.0f);
    const long long blocks = (1LL << 31) / blockSize + 1000;
    for (long long b = 0; b < blocks; ++b)
        gate.process (gain, quiet);

    EXPECT_GE (gate.getHoldCounter(), GateEnvelope::holdCeiling - blockSize); // stopped, not wrapped
    EXPECT_EQ (gate.level(), 0.0f);
    EXPECT_EQ (gain[blockSize - 1], 0.0f);
}

TEST (PeakHoldDetector, HoldsEachPeakForTheHoldLength)
{
    PeakHoldDetector detector;
    EXPECT_EQ (detector.getHoldLength(), 441);

    alignas (16) float in[blockSize], out[blockSize];
    fill (in, 0.0f);
    in[0] = 0.8f;
    detector.process (out, in);
    in[0] = 0.0f;

    // 441 samples of hold: through block 13 (sample 447 > 441 ends it).
    for (int b = 1; b < 13; ++b)
    {
        detector.process (out, in);
        ASSERT_EQ (detector.getEnvelope(), 0.8f) << b;
    }
    detector.process (out, in);
    detector.process (out, in);
    EXPECT_LT (detector.getEnvelope(), 0.8f);

    // The output is the envelope through the smoother: it rose, and stays finite.
    EXPECT_GT (out[blockSize - 1], 0.0f);
    EXPECT_LT (out[blockSize - 1], 0.8f);
}

TEST (DynamicSaturator, SettlesWhereTheOutputMeetsItsOwnEnvelope)
{
    DynamicSaturator saturator;

    // A lone small sample passes unchanged (no envelope yet, inside the knees).
    alignas (16) float block[blockSize];
    fill (block, 0.0f);
    block[0] = 0.3f;
    saturator.process (block, 1.0f);
    EXPECT_EQ (block[0], 0.3f);
    saturator.reset();

    // A steady input v settles where y = v e^(-12 y^3) and the envelope equals y.
    const float v = 0.5f;
    for (int b = 0; b < 44100 * 4 / blockSize; ++b)
    {
        fill (block, v);
        saturator.process (block, 1.0f);
    }
    double y = 0.3;
    for (int i = 0; i < 200; ++i)
        y = 0.5 * (y + v * std::exp (-12.0 * y * y * y));
    EXPECT_NEAR (block[blockSize - 1], y, 2e-3);
    EXPECT_NEAR (saturator.getEnvelope(), y, 2e-3);

    // Drive and gains multiply the input; the clipper bounds what comes out.
    saturator.reset();
    saturator.setOutputGain (10.0f);
    fill (block, 0.5f);
    saturator.process (block, 1.0f);
    EXPECT_NEAR (block[0], 1.4f, 1e-6f);
    saturator.setClipLevel (0.5f);
    fill (block, 0.5f);
    saturator.process (block, 1.0f);
    EXPECT_LE (block[blockSize - 1], 0.5f);
}

TEST (ToneSweep, BypassesFromTwentyKilohertzAndSlewsBetween)
{
    ToneSweep sweep;
    sweep.setFormat (44100.0f, 2);
    EXPECT_TRUE (sweep.isBypassed());

    alignas (16) float left[blockSize], right[blockSize];
    for (int i = 0; i < blockSize; ++i)
        left[i] = right[i] = std::sin (0.7f * (float) i);
    std::vector<float> original (left, left + blockSize);

    sweep.setEndpoint (0, 20000.0f);
    sweep.setEndpoint (1, 200.0f);
    sweep.setPosition (0.0f); // exactly 20 kHz
    sweep.process (left, right);
    EXPECT_EQ (std::vector<float> (left, left + blockSize), original);

    // At 200 Hz a step rises at the corner and falls at six times it: one
    // block of rise leaves (1 - rise) to go, one block of fall about its sixth power.
    sweep.setPosition (1.0f);
    EXPECT_FALSE (sweep.isBypassed());
    sweep.reset();
    fill (left, 1.0f);
    fill (right, 1.0f);
    sweep.process (left, right);
    const float rise = left[blockSize - 1];
    EXPECT_EQ (right[blockSize - 1], rise);
    EXPECT_GT (rise, 0.3f);
    EXPECT_LT (rise, 0.9f);

    for (int b = 0; b < 100; ++b)
    {
        fill (left, 1.0f);
        sweep.process (left, right);
    }
    fill (left, 0.0f);
    sweep.process (left, right);
    const float remaining = left[blockSize - 1];
    EXPECT_GT (remaining, 0.0f);
    EXPECT_LT (remaining, std::pow (1.0f - rise, 4.0f));
    EXPECT_GT (remaining, std::pow (1.0f - rise, 8.0f));
}
