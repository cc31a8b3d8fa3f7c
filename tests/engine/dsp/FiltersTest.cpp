/*
 * Tests the engine's filter designs, gain ramp, balance table and prewarp helper. Most tests build
 * a filter at a sample rate, set a design, and render its impulse response through
 * `impulseResponse`. They then read the magnitude at chosen frequencies with `magnitudeAt` and
 * compare it with the analog prototype or with the digital position the bilinear transform gives
 * without prewarping. Other tests compare coefficients directly, or compare two processing paths
 * sample for sample.
 */
#include "engine/dsp/BalanceTable.h"
#include "engine/dsp/BiquadFilter.h"
#include "tests/support/FilterResponse.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/GainRamp.h"
#include "engine/dsp/Prewarp.h"

#include <gtest/gtest.h>
#include <cmath>
#include <type_traits>

using namespace filter_response;

// `responseOf` takes filters by value and `auto b = a` duplicates a filter mid-test, so both rely
// on a copy carrying coefficients and state as plain bytes.
static_assert (std::is_trivially_copyable_v<BiquadFilter>, "filters are plain values");
static_assert (std::is_trivially_copyable_v<FirstOrderFilter>, "filters are plain values");
static_assert (! std::is_copy_constructible_v<GainRamp>, "the ramp owns its block");

namespace
{
    // Only the sample rate is set here; each test sets its own design on the returned filter.
    BiquadFilter biquadAt (float rate)
    {
        BiquadFilter f;
        f.setSampleRate (rate);
        return f;
    }

    FirstOrderFilter firstOrderAt (float rate)
    {
        FirstOrderFilter f;
        f.setSampleRate (rate);
        return f;
    }

    // Taking the filter by value leaves the caller's copy untouched. The reset clears any state
    // left from earlier processing, so the output is the design's own impulse response. Tests with
    // low corners or slowly decaying responses pass a longer length.
    std::vector<double> responseOf (BiquadFilter f, int length = 16384)
    {
        f.reset();
        return impulseResponse ([&f] (float* b) { f.processInPlace (b); }, length);
    }

    std::vector<double> responseOf (FirstOrderFilter f, int length = 16384)
    {
        f.reset();
        return impulseResponse ([&f] (float* b) { f.processInPlace (b); }, length);
    }

    // Exact equality: the design must have collapsed to a pass-through, not merely come out close
    // to flat.
    void expectUnity (const BiquadFilter& f)
    {
        const auto c = f.getCoefficients();
        EXPECT_EQ (c.b0, 1.0f);
        EXPECT_EQ (c.b1, 0.0f);
        EXPECT_EQ (c.b2, 0.0f);
        EXPECT_EQ (c.a1, 0.0f);
        EXPECT_EQ (c.a2, 0.0f);
    }
}

