/*
 * Checks the waveshaper's transfer curves and the envelope follower's coefficients and responses.
 * The curve tests probe shape() point by point, with slopes taken by central difference, against
 * three things: the identity between the knee starts, the limits beyond the knee ends, and
 * monotonicity. The process tests cover clipping, drive and the virtual buffer operation. The
 * follower tests set the sample rate and times first, because every coefficient read back derives
 * from them. They then feed 32-sample blocks and compare the envelope with exponential time
 * constants, hold lengths and smoothed results.
 */
#include "dsp-library/dynamics/EnvelopeFollower.h"
#include "dsp-library/dynamics/Waveshaper.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
    float slopeAt (const Waveshaper& w, float x)
    {
        const float h = 1.0e-3f;
        // Central difference over ±h. Callers probe 2e-3 × scale inside a knee, beyond h for every
        // case here, so the difference never straddles a joint.
        return (w.shape (x + h) - w.shape (x - h)) / (2.0f * h);
    }
}

TEST (Waveshaper, KneesMeetTheLineAndTheLimitsSmoothly)
{
    // The spring's curve: knees over 0.75..1.45 towards 1.1 and -0.6..-2.6 towards -1.6.
    const struct
    {
        // a and b are the upper and lower limits, c and d where the upper and lower knees begin.
        // For quadratic knees the ends are 2a - c and 2b - d (2 × 1.1 - 0.75 = 1.45). For sine
        // knees they are c + (a - c)π/2 and d + (b - d)π/2.
        int type;
        float a, b, c, d;
        float upperEnd, lowerEnd;
    } cases[] = {
        { Waveshaper::quadraticKnees, 1.1f, -1.6f, 0.75f, -0.6f, 1.45f, -2.6f },
        { Waveshaper::quadraticKneesAlt, 1.1f, -1.6f, 0.75f, -0.6f, 1.45f, -2.6f },
        { Waveshaper::sineKnees, 1.1f, -1.6f, 0.75f, -0.6f, 0.75f + 0.35f * 1.5707963f, -0.6f - 1.0f * 1.5707963f },
        { Waveshaper::quadraticKnees, 200.0f, -110.0f, 90.0f, -60.0f, 310.0f, -160.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "type " << c.type << ", limits " << c.a << " " << c.b);
        Waveshaper w;
        w.configure (c.type, c.a, c.b, c.c, c.d);
        // Tolerances and probe steps scale with the upper limit, so the case with limits in the
        // hundreds is held to the same relative precision.
        const float scale = c.a;

        for (float x = c.d; x <= c.c; x += (c.c - c.d) / 50.0f)
            ASSERT_FLOAT_EQ (w.shape (x), x);

        EXPECT_NEAR (w.shape (c.c), c.c, 1e-6f * scale);
        // Just above c the slope is still 1, so the knee leaves the line without a corner.
        EXPECT_NEAR (slopeAt (w, c.c + 2e-3f * scale), 1.0f, 0.02f);
        EXPECT_NEAR (w.shape (c.upperEnd), c.a, 1e-5f * scale);
        // Just below the knee's end the slope has fallen to 0, so the limit is met flatly; past it
        // the output is the limit exactly.
        EXPECT_NEAR (slopeAt (w, c.upperEnd - 2e-3f * scale), 0.0f, 0.02f);
        EXPECT_EQ (w.shape (c.upperEnd + 5.0f * scale), c.a);

        // The lower knee mirrors the upper one: it reaches b at its end, has slope 1 where it
        // leaves the line at d, and gives exactly b beyond.
        EXPECT_NEAR (w.shape (c.lowerEnd), c.b, 1e-5f * scale);
        EXPECT_NEAR (slopeAt (w, c.d - 2e-3f * scale), 1.0f, 0.02f);
        EXPECT_EQ (w.shape (c.lowerEnd - 5.0f * scale), c.b);

        // Monotonic all the way.
        float previous = w.shape (c.lowerEnd * 2.0f);
        // Scans out to twice each knee end in steps of 1% of the upper limit; any dip inside a
        // knee fails here.
        for (float x = c.lowerEnd * 2.0f; x < c.upperEnd * 2.0f; x += 0.01f * scale)
        {
            const float y = w.shape (x);
            ASSERT_GE (y, previous) << x;
            previous = y;
        }
    }
}

