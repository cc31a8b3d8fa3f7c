/*
 * Checks helpers for picking block and delay lengths against a table of expected values. Then
 * checks a fractional resampler: the DC gain of each kernel, which kernel each step selects, how
 * much input a call consumes, whether pieces of a stream join without a seam, whether a resampled
 * sine keeps its pitch and level, and what it outputs past the end of its input. Last come a 4x
 * linear upsampler with its subsampler and the half-block mode of a 2x decimator. Each test builds
 * its own objects, so no state passes between tests.
 */
#include "engine/dsp/Decimator.h"
#include "dsp-library/io/FractionalResampler.h"
#include "engine/dsp/Levels.h"
#include "dsp-library/delays/PrimeLengths.h"

#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

// Each row gives n and the results expected for it: the next power of two, whether n has a small
// prime factor (1 or 0), and the length nextCoprimeLength picks. The power of two is capped at 1
// << 30, so both (1 << 30) + 1 and INT_MAX give 1 << 30 rather than overflowing. Zero and negative
// n give 1 throughout.
TEST (PrimeLengths, Table)
{
    const struct
    {
        int n, powerOfTwo, smallFactor, coprime;
    } cases[] = {
        { 0, 1, 1, 1 },
        { 1, 1, 0, 1 },
        { 9, 16, 1, 101 }, // 11 to 97 are small primes themselves
        { 97, 128, 1, 101 },
        { 100, 128, 1, 101 },
        { 101, 128, 0, 101 },
        { 1000, 1024, 1, 1009 },
        { 1025, 2048, 1, 1031 },
        { 9998, 16384, 0, 10001 }, // 9999 = 3 x 3333; 10001 = 73 x 137 lies beyond the search
        { 1 << 30, 1 << 30, 0, 1 << 30 | 1 },
        { (1 << 30) + 1, 1 << 30, 1, (1 << 30) + 1 },
        { INT_MAX, 1 << 30, 0, INT_MAX },
        { -7, 1, 1, 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (nextPowerOfTwo (c.n), c.powerOfTwo) << c.n;
        // hasSmallPrimeFactor is asserted only for n of 1 or more, so the rows for 0 and -7 check
        // just the other two functions.
        if (c.n >= 1)
        {
            EXPECT_EQ (hasSmallPrimeFactor (c.n), c.smallFactor) << c.n;
        }
        EXPECT_EQ (nextCoprimeLength (c.n), c.coprime) << c.n;
    }

    // Every answer is odd and at least n; below the limit it is free of the small primes.
    for (int n = 2; n < 10020; n += 7)
    {
        // Stepping by 7 from 2 up to 10019 crosses 10000, so the sweep covers lengths on both
        // sides of the small-prime search limit.
        const int length = nextCoprimeLength (n);
        ASSERT_GE (length, n);
        ASSERT_EQ (length % 2, 1);
        // Above 10000 an answer may keep a small factor, as 10001 does in the table, so only
        // oddness and length >= n are required there.
        if (length < 10000)
        {
            ASSERT_EQ (hasSmallPrimeFactor (length), 0) << n;
        }
    }
}

// For fractions 0 to 0.9 the four weights of each kernel must sum to the same fixed value. That
// value is 1 for cubic and linear and a fixed constant close to 1 for the other two kernels, so
// each kernel's gain at DC does not depend on the fraction.
TEST (FractionalResampler, KernelDcGains)
{
    const struct
    {
        FractionalResampler::Kernel kernel;
        double dcGain;
    } cases[] = {
        { FractionalResampler::Kernel::cubic, 1.0 },
        { FractionalResampler::Kernel::linear, 1.0 },
        { FractionalResampler::Kernel::smoothed, 1.0000694 },
        { FractionalResampler::Kernel::halving, 0.9999987 },
    };

    for (const auto& c : cases)
        for (float a : { 0.0f, 0.25f, 0.5f, 0.9f })
        {
            float w[4];
            FractionalResampler::weights (c.kernel, a, w);
            // The sum is taken in double so that rounding in the sum itself stays well below the
            // 2e-7 tolerance.
            EXPECT_NEAR ((double) w[0] + w[1] + w[2] + w[3], c.dcGain, 2e-7) << (int) c.kernel << " at " << a;
        }
}

// The plain form and the history form switch kernels at different steps. At 1.0 and 1.25 the plain
// form still uses cubic while the history form uses linear. At 1.3 and 1.5 the plain form uses
// linear while the history form uses smoothed. From 2.0 up both forms use halving.
TEST (FractionalResampler, KernelChoiceByStepDiffersBetweenTheTwoForms)
{
    using K = FractionalResampler::Kernel;
    const struct
    {
        float step;
        K plain, withHistory;
    } cases[] = {
        { 0.5f, K::cubic, K::cubic },
        { 0.999f, K::cubic, K::cubic },
        { 1.0f, K::cubic, K::linear },
        { 1.25f, K::cubic, K::linear },
        { 1.3f, K::linear, K::smoothed },
        { 1.5f, K::linear, K::smoothed },
        { 1.75f, K::smoothed, K::smoothed },
        { 2.0f, K::halving, K::halving },
        { 3.7f, K::halving, K::halving },
    };

    // A sine plus a slow ramp makes neighbouring samples differ, so running a wrong kernel would
    // change the output.
    std::vector<float> in (400);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (0.37f * (float) i) + 0.01f * (float) i;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        EXPECT_EQ (FractionalResampler::kernelForProcess (c.step), c.plain);
        EXPECT_EQ (FractionalResampler::kernelForHistory (c.step), c.withHistory);

        // process really runs that kernel.
        FractionalResampler viaProcess, viaKernel;
        viaProcess.setStep (c.step);
        viaKernel.setStep (c.step);
        float a[64], b[64];
        // Two fresh resamplers with the same step must give bit-identical output, which shows that
        // process dispatches to exactly the kernel kernelForProcess names. At step 3.7, 64 outputs
        // reach about 237 inputs, inside the 400 supplied.
        viaProcess.process (a, 64, in.data(), (int) in.size());
        switch (c.plain)
        {
            case K::cubic:    viaKernel.interpolateCubic (b, 64, in.data(), (int) in.size()); break;
            case K::linear:   viaKernel.interpolateLinear (b, 64, in.data(), (int) in.size()); break;
            case K::smoothed: viaKernel.interpolateSmoothed (b, 64, in.data(), (int) in.size()); break;
            case K::halving:  viaKernel.interpolateHalving (b, 64, in.data(), (int) in.size()); break;
        }
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (a[i], b[i]) << i;
    }
}