// Without prewarping, a 1000 Hz peak at 44.1 kHz lands at 998.3135 Hz, and 10000 Hz lands at
// 8688.99 Hz. The peak's gain must still hold exactly at that shifted frequency.
TEST (BiquadFilter, PeakSitsWhereTheUnwarpedTransformPutsItWithExactlyItsGain)
{
    struct Case { float gainDb, frequency, q, rate; double expectedPeakHz; };
    const Case cases[] = {
        { 6.0f, 1000.0f, 10.0f, 44100.0f, 998.3135 },
        { 6.0f, 1000.0f, 1.0f, 44100.0f, 998.3135 },
        { 12.0f, 10000.0f, 2.0f, 44100.0f, 8688.99 },
        { -9.0f, 1000.0f, 8.0f, 44100.0f, 998.3135 },
        { 4.0f, 10000.0f, 4.0f, 48000.0f, warped (10000.0, 48000.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.gainDb << " dB at " << c.frequency << " Hz, Q " << c.q
                                         << ", " << c.rate << " Hz");
        auto filter = biquadAt (c.rate);
        filter.setPeak (c.gainDb, c.frequency, c.q);
        const auto ir = responseOf (filter);

        EXPECT_NEAR (decibels (magnitudeAt (ir, c.expectedPeakHz, c.rate)), c.gainDb, 0.002);
        // A peaking section leaves both ends of the band at unity.
        EXPECT_NEAR (magnitudeAt (ir, 0.0, c.rate), 1.0, 1e-5);
        EXPECT_NEAR (magnitudeAt (ir, c.rate / 2, c.rate), 1.0, 1e-5);

        // Broad peaks are too flat to locate to a hertz; sharp ones are not.
        if (c.q >= 2.0f)
        {
            // Searches ±20 Hz around the expected peak in 0.05 Hz steps. It looks for a maximum
            // for a boost (+1) and a minimum for a cut (-1).
            const double found = extremumBetween (ir, c.rate, c.expectedPeakHz - 20, c.expectedPeakHz + 20,
                                                  0.05, c.gainDb > 0 ? 1 : -1);
            EXPECT_NEAR (found, c.expectedPeakHz, 0.3);
            // The 1.5 Hz margin separates the unwarped design from one whose peak would sit at the
            // nominal frequency.
            EXPECT_GT (std::fabs (found - c.frequency), 1.5) << "a prewarped design would sit at the nominal frequency";
        }
    }
}

TEST (BiquadFilter, PeakBelowAHundredthOfADecibelIsUnity)
{
    auto filter = biquadAt (44100);
    // The 6 dB design first makes the coefficients non-unity, so the next call must really
    // overwrite them rather than leave an earlier unity state.
    filter.setPeak (6.0f, 1000.0f, 1.0f);
    filter.setPeak (0.005f, 1000.0f, 1.0f);
    expectUnity (filter);
    filter.setPeak (-0.005f, 1000.0f, 1.0f);
    expectUnity (filter);
}

TEST (BiquadFilter, ShelvesReachTheirGainsAtDcAndNyquist)
{
    // The bilinear transform maps s = 0 to DC and s = infinity to Nyquist, so
    // the shelf ends hold exactly there.
    enum Shelf { low, high };
    struct Case { Shelf shelf; float gainDb; float frequency; float rate; };
    const Case cases[] = {
        { low, -12.0f, 400.0f, 44100.0f },
        { low, 9.0f, 200.0f, 48000.0f },
        { high, -12.0f, 4000.0f, 44100.0f },
        { high, 9.0f, 6000.0f, 96000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.shelf == low ? "low" : "high") << " shelf " << c.gainDb << " dB");
        auto filter = biquadAt (c.rate);
        if (c.shelf == low)
            filter.setLowShelf (c.gainDb, c.frequency, 0.7f, 0.7f);
        else
            filter.setHighShelf (c.gainDb, c.frequency, 0.7f, 0.7f);

        const auto ir = responseOf (filter);
        // The shelf gain in linear amplitude, for example -12 dB gives about 0.2512. Dividing each
        // end's magnitude by its expected gain turns the 5e-4 tolerance into a relative one.
        const double shelfGain = std::pow (10.0, c.gainDb / 20.0);
        EXPECT_NEAR (magnitudeAt (ir, 0.0, c.rate) / (c.shelf == low ? shelfGain : 1.0), 1.0, 5e-4);
        EXPECT_NEAR (magnitudeAt (ir, c.rate / 2, c.rate) / (c.shelf == low ? 1.0 : shelfGain), 1.0, 5e-4);

        // With q1 = q2 the shelf is symmetric in log frequency: half its gain
        // in dB halfway between the corner and the corner moved by the gain.
        const double quarterGain = std::pow (10.0, std::fabs (c.gainDb) / 80.0);
        // quarterGain is a quarter of the gain's decibels as an amplitude ratio. For 12 dB at a
        // 400 Hz low shelf it is about 1.4125, putting the middle near 565 Hz. A high shelf moves
        // the other way, so the corner is divided instead.
        const double middle = c.shelf == low ? c.frequency * quarterGain : c.frequency / quarterGain;
        // The middle is taken through `warped` because the designs are not prewarped.
        EXPECT_NEAR (decibels (magnitudeAt (ir, warped (middle, c.rate), c.rate)), c.gainDb / 2, 0.01);
    }
}

TEST (BiquadFilter, ShelvesOfZeroDecibelsAreUnity)
{
    auto filter = biquadAt (44100);
    filter.setLowShelf (0.0f, 400.0f, 0.7f, 0.7f);
    expectUnity (filter);
    filter.setHighShelf (0.0f, 4000.0f, 0.7f, 0.7f);
    expectUnity (filter);
}