TEST (Waveshaper, UpperKneeAloneHardClipAndDrive)
{
    Waveshaper w;
    w.configure (Waveshaper::upperKnee, 1.0f, -1.0f, 0.5f, -0.5f);
    EXPECT_EQ (w.shape (-5.0f), -5.0f); // no lower knee
    // 1.5 is the knee's end, 2a - c. At x = 1 the knee gives 1 - 0.5² / (4 × 0.5) = 0.875.
    EXPECT_NEAR (w.shape (1.5f), 1.0f, 1e-6f);
    EXPECT_NEAR (w.shape (1.0f), 1.0f - 0.25f / 2.0f, 1e-6f); // x - (x - c)^2 / (4 (a - c))

    w.configure (Waveshaper::hardClip, 0.8f, -0.4f, 0.0f, 0.0f);
    float samples[4] = { 2.0f, -2.0f, 0.3f, -0.3f };
    w.process (samples, 4);
    EXPECT_EQ (samples[0], 0.8f);
    EXPECT_EQ (samples[1], -0.4f);
    EXPECT_EQ (samples[2], 0.3f);

    // With drive, hard clipping adds the clipped, driven sample to the dry one ...
    float driven[3] = { 0.5f, -0.5f, 0.1f };
    // With drive 4, 0.5 becomes 2, which clips to 0.8 and adds to the dry 0.5 for 1.3. Likewise -2
    // clips to -0.4, giving -0.9, and 0.4 passes unclipped, giving 0.5.
    w.process (driven, 3, 4.0f);
    EXPECT_FLOAT_EQ (driven[0], 0.5f + 0.8f);
    EXPECT_FLOAT_EQ (driven[1], -0.5f - 0.4f);
    EXPECT_FLOAT_EQ (driven[2], 0.1f + 0.4f);

    // ... the soft curves replace it.
    w.configure (Waveshaper::quadraticKnees, 1.0f, -1.0f, 0.5f, -0.5f);
    float soft[1] = { 0.2f };
    // 0.2 × 2 = 0.4 lies inside the linear span (c = 0.5), so the output is just the driven
    // sample.
    w.process (soft, 1, 2.0f);
    EXPECT_FLOAT_EQ (soft[0], 0.4f);
}

TEST (Waveshaper, KneesWithoutWidthClipHardAtTheirLimits)
{
    Waveshaper w;
    // With the knee starts equal to the limits the knees have no width: the curve is the identity
    // up to each limit and flat past it.
    w.configure (Waveshaper::quadraticKnees, 0.7f, -0.7f, 0.7f, -0.7f);
    EXPECT_EQ (w.shape (0.69f), 0.69f);
    EXPECT_EQ (w.shape (0.71f), 0.7f);
    EXPECT_EQ (w.shape (-3.0f), -0.7f);
    w.configure (Waveshaper::sineKnees, 0.7f, -0.7f, 0.7f, -0.7f);
    EXPECT_EQ (w.shape (100.0f), 0.7f);
}

TEST (Waveshaper, BlockOperationRunsTheBufferOperationADerivedShaperReplaces)
{
    struct Halver : Waveshaper
    {
        // processBlock on the base reaches this override, so each sample of the block is halved, 3
        // becoming 1.5.
        void process (float* samples, int count) noexcept override
        {
            for (int i = 0; i < count; ++i)
                samples[i] *= 0.5f;
        }
    };

    Halver h;
    float block[32];
    for (float& v : block)
        v = 3.0f;
    h.processBlock (block);
    for (float v : block)
        ASSERT_EQ (v, 1.5f);
}

//==============================================================================
TEST (EnvelopeFollower, CoefficientsHoldAndSmoother)
{
    EnvelopeFollower follower;
    follower.setSampleRate (48000.0f, 2);
    follower.setTime (0.01f);
    follower.setReleaseTime (0.2f);
    follower.setHoldTime (0.015625f);

    const double e = 2.7185;
    EXPECT_NEAR (follower.getAttackCoefficient(), 1.0 - std::pow (e, -1.0 / (48000.0 * 0.01)), 1e-7);
    // The block coefficients are the per-sample forms taken over 32 samples.
    EXPECT_NEAR (follower.getAttackBlockCoefficient(), 1.0 - std::pow (e, -32.0 / (48000.0 * 0.01)), 1e-7);
    EXPECT_NEAR (follower.getReleaseCoefficient(), 1.0 - std::pow (e, -1.0 / (48000.0 * 0.2)), 1e-8);
    EXPECT_NEAR (follower.getReleaseBlockCoefficient(), 1.0 - std::pow (e, -32.0 / (48000.0 * 0.2)), 1e-7);
    // 0.015625 s × 48000 = 750 samples.
    EXPECT_EQ (follower.getHoldLength(), 750);

    // The expected smoother is a bilinear one-pole low-pass at the block rate: ω = 2π / (2.5 ×
    // 0.01) ≈ 251 and k = 2 × 48000 / 32 = 3000.
    const double omega = 6.2831855 / (2.5 * 0.01);
    const double k = 2.0 * 48000.0 / 32.0;
    EXPECT_NEAR (follower.getSmootherB0(), omega / (k + omega), 1e-7);
    EXPECT_NEAR (follower.getSmootherA1(), (k - omega) / (k + omega), 1e-7);

    follower.applyPreset (EnvelopeFollower::Preset::fast);
    EXPECT_NEAR (follower.getAttackCoefficient(), 1.0 - std::pow (e, -1.0 / (48000.0 * 0.0014)), 1e-7);
    EXPECT_NEAR (follower.getReleaseCoefficient(), 1.0 - std::pow (e, -1.0 / (48000.0 * 0.67)), 1e-8);
}