TEST (FractionalResampler, ConsumedIsTheWholePartOfCountTimesStepPlusPosition)
{
    const struct
    {
        float step, position;
        int count, consumed;
        float nextPosition;
    } cases[] = {
        { 1.0f, 0.0f, 32, 32, 0.0f },
        { 0.5f, 0.25f, 7, 3, 0.75f },
        { 1.5f, 0.5f, 11, 17, 0.0f },
        { 2.25f, 0.0f, 10, 22, 0.5f },
        { 0.75f, 0.5f, 1, 1, 0.25f },
    };

    std::vector<float> in (100, 1.0f);
    for (const auto& c : cases)
    {
        FractionalResampler r;
        r.setStep (c.step);
        r.setPosition (c.position);
        // inputNeeded must predict, before any processing, the same count that process returns and
        // getConsumed reports afterwards.
        EXPECT_EQ (r.inputNeeded (c.count), c.consumed);
        std::vector<float> out ((size_t) c.count);
        EXPECT_EQ (r.process (out.data(), c.count, in.data(), (int) in.size()), c.consumed);
        EXPECT_EQ (r.getConsumed(), c.consumed);
        EXPECT_NEAR (r.getPosition(), c.nextPosition, 1e-6f);
    }
}

TEST (FractionalResampler, PiecesOfAStreamJoinWithoutASeam)
{
    // processWithHistory in uneven pieces equals one pass of the same kernel
    // over the whole stream behind four samples of silence.
    std::mt19937 rng (5);
    // The fixed seed makes the sequence of piece sizes from 1 to 90 the same on every run.
    std::uniform_int_distribution<int> pieceSize (1, 90);
    std::vector<float> stream (6000);
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = std::sin (0.05f * (float) i) + 0.3f * std::sin (0.71f * (float) i);

    std::vector<float> padded (4, 0.0f);
    padded.insert (padded.end(), stream.begin(), stream.end());

    for (float step : { 0.7f, 1.1f, 1.4f, 2.6f })
    {
        SCOPED_TRACE (step);
        FractionalResampler pieces, whole;
        pieces.setStep (step);
        whole.setStep (step);

        std::vector<float> fromPieces;
        size_t used = 0;
        while (true)
        {
            const int count = pieceSize (rng);
            const int needed = pieces.inputNeeded (count);
            // The loop stops when the next piece would need more than is left, so every call gets
            // exactly its inputNeeded samples and never a short buffer.
            if (used + (size_t) needed > stream.size())
                break;
            std::vector<float> out ((size_t) count);
            ASSERT_EQ (pieces.processWithHistory (out.data(), count, stream.data() + used, needed), needed);
            used += (size_t) needed;
            fromPieces.insert (fromPieces.end(), out.begin(), out.end());
        }

        // The reference has as many outputs as the pieces produced. It runs the kernel that
        // kernelForHistory names for this step.
        std::vector<float> fromWhole (fromPieces.size());
        const int n = (int) fromWhole.size();
        switch (FractionalResampler::kernelForHistory (step))
        {
            case FractionalResampler::Kernel::cubic:    whole.interpolateCubic (fromWhole.data(), n, padded.data(), (int) padded.size()); break;
            case FractionalResampler::Kernel::linear:   whole.interpolateLinear (fromWhole.data(), n, padded.data(), (int) padded.size()); break;
            case FractionalResampler::Kernel::smoothed: whole.interpolateSmoothed (fromWhole.data(), n, padded.data(), (int) padded.size()); break;
            case FractionalResampler::Kernel::halving:  whole.interpolateHalving (fromWhole.data(), n, padded.data(), (int) padded.size()); break;
        }

        // Guards against a run so short that matching would prove little. The values are then
        // compared within 1e-5 rather than exactly.
        ASSERT_GT (fromPieces.size(), 1000u);
        for (size_t i = 0; i < fromPieces.size(); ++i)
            ASSERT_NEAR (fromPieces[i], fromWhole[i], 1e-5f) << i;
    }
}