TEST (BiquadFilter, PassFiltersHaveTheirDampingAtTheWarpedCorner)
{
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        auto low = biquadAt (rate), high = biquadAt (rate);
        low.setLowPass (5000.0f, 1.42f);
        high.setHighPass (200.0f, 1.42f);
        const auto lowIr = responseOf (low), highIr = responseOf (high);

        EXPECT_NEAR (magnitudeAt (lowIr, 0.0, rate), 1.0, 1e-5);
        EXPECT_NEAR (magnitudeAt (lowIr, rate / 2, rate), 0.0, 1e-5);
        // A quality of 1.42 gives 1/1.42, about 0.704, at the corner, which the bilinear transform
        // moves to the warped frequency.
        EXPECT_NEAR (magnitudeAt (lowIr, warped (5000.0, rate), rate), 1.0 / 1.42, 1e-4);

        EXPECT_NEAR (magnitudeAt (highIr, 0.0, rate), 0.0, 1e-3);
        EXPECT_NEAR (magnitudeAt (highIr, rate / 2, rate), 1.0, 1e-5);
        EXPECT_NEAR (magnitudeAt (highIr, warped (200.0, rate), rate), 1.0 / 1.42, 1e-4);
    }
}

// The first gain must hold at DC and the second at Nyquist, with the response near unity at 700 Hz
// between the 40 Hz and 12 kHz corners. The 40 Hz corner gets a 65536-sample response.
TEST (BiquadFilter, TwoFrequencyShelfSetsBothEndsAndLeavesTheMiddleAlone)
{
    const float rate = 44100.0f;
    struct Case { float g1, g2; };
    for (const auto c : { Case { 2.0f, 0.5f }, Case { 0.5f, 2.0f }, Case { 1.5f, 1.0f }, Case { 1.0f, 0.3f } })
    {
        SCOPED_TRACE (testing::Message() << c.g1 << ", " << c.g2);
        auto filter = biquadAt (rate);
        filter.setTwoFrequencyShelf (40.0f, c.g1, 12000.0f, c.g2);
        const auto ir = responseOf (filter, 65536);
        EXPECT_NEAR (magnitudeAt (ir, 0.0, rate), c.g1, 1e-3);
        EXPECT_NEAR (magnitudeAt (ir, rate / 2, rate), c.g2, 1e-3);
        EXPECT_NEAR (magnitudeAt (ir, 700.0, rate), 1.0, 0.06);
    }
}

TEST (BiquadFilter, TwoFrequencyShelfWithinOnePercentOfFlatIsUnity)
{
    auto filter = biquadAt (44100);
    // Both gains lie within half a percent of 1, and the design collapses to exact unity
    // coefficients.
    filter.setTwoFrequencyShelf (100.0f, 1.005f, 5000.0f, 0.995f);
    expectUnity (filter);
}

TEST (BiquadFilter, FirstOrderPairEqualsTheTwoCorrectedSectionsInSeries)
{
    const float rate = 48000.0f;
    // The corners are angular frequencies in radians per second, as the analog coefficients take
    // them.
    const double w1 = 2 * pi * 3000, w2 = 2 * pi * 150;
    auto pair = biquadAt (rate);
    // The first half is (0.5 s + w1) / (s + w1), unity at DC falling to 0.5. The second half is s
    // / (s + w2), a high-pass at 150 Hz. The paired section must match the two first-order filters
    // run one after the other.
    pair.setFirstOrderPair (0.5f, float (w1), 1.0f, float (w1), 1.0f, 0.0f, 1.0f, float (w2));

    auto first = firstOrderAt (rate), second = firstOrderAt (rate);
    first.setAnalog (0.5f, float (w1), 1.0f, float (w1));
    second.setAnalog (1.0f, 0.0f, 1.0f, float (w2));

    const auto pairIr = responseOf (pair, 4096);
    // Each block goes through `first` and then `second`, which is the series the pair must
    // reproduce to 1e-6 at every sample.
    const auto seriesIr = impulseResponse ([&] (float* b) { first.processInPlace (b); second.processInPlace (b); }, 4096);
    for (size_t n = 0; n < pairIr.size(); ++n)
        ASSERT_NEAR (pairIr[n], seriesIr[n], 1e-6) << n;
}

TEST (BiquadFilter, ProcessOutOfPlaceMatchesInPlaceAndCarriesState)
{
    auto a = biquadAt (44100);
    a.setPeak (9.0f, 2000.0f, 3.0f);
    // `b` is copied before anything is processed, so both filters start from the same coefficients
    // and state.
    auto b = a;

    alignas (16) float input[64], outA[64], outB[64];
    for (int i = 0; i < 64; ++i)
        input[i] = std::sin (0.3f * float (i)) + (i % 7 == 0 ? 0.5f : 0.0f);

    // Each call covers 32 samples, so the second call depends on state carried from the first.
    // Results must match the in-place path bit for bit.
    a.process (outA, input);
    a.process (outA + 32, input + 32);
    std::copy (input, input + 64, outB);
    b.processInPlace (outB);
    b.processInPlace (outB + 32);

    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (outA[i], outB[i]) << i;
}

