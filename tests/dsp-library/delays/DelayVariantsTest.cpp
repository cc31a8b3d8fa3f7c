/*
 * Checks the comb and tap variants of the extended delay lines, the fade-in of FadingLfo, and the
 * stage sequence of SegmentEnvelope. For the delays, each variant is either held against the plain
 * integer DelayLine comb on an impulse, or read with gain 0 from a line that holds its own time
 * index, so that a read at delay d returns t - d. That makes fractional delays, delay ramps and
 * tap interpolation readable straight off the output. The LFO and envelope tests trace the
 * expected values call by call against closed-form curves.
 */
#include "dsp-library/delays/ExtendedDelayLine.h"
#include "dsp-library/modulation/FadingLfo.h"
#include "dsp-library/modulation/SegmentEnvelope.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
    // Longer than any delay used here; the largest are 100.25 and 67.75 samples.
    constexpr int lineLength = 1024;

    // Runs blocks of an impulse (or of silence) through comb, collecting the output.
    std::vector<float> impulseThrough (const std::function<void (float*, const float*)>& comb, int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            // Zeroed on every block, so only block 0 carries the impulse and the later blocks show
            // the recirculation alone.
            alignas (16) float x[32] = {}, y[32];
            if (b == 0)
                x[0] = 1.0f;
            comb (y, x);
            out.insert (out.end(), y, y + 32);
        }
        return out;
    }

    // A line holding sample value = time index, so that a read at delay d gives t - d.
    struct RampLine
    {
        ExtendedDelayLine line { lineLength };
        int time = 0;

        RampLine()
        {
            line.clear();
            line.setGain (0.0f);
        }

        // The time index carries across calls, so after eight blocks time is 256 and the newest
        // written sample holds 255.
        void writeBlock()
        {
            alignas (16) float x[32];
            for (float& v : x)
                v = (float) time++;
            line.write (x);
        }
    };
}

TEST (CombVariants, ConstantDelaysEqualTheIntegerComb)
{
    // gain 0.5, delay D: the impulse returns at D, 2D, 3D as 1, 0.5, 0.25.
    const int D = 45;
    // 6 blocks give 192 samples, which covers the returns at 45, 90, 135 and 180.
    const int blocks = 6;

    DelayLine reference (lineLength);
    reference.clear();
    reference.setDelay (D);
    const auto expected = impulseThrough ([&] (float* y, const float* x) { reference.processComb (y, x); }, blocks);
    // Exact equality holds because 1, 0.5 and 0.25 are exact in float.
    ASSERT_EQ (expected[D], 1.0f);
    ASSERT_EQ (expected[2 * D], 0.5f);
    ASSERT_EQ (expected[3 * D], 0.25f);

    ExtendedDelayLine toDelay (lineLength), filtered (lineLength), variable (lineLength);
    ExtendedModulatedDelayLine modulated (lineLength);
    for (auto* line : { &toDelay, &filtered, &variable })
        line->clear();
    toDelay.setCombDelay ((float) D);
    modulated.setDelay (D);
    modulated.setModulation (0, 1.0f);
    modulated.reset (0.5f);

    // Every per-sample delay equals D, so the variable form must reduce to the constant comb.
    const float delays[32] = { D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D,
                               D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D };
    // A section with b0 = 1 and every other coefficient 0 passes its input unchanged, so the
    // filtered loop must match the plain one.
    const BiquadFilter::Coefficients unity { 1, 0, 0, 0, 0 };

    const struct
    {
        const char* name;
        std::function<void (float*, const float*)> comb;
    } cases[] = {
        { "to delay", [&] (float* y, const float* x) { toDelay.processCombToDelay (y, x, (float) D); } },
        { "to delay with a unity section", [&] (float* y, const float* x) { filtered.processCombToDelay (y, x, (float) D, unity); } },
        { "variable", [&] (float* y, const float* x) { variable.processCombVariable (y, x, delays); } },
        { "modulated, linear", [&] (float* y, const float* x) { modulated.processCombLinear (y, x); } },
    };

    // processCombToDelay ramps from the line's current comb delay to its target, so the start
    // delay is set to D first to keep the whole run at a constant D.
    filtered.setCombDelay ((float) D);
    for (const auto& c : cases)
    {
        const auto actual = impulseThrough (c.comb, blocks);
        // Exact equality: every variant must reproduce the integer comb bit for bit, not just
        // closely.
        for (size_t n = 0; n < actual.size(); ++n)
            ASSERT_EQ (actual[n], expected[n]) << c.name << " at " << n;
    }
}