TEST (FractionalResampler, ResampledSineKeepsItsPitchAndLevel)
{
    // 1 kHz at 44.1 kHz read out at 48 kHz: still 1 kHz, still amplitude 1,
    // output k at input time k x step + 1.
    const double step = 44100.0 / 48000.0;
    std::vector<float> in (5000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * (double) i / 44100.0);

    FractionalResampler r;
    r.setStep ((float) step);
    std::vector<float> out (5000);
    r.process (out.data(), (int) out.size(), in.data(), (int) in.size());

    double worst = 0;
    for (int k = 0; k < 5000; ++k)
    {
        // The expected time uses the step after rounding to float, as the resampler stores it, so
        // the float rounding does not show up as error. The loop stops once t nears the end of the
        // input.
        const double t = k * (double) (float) step + 1.0;
        if (t > 4990)
            break;
        worst = std::max (worst, std::fabs (out[(size_t) k] - std::sin (2.0 * 3.14159265358979 * 1000.0 * t / 44100.0)));
    }
    // The worst absolute error against the ideal unit sine must stay under 1e-3, which bounds both
    // pitch and level error.
    EXPECT_LT (worst, 1e-3);
}

TEST (FractionalResampler, NeverReadsPastTheInput)
{
    // Asking for more than the input covers reads silence beyond its end.
    std::vector<float> in (10, 1.0f);
    FractionalResampler r;
    r.setStep (2.5f);
    // out starts at 9, so any output left unwritten would fail. From k = 4 on, k x 2.5 is at least
    // 10, the end of the 10 inputs.
    std::vector<float> out (40, 9.0f);
    r.process (out.data(), 40, in.data(), (int) in.size());
    for (size_t k = 4; k < out.size(); ++k)
        ASSERT_EQ (out[k], 0.0f) << k;
}

//==============================================================================
TEST (Resampling, LinearUpsamplerIsExactOnRampsOneSampleLate)
{
    // previous carries the last input sample from one call into the next. After three ramp blocks
    // of 0 to 95 it must hold 95.
    float previous = 0.0f;
    std::vector<float> out;
    for (int call = 0; call < 3; ++call)
    {
        float in[32], o[128];
        for (int k = 0; k < 32; ++k)
            in[k] = (float) (call * 32 + k);
        // Each 32-sample input block gives 128 outputs, four per input sample.
        upsampleLinear4x (o, in, previous);
        out.insert (out.end(), o, o + 128);
    }
    EXPECT_EQ (previous, 95.0f);
    // Output n equals n/4 - 1: for example n = 6 gives 0.5, halfway between inputs 0 and 1, which
    // is the ramp one input sample late. The first four outputs are skipped because they run up
    // from the starting previous of 0, not from -1.
    for (size_t n = 4; n < out.size(); ++n)
        ASSERT_EQ (out[n], (float) n / 4.0f - 1.0f) << n;

    float wide[128], narrow[32];
    for (int i = 0; i < 128; ++i)
        wide[i] = (float) i;
    // subsample4x keeps every fourth sample starting with the first, so narrow[i] equals wide[4i].
    subsample4x (narrow, wide);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (narrow[i], (float) (4 * i));
}

// Two half-block calls on one Decimator must match, bit for bit, one full-block call on another,
// block after block. This means the state carried between the halves gives the same result as
// processing the whole block at once.
TEST (Resampling, HalfBlockDecimationEqualsTheFullBlockOne)
{
    std::vector<float> stream (64 * 10);
    // The second sine, at 2.9 radians per sample, lies near half the sample rate, so the
    // decimating filter has real work to do on it.
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = std::sin (0.3f * (float) i) + 0.5f * std::sin (2.9f * (float) i);

    Decimator halves, whole;
    for (int b = 0; b < 10; ++b)
    {
        alignas (16) float in[64];
        std::copy (stream.begin() + b * 64, stream.begin() + b * 64 + 64, in);
        float fromWhole[32], fromHalves[32];
        whole.decimate2x (fromWhole, in);
        halves.decimate2xHalfBlock (fromHalves, in);
        // The second half starts at in + 32, 128 bytes in, so it keeps the 16-byte alignment of
        // the block.
        halves.decimate2xHalfBlock (fromHalves + 16, in + 32);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (fromHalves[i], fromWhole[i]) << b << ":" << i;
    }
}