TEST (BiquadFilter, CopiedCoefficientsKeepEachChannelsOwnState)
{
    auto left = biquadAt (44100);
    left.setLowPass (1000.0f, 1.2f);
    alignas (16) float noisy[32];
    for (int i = 0; i < 32; ++i)
        noisy[i] = float ((i * 37) % 11) - 5.0f;
    // Filtering this block leaves nonzero state in `left`.
    left.processInPlace (noisy);

    BiquadFilter right {};
    // Only the coefficients and sample rate come across. `right` was value-initialised, so its
    // state stays at silence, and its response must equal a freshly reset filter's exactly.
    right.copyCoefficientsFrom (left);
    EXPECT_EQ (right.getSampleRate(), 44100.0f);

    // right starts from silence: its response is the design's, untouched by
    // whatever the left channel has been filtering.
    auto fresh = biquadAt (44100);
    fresh.setLowPass (1000.0f, 1.2f);
    const auto expected = responseOf (fresh, 64);
    const auto actual = impulseResponse ([&] (float* b) { right.processInPlace (b); }, 64);
    for (size_t n = 0; n < expected.size(); ++n)
        EXPECT_EQ (actual[n], expected[n]) << n;
}

TEST (FirstOrderFilter, WetHighShelfKeepsDcAndReachesThePrototypesNyquistGain)
{
    // Gain at Nyquist of (0.74 s + w) / (s + w), w = 0.74 * 2 pi * 2800, at s = j pi fs.
    struct Case { float rate; double nyquistGain; };
    for (const auto c : { Case { 44100, 0.74267 }, Case { 48000, 0.74226 }, Case { 88200, 0.74067 }, Case { 96000, 0.74057 } })
    {
        SCOPED_TRACE (c.rate);
        auto filter = firstOrderAt (c.rate);
        filter.setHighShelf (2800.0f, 0.74f);
        const auto ir = responseOf (filter);

        const double w = 0.74 * 2 * pi * 2800, m = pi * c.rate;
        const double prototypeAtNyquist = std::sqrt ((0.74 * 0.74 * m * m + w * w) / (m * m + w * w));
        // Pins the formula's result to the tabulated value for each rate before the filter is
        // measured against it.
        EXPECT_NEAR (prototypeAtNyquist, c.nyquistGain, 5e-6);

        EXPECT_NEAR (magnitudeAt (ir, 0.0, c.rate), 1.0, 1e-5);
        EXPECT_NEAR (magnitudeAt (ir, c.rate / 2, c.rate), prototypeAtNyquist, 1e-5);
        // and a shelf in between, not a notch or a bump
        for (double f = 100; f < c.rate / 2; f *= 1.5)
        {
            // Frequencies step by factors of 1.5 from 100 Hz up to Nyquist. Every one must lie
            // between the Nyquist gain and unity.
            const double g = magnitudeAt (ir, f, c.rate);
            EXPECT_LE (g, 1.0 + 1e-5) << f;
            EXPECT_GE (g, prototypeAtNyquist - 1e-5) << f;
        }
    }
}

TEST (FirstOrderFilter, HighShelfOfUnityGainIsFlat)
{
    auto filter = firstOrderAt (44100);
    filter.setHighShelf (2800.0f, 1.0f);
    const auto ir = responseOf (filter, 4096);
    for (const double f : { 0.0, 100.0, 2800.0, 15000.0, 22050.0 })
        EXPECT_NEAR (magnitudeAt (ir, f, 44100), 1.0, 1e-6) << f;
}

