/*
 * Tests the 32-sample block kernels. Each kernel runs on fixed sine and cosine blocks and is
 * compared, sample by sample, with a scalar formula. Separate tests check the clip limits,
 * denormal detection in the first, a middle and the last slot, and the scaling from int16 and
 * int32 samples to float.
 */
#include "dsp-library/kernels/BlockKernels.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
    // Three 32-float blocks, each aligned to 16 bytes. a is a sine scaled by 1.5, so some values
    // lie beyond ±1 for the clip case. b is a cosine minus 0.25, so its signs vary.
    struct Blocks
    {
        alignas (16) float a[32];
        alignas (16) float b[32];
        alignas (16) float out[32];

        Blocks()
        {
            for (int i = 0; i < 32; ++i)
            {
                a[i] = std::sin (0.7f * (float) i) * 1.5f;
                b[i] = std::cos (0.3f * (float) i) - 0.25f;
            }
        }
    };
}

TEST (BlockKernels, EachKernelMatchesItsFormulaPerSample)
{
    // In-place kernels overwrite a, so every case compares against a second, untouched Blocks.
    enum Writes { toOut, inPlace }; // into out, or into a
    struct Case
    {
        const char* name;
        std::function<void (Blocks&)> run;
        std::function<float (float a, float b, int n)> expected;
        Writes writes;
    };

    // Both ramp cases are expected to scale sample n by 1 - n/32: 1 at n = 0, 0.5 at n = 16 and
    // 1/32 at n = 31. The end value 0 is never reached inside the block.
    const Case cases[] = {
        { "subtract", [] (Blocks& k) { blockSubtract (k.out, k.a, k.b); }, [] (float a, float b, int) { return a - b; }, toOut },
        { "multiply", [] (Blocks& k) { blockMultiply (k.out, k.a, k.b); }, [] (float a, float b, int) { return a * b; }, toOut },
        { "crossfade", [] (Blocks& k) { blockCrossfadeInPlace (k.a, k.b, 0.25f); },
          [] (float a, float b, int) { return a + (b - a) * 0.25f; }, inPlace },
        { "max abs", [] (Blocks& k) { blockMaxAbs (k.out, k.a, k.b); },
          [] (float a, float b, int) { return std::max (std::fabs (a), std::fabs (b)); }, toOut },
        { "max abs in place", [] (Blocks& k) { blockMaxAbsInPlace (k.a, k.b); },
          [] (float a, float b, int) { return std::max (std::fabs (a), std::fabs (b)); }, inPlace },
        { "abs", [] (Blocks& k) { blockAbsInPlace (k.a); }, [] (float a, float, int) { return std::fabs (a); }, inPlace },
        { "add constant", [] (Blocks& k) { blockAddConstant (k.a, -0.125f); }, [] (float a, float, int) { return a - 0.125f; }, inPlace },
        { "ramp", [] (Blocks& k) { blockRampScale (k.a, 1.0f, 0.0f); },
          [] (float a, float, int n) { return a * (1.0f - (float) n / 32.0f); }, inPlace },
        { "ramp, ends the other way round", [] (Blocks& k) { blockRampScaleEndFirst (k.a, 0.0f, 1.0f); },
          [] (float a, float, int n) { return a * (1.0f - (float) n / 32.0f); }, inPlace },
        { "clip", [] (Blocks& k) { blockClip (k.a); },
          [] (float a, float, int) { return std::max (-0.99995f, std::min (a, 0.99995f)); }, inPlace },
    };

    for (const auto& c : cases)
    {
        Blocks k;
        const Blocks original;
        c.run (k);
        const float* result = c.writes == inPlace ? k.a : k.out;
        for (int n = 0; n < 32; ++n)
            ASSERT_NEAR (result[n], c.expected (original.a[n], original.b[n], n), 1e-6f) << c.name << " at " << n;
    }
}

TEST (BlockKernels, ClipStopsJustShortOfFullScale)
{
    // The unlisted samples are zero. ±2 and -1 are clipped to ±0.99995, while values at or inside
    // that limit pass through unchanged.
    alignas (16) float io[32] = { 2.0f, -2.0f, 0.99995f, 0.9999f, -1.0f };
    blockClip (io);
    EXPECT_EQ (io[0], 0.99995f);
    EXPECT_EQ (io[1], -0.99995f);
    EXPECT_EQ (io[2], 0.99995f);
    EXPECT_EQ (io[3], 0.9999f);
    EXPECT_EQ (io[4], -0.99995f);
}

TEST (BlockKernels, DenormalDetection)
{
    const struct
    {
        float value;
        int expected;
    } cases[] = {
        { 1.0e-40f, 1 },
        { -1.0e-40f, 1 },
        { std::numeric_limits<float>::denorm_min(), 1 },
        { 0.0f, 0 },
        { -0.0f, 0 },
        { std::numeric_limits<float>::min(), 0 }, // the smallest normal
        { 1.0f, 0 },
        { std::numeric_limits<float>::infinity(), 0 },
    };

    for (const auto& c : cases)
    {
        // Positions 0, 17 and 31 put the value in the first, a middle and the last slot of the
        // block.
        for (int position : { 0, 17, 31 })
        {
            alignas (16) float block[32] = {};
            block[position] = c.value;
            EXPECT_EQ (blockHasDenormal (block), c.expected) << c.value << " at " << position;
        }
    }
}

TEST (BlockKernels, IntegerSamplesScaleBy2ToTheMinus15)
{
    alignas (16) std::int16_t in16[32] = { 32767, -32768, 1, 0, -16384 };
    alignas (16) float out[32];
    // The scale is 1/32768, so -32768 maps exactly to -1 and 32767 maps to 0.999969.
    blockFromInt16 (out, in16);
    EXPECT_NEAR (out[0], 0.999969f, 1e-6f);
    EXPECT_EQ (out[1], -1.0f);
    EXPECT_EQ (out[2], 1.0f / 32768.0f);
    EXPECT_EQ (out[3], 0.0f);
    EXPECT_EQ (out[4], -0.5f);

    // 16-bit values carried in 32 bits become -1..1; a full-scale 32-bit value is 65536.
    alignas (16) std::int32_t in32[32] = { 32767, -32768, 2147483647, -2147483647 - 1, 3 };
    // The conversion runs in place on the int32 block and leaves floats in the same bytes, so they
    // are copied out with memcpy. The same 2^-15 scale sends 2^31 to 2^31 / 2^15 = 65536.
    blockFromInt32 (in32);
    float values[32];
    std::memcpy (values, in32, sizeof values);
    EXPECT_NEAR (values[0], 0.999969f, 1e-6f);
    EXPECT_EQ (values[1], -1.0f);
    EXPECT_EQ (values[2], 65536.0f);
    EXPECT_EQ (values[3], -65536.0f);
    EXPECT_EQ (values[4], 3.0f / 32768.0f);
}