TEST (CombVariants, FractionalDelaysInterpolateBetweenNeighbours)
{
    // Half a sample between D and D + 1: the impulse splits into two halves.
    ExtendedDelayLine line (lineLength);
    line.clear();
    line.setGain (0.0f);
    float delays[32];
    for (auto& d : delays)
        d = 20.5f;
    // Gain 0 removes the feedback, so the two halves at 20 and 21 are the only nonzero outputs in
    // the two blocks.
    const auto out = impulseThrough ([&] (float* y, const float* x) { line.processCombVariable (y, x, delays); }, 2);
    EXPECT_EQ (out[20], 0.5f);
    EXPECT_EQ (out[21], 0.5f);
    EXPECT_EQ (out[19], 0.0f);
    EXPECT_EQ (out[22], 0.0f);

    // In a loop filter the delayed value passes the section before it returns.
    ExtendedDelayLine filtered (lineLength);
    filtered.clear();
    filtered.setCombDelay (10.0f);
    const auto halved = impulseThrough ([&] (float* y, const float* x)
                                        { filtered.processCombToDelay (y, x, 10.0f, { 0.5f, 0, 0, 0, 0 }); }, 1);
    EXPECT_EQ (halved[10], 0.5f);
    EXPECT_EQ (halved[20], 0.125f); // fed back at 0.5 x 0.5, halved again
}

TEST (CombVariants, DelayRampReachesItsTargetAtTheLastSample)
{
    // gain 0 turns the comb into a read: on a ramp input the output is t - delay.
    ExtendedDelayLine line (lineLength);
    line.clear();
    line.setGain (0.0f);
    line.setCombDelay (40.0f);

    int time = 0;
    const auto block = [&] (float target, float* y)
    {
        alignas (16) float x[32];
        for (float& v : x)
            v = (float) time++;
        line.processCombToDelay (y, x, target);
    };

    float y[32];
    for (int warmUp = 0; warmUp < 6; ++warmUp)
        block (40.0f, y);
    // After six warm-up blocks the line holds far more than 40 samples of the ramp, so the read is
    // already t - 40.
    EXPECT_EQ (y[31], (float) (time - 1 - 40));

    // The delay ramps from 40 to 100.25 within this block and reaches the target exactly at y[31].
    block (100.25f, y);
    const int last = time - 1;
    EXPECT_EQ (y[31], (float) last - 100.25f);
    // The delay is kept in fixed point with 4096 steps per sample: 100.25 x 4096 = 410624.
    EXPECT_EQ (line.getCombDelayFixed(), (std::int32_t) (100.25 * 4096));
    // Linear in between: the delay moves by (100.25 - 40) / 32 per sample.
    EXPECT_NEAR (y[15], (float) (last - 16) - (40.0f + 16.0f * 60.25f / 32.0f), 1e-3f);

    // The delay is already at the target, so from sample 0 on it stays at 100.25.
    block (100.25f, y);
    EXPECT_EQ (y[0], (float) (time - 32) - 100.25f);
}

TEST (ModulatedTaps, OverwritingAndLinearFormsMatchTheCubicTap)
{
    RampLine ramp;
    for (int b = 0; b < 8; ++b)
        ramp.writeBlock();

    // The start delay is in 16.16 fixed point: 35.25 x 65536 = 2310144.
    const std::int32_t start = (std::int32_t) (35.25 * 65536);
    const float end = 67.75f;

    // read is filled with 123 to show that the read forms overwrite; linearAdded starts at 1 to
    // show that the add forms add on top.
    alignas (16) float added[32] = {}, read[32], linear[32], linearAdded[32];
    for (auto& v : read)
        v = 123.0f;
    for (auto& v : linearAdded)
        v = 1.0f;

    // All four forms must return the same end position, so they can be swapped without changing
    // where the next block starts.
    const auto endAdded = ramp.line.addModulatedTap (added, start, end, 0.5f);
    EXPECT_EQ (ramp.line.readModulatedTap (read, start, end, 0.5f), endAdded);
    EXPECT_EQ (ramp.line.readModulatedTapLinear (linear, start, end, 0.5f), endAdded);
    EXPECT_EQ (ramp.line.addModulatedTapLinear (linearAdded, start, end, 0.5f), endAdded);

    // Cubic and linear interpolation are both exact on a ramp.
    const std::int32_t step = (std::int32_t) ((std::int64_t) (end * 65536) - start) / 32;
    for (int k = 0; k < 32; ++k)
    {
        // Unlike the comb ramp, the tap delay starts at start on sample 0 and moves by step =
        // 66560 (1.015625 samples) per sample, covering the 32.5 samples to 67.75.
        const double delay = (start + (double) k * step) / 65536.0;
        // Sample k of the last written block holds time - 32 + k; the tap returns that minus the
        // delay, scaled by 0.5.
        const double expected = 0.5 * ((ramp.time - 32 + k) - delay);
        // added started at zero, so the add form must equal the read form exactly.
        ASSERT_EQ (read[k], added[k]) << k;
        ASSERT_NEAR (linear[k], expected, 1e-3) << k;
        ASSERT_NEAR (linearAdded[k], 1.0 + expected, 1e-3) << k;
        ASSERT_NEAR (read[k], expected, 1e-3) << k;
    }
}