TEST (FirstOrderFilter, NyquistCorrectionKeepsDcGainAndThePrototypesGainAtNyquist)
{
    // One prototype for each branch of the correction: a zero below the pole,
    // a zero above it (and none: a low-pass), and a zero at DC.
    const double rate = 44100.0, m = pi * rate;
    struct Case { const char* name; double a, b, c, d; };
    const double w = 2 * pi * 5000;
    const Case cases[] = {
        { "low shelf cut, zero below pole", 1.0, 0.25 * w, 1.0, w },
        { "high shelf cut, zero above pole", 0.3, w, 1.0, w },
        { "low-pass", 0.0, w, 1.0, w },
        { "high-pass", 1.0, 0.0, 1.0, w },
        { "scaled low-pass", 0.0, 4.0 * w, 2.0, 2.0 * w },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto filter = firstOrderAt (float (rate));
        // The arguments read as (a s + b) / (c s + d), matching `dc` and `atNyquist` below.
        filter.setAnalog (float (c.a), float (c.b), float (c.c), float (c.d));
        const auto ir = responseOf (filter);

        // At s = 0 the prototype reduces to b / d.
        const double dc = c.b / c.d;
        double atNyquist = std::sqrt ((c.a * c.a * m * m + c.b * c.b) / (c.c * c.c * m * m + c.d * c.d));
        // With the zero at DC, the expected Nyquist gain is scaled down by a factor floored at
        // 0.75. For the high-pass, d / c = 2 pi 5000, about 31416, over m of about 138544 gives a
        // factor of about 0.983.
        if (c.b == 0)
            atNyquist *= std::max (1.0 - 0.075 * (c.d / c.c) / m, 0.75);

        EXPECT_NEAR (magnitudeAt (ir, 0.0, rate), dc, 1e-4);
        EXPECT_NEAR (magnitudeAt (ir, rate / 2, rate), atNyquist, 1e-5);
    }
}

TEST (FirstOrderFilter, LowPassFollowsThePrototypeAcrossTheBand)
{
    // The corrected low-pass does not fall to zero at Nyquist as the plain
    // transform would; it stays near w / (s + w) across the whole band.
    const float rate = 44100.0f;
    auto filter = firstOrderAt (rate);
    filter.setLowPass (3000.0f);
    const auto ir = responseOf (filter);
    // Using 6.283 in place of 2 pi stays well inside the 7% relative tolerance used below.
    const double w = 6.283 * 3000;
    for (const double f : { 0.0, 1000.0, 3000.0, 10000.0, 22050.0 })
    {
        const double analog = w / std::sqrt (w * w + std::pow (2 * pi * f, 2));
        EXPECT_NEAR (magnitudeAt (ir, f, rate), analog, 0.07 * analog) << f;
    }
}

TEST (FirstOrderFilter, SimpleHighPassIsThePlainTransform)
{
    const float rate = 48000.0f;
    auto filter = firstOrderAt (rate);
    filter.setSimpleHighPass (20.0f);

    // The plain bilinear transform with k = 2 fs. At 48 kHz and 20 Hz, b0 = 96000 / 96125.66,
    // about 0.99869.
    const double k = 2.0 * rate, w = 2 * pi * 20;
    EXPECT_FLOAT_EQ (filter.getB0(), float (k / (k + w)));
    // b1 being exactly -b0 puts the zero exactly at DC.
    EXPECT_EQ (filter.getB1(), -filter.getB0());
    EXPECT_FLOAT_EQ (filter.getA1(), float ((k - w) / (k + w)));

    const auto ir = responseOf (filter, 65536);
    EXPECT_NEAR (magnitudeAt (ir, 0.0, rate), 0.0, 1e-3);
    EXPECT_NEAR (magnitudeAt (ir, rate / 2, rate), 1.0, 1e-5);
    // sqrt(0.5) is the half-power point, moved to the warped corner because this design is not
    // prewarped.
    EXPECT_NEAR (magnitudeAt (ir, warped (20.0, rate), rate), std::sqrt (0.5), 1e-3);
}

TEST (GainRamp, RampsLinearlyToTheTargetWithinOneBlock)
{
    GainRamp ramp;
    ramp.setTimeConstant (44100.0f, 0.001f);

    const AudioBlock& first = ramp.rampTo (1.0f);
    // Even with a 1 ms time constant, 44.1 samples, the ramp reaches the target within one
    // 32-sample block. It rises as n / 32, so it ends at 31/32, and the current gain is already
    // the target.
    for (int n = 0; n < 32; ++n)
        EXPECT_EQ (first[n], float (n) / 32.0f) << n;
    EXPECT_EQ (ramp.getCurrentGain(), 1.0f);

    const AudioBlock& second = ramp.rampTo (1.0f);
    for (int n = 0; n < 32; ++n)
        EXPECT_EQ (second[n], 1.0f) << n;

    const AudioBlock& down = ramp.rampTo (0.5f);
    EXPECT_EQ (down[0], 1.0f);
    // From 1 toward 0.5 over 32 samples, sample 16 is 1 - 0.5 × 16/32 = 0.75.
    EXPECT_FLOAT_EQ (down[16], 0.75f);
    EXPECT_EQ (ramp.getCurrentGain(), 0.5f);

    ramp.reset();
    EXPECT_EQ (ramp.getCurrentGain(), 0.0f);
    // After reset the ramp starts from zero gain, so a ramp to zero stays at zero.
    EXPECT_EQ (ramp.rampTo (0.0f)[31], 0.0f);
}