TEST (EnvelopeFollower, RisesAndFallsWithItsTimeConstants)
{
    // A step of 1 for 0.2 s, then silence: after one attack time the envelope
    // stands at 1 - 1/e; one release time into the silence at 1/e of its peak.
    const float rate = 48000.0f;
    EnvelopeFollower follower;
    follower.setSampleRate (rate, 1);
    follower.setTime (0.005f);
    follower.setReleaseTime (0.05f);

    alignas (16) float ones[32], zeros[32] = {}, env[32];
    for (float& v : ones)
        v = -1.0f; // the detector takes magnitudes

    std::vector<float> trace;
    for (int b = 0; b < 400; ++b)
    {
        // Blocks 0 to 299 carry the step, 300 × 32 = 9600 samples or 0.2 s; the rest are silent.
        follower.processSamples (env, b * 32 < 9600 ? ones : zeros);
        trace.insert (trace.end(), env, env + 32);
    }

    // 240 samples, so trace index 239 holds the envelope after the 240th step sample.
    const int attackSamples = (int) (rate * 0.005f);
    EXPECT_NEAR (trace[(size_t) attackSamples - 1], 1.0f - 1.0f / 2.7185f, 2e-3f);
    const float peak = trace[9599];
    EXPECT_NEAR (peak, 1.0f, 1e-4f); // float steps stall a few ulps short
    const int releaseSamples = (int) (rate * 0.05f);
    EXPECT_NEAR (trace[(size_t) (9599 + releaseSamples)] / peak, 1.0f / 2.7185f, 2e-3f);
}

TEST (EnvelopeFollower, PeakHoldHoldsFallsAndStopsAtItsFloor)
{
    EnvelopeFollower follower;
    follower.setSampleRate (32000.0f, 1);
    follower.setTime (0.0f); // rise at once
    follower.setReleaseTime (0.001f);
    follower.setHoldTime (0.002f);
    // 0.002 s × 32000 = 64 samples.
    ASSERT_EQ (follower.getHoldLength(), 64);

    alignas (16) float hit[32] = {}, silence[32] = {};
    // The peak lands on sample 31. The second silent block ends 64 samples after it, still held;
    // the third passes the hold.
    hit[31] = 0.8f;
    follower.processPeakHold (hit);
    EXPECT_EQ (follower.getEnvelope(), 0.8f);

    follower.processPeakHold (silence); // 32 samples into a 64-sample hold
    EXPECT_EQ (follower.getEnvelope(), 0.8f);
    follower.processPeakHold (silence);
    EXPECT_EQ (follower.getEnvelope(), 0.8f);
    follower.processPeakHold (silence); // falling now
    EXPECT_LT (follower.getEnvelope(), 0.8f);

    // A 1 ms release (32 samples) reaches the floor well within 200 blocks, and the envelope stops
    // there rather than falling on to zero.
    for (int b = 0; b < 200; ++b)
        follower.processPeakHold (silence);
    EXPECT_EQ (follower.getEnvelope(), EnvelopeFollower::peakHoldFloor);

    // The result passes the control-rate smoother: it settles on the envelope.
    float smoothed = 0.0f;
    for (int b = 0; b < 200; ++b)
        smoothed = follower.processPeakHold (silence);
    EXPECT_NEAR (smoothed, EnvelopeFollower::peakHoldFloor, 1e-9f);
}

TEST (EnvelopeFollower, BlockPeakModeAveragesTheChannelsAndSmooths)
{
    EnvelopeFollower follower;
    follower.setSampleRate (44100.0f, 2);
    follower.setTime (0.002f);
    follower.setReleaseTime (0.1f);

    alignas (16) float left[32] = {}, right[32] = {};
    // The channel peaks 0.6 and |-0.2| average to 0.4, where the envelope settles.
    left[3] = 0.6f;
    right[9] = -0.2f;
    const float* channels[2] = { left, right };

    float result = 0.0f;
    for (int b = 0; b < 2000; ++b)
        result = follower.processBlockPeak (channels);
    EXPECT_NEAR (follower.getEnvelope(), 0.4f, 1e-6f);
    EXPECT_NEAR (result, 0.4f, 1e-5f);

    follower.reset();
    EXPECT_EQ (follower.getEnvelope(), 0.0f);
    const float first = follower.processBlockPeak (channels);
    EXPECT_GT (first, 0.0f);
    EXPECT_LT (first, 0.4f);
}