//==============================================================================
TEST (FadingLfo, FadesInByFortyDecibelsThenFollowsTheLfo)
{
    for (int shape = Lfo::triangle; shape <= Lfo::sine; ++shape)
    {
        SCOPED_TRACE (shape);
        FadingLfo fading;
        fading.setSampleRate (48000.0f);
        fading.configure (shape, 3.0f, 0.1f);
        fading.trigger (0.3f);

        Lfo reference;
        reference.setSampleRate (48000.0f);
        reference.configure (shape, 3.0f, 0.5f);
        reference.setStartPosition (0.3f);

        // One LFO call per 32-sample block: 48000 / 32 x 0.1 gives a fade of 150 calls.
        const int length = (int) (48000.0f / 32.0f * 0.1f);
        ASSERT_EQ (fading.getFadeLength(), length);

        // Each call multiplies the amplitude by 10^(2/150), taking it from 0.01 (-40 dB) to 1
        // after 150 calls.
        const double growth = std::pow (10.0, 2.0 / length);
        for (int call = 1; call <= length + 50; ++call)
        {
            const float expected = reference.next();
            const float value = fading.next();
            const double amplitude = call < length ? 0.01 * std::pow (growth, call) : 1.0;
            // Absolute plus relative tolerance, since the values near 0.01 amplitude are tiny.
            ASSERT_NEAR (value, expected * amplitude, 1e-5 + 1e-4 * std::fabs (expected * amplitude)) << call;
        }
        EXPECT_EQ (fading.getAmplitude(), 1.0f);
    }

    // Shapes the fading LFO does not have give 0; no fade time gives the LFO at once.
    FadingLfo other;
    other.configure (Lfo::sampleAndHold, 5.0f, 0.1f);
    other.trigger();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (other.next(), 0.0f);

    FadingLfo immediate;
    immediate.configure (Lfo::square, 5.0f, 0.0f);
    immediate.trigger (0.75f);
    // With no fade time the first call already returns the square's full level of 1.
    EXPECT_EQ (immediate.next(), 1.0f);
}

//==============================================================================
TEST (SegmentEnvelope, AttackHoldDecaySustainRelease)
{
    SegmentEnvelope env;
    env.setLengths (10, 5, 4, 8);
    env.setSustainLevel (0.5f);
    env.start();

    // Attack: from -0.666, times 10^(-3/10) per step.
    EXPECT_EQ (env.getStage(), SegmentEnvelope::attack);
    // value is the distance below full level: the output is 1 + value, and each step multiplies
    // value by 10^-0.3 (about 0.501), so ten steps shrink -0.666 to -0.000666.
    float value = -0.666f;
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_NEAR (env.next(), 1.0f + value, 1e-6f) << i;
        value *= std::pow (10.0f, -0.3f);
    }
    EXPECT_NEAR (value, -0.000666f, 1e-7f);

    // Hold at full level, then the decay to the sustain level.
    EXPECT_EQ (env.getStage(), SegmentEnvelope::hold);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (env.next(), 1.0f);
    EXPECT_EQ (env.getStage(), SegmentEnvelope::decay);
    // The decay falls by (1 - 0.5) / 4 = 0.125 per step: 1, 0.875, 0.75, 0.625, and the next call
    // is at sustain.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (env.next(), 1.0f - 0.125f * (float) i, 1e-6f);
    EXPECT_EQ (env.getStage(), SegmentEnvelope::sustain);
    // Sustain has no end of its own; it counts down from 100000000 until a release starts.
    EXPECT_EQ (env.getRemaining(), 100000000);
    EXPECT_EQ (env.next(), 0.5f);

    // Release: to 0 in eight steps, and there it stays.
    env.startRelease();
    // The release falls from the sustain level by 0.5 / 8 = 0.0625 per step.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (env.next(), 0.5f - 0.0625f * (float) i, 1e-6f);
    EXPECT_EQ (env.getValue(), -1.0f);
    EXPECT_EQ (env.next(), 0.0f);
    // After the release the envelope rests in the endless count again, and each further call takes
    // one off it.
    EXPECT_EQ (env.getRemaining(), 100000000 - 1);
}

TEST (SegmentEnvelope, StagesWithoutLengthFallThrough)
{
    const struct
    {
        int attack, hold, decay;
        int stage;
        float output;
    } cases[] = {
        { 0, 3, 2, SegmentEnvelope::hold, 1.0f },
        { 0, 0, 2, SegmentEnvelope::decay, 1.0f },
        { 0, 0, 0, SegmentEnvelope::sustain, 0.25f },
    };

    for (const auto& c : cases)
    {
        SegmentEnvelope env;
        env.setLengths (c.attack, c.hold, c.decay, 0);
        env.setSustainLevel (0.25f);
        env.start();
        EXPECT_EQ (env.getStage(), c.stage);
        EXPECT_EQ (env.next(), c.output);
    }

    // No release length: silent at once, for the endless count.
    SegmentEnvelope env;
    env.setLengths (0, 0, 0, 0);
    env.setSustainLevel (0.8f);
    env.start();
    env.startRelease();
    EXPECT_EQ (env.next(), 0.0f);
    EXPECT_EQ (env.getRemaining(), 100000000 - 1);
}