TEST (Balance, TableIsAnEqualPowerLawWithItsIrregularRightHalf)
{
    for (int i = 0; i < 129; ++i)
    {
        const auto e = balanceTable[i];
        // Equal power with a total of 2 makes the centre entry exactly 1 and 1, and the ends sqrt
        // 2 and 0.
        EXPECT_NEAR (e.left * e.left + e.right * e.right, 2.0f, 2e-6f) << i;
    }
    EXPECT_EQ (balanceTable[0].left, 1.414214f);
    EXPECT_EQ (balanceTable[0].right, 0.0f);
    EXPECT_EQ (balanceTable[64].left, 1.0f);
    EXPECT_EQ (balanceTable[64].right, 1.0f);
    EXPECT_EQ (balanceTable[65].left, 0.96875f);
    EXPECT_EQ (balanceTable[65].right, 1.030303f);
    EXPECT_EQ (balanceTable[127].left, 0.0f);
    // The last entry repeats the one before it.
    EXPECT_EQ (balanceTable[128].right, balanceTable[127].right);
    EXPECT_EQ (balanceTable[128].left, balanceTable[127].left);
}

TEST (Balance, LookupInterpolatesAndStaysInsideTheTable)
{
    struct Case { float position; float left, right; };
    // Position maps to index position × 128, so 0.25 reads entry 32 and 0.5 + 1/256 lands halfway
    // between entries 64 and 65. Positions outside 0 to 1 clamp to the end entries.
    const Case cases[] = {
        { 0.0f, 1.414214f, 0.0f },
        { 0.25f, balanceTable[32].left, balanceTable[32].right },
        { 0.5f, 1.0f, 1.0f },
        { 0.5f + 1.0f / 256.0f, (1.0f + 0.96875f) / 2, (1.0f + 1.030303f) / 2 },
        { 1.0f, 0.0f, 1.414214f },
        { 1.5f, 0.0f, 1.414214f },
        { -0.5f, 1.414214f, 0.0f },
    };
    for (const auto& c : cases)
    {
        float left = -1, right = -1;
        balanceGainsLookup (c.position, &left, &right);
        EXPECT_FLOAT_EQ (left, c.left) << c.position;
        EXPECT_FLOAT_EQ (right, c.right) << c.position;
    }
}

TEST (Prewarp, PutsTheDigitalCornerWhereItIsAskedAndStaysBelowHalfTheRate)
{
    for (const float rate : { 22050.0f, 44100.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        auto filter = biquadAt (rate);
        filter.setLowPass (prewarpedFrequency (5000.0f, rate), 1.42f);
        // Prewarping the corner puts the low-pass's 1/1.42 point exactly at 5000 Hz in the digital
        // response.
        EXPECT_NEAR (magnitudeAt (responseOf (filter), 5000.0, rate), 1.0 / 1.42, 1e-4);
    }

    // A corner above half the rate is held just below it: finite and positive,
    // so a design from it stays stable.
    const float held = prewarpedFrequency (18000.0f, 22050.0f);
    // 18000 Hz is above half of 22050, so it is held at the same value as 0.49 × 22050, about
    // 10804.5 Hz.
    EXPECT_GT (held, 0.0f);
    EXPECT_TRUE (std::isfinite (held));
    EXPECT_FLOAT_EQ (held, prewarpedFrequency (0.49f * 22050.0f, 22050.0f));
    EXPECT_LT (prewarpedFrequency (10000.0f, 22050.0f), held);

    auto filter = biquadAt (22050.0f);
    filter.setTwoFrequencyShelf (prewarpedFrequency (200.0f, 22050.0f), 1.2f, held, 0.4f);
    const auto ir = responseOf (filter);
    // A last sample near zero after 16384 samples shows the response decays, so the section
    // designed with the held corner stays stable.
    EXPECT_LT (std::fabs (ir.back()), 1e-9);
}
