/*
 * Tests check the filter designs, the double and four-lane filters and the FIR convolver against
 * closed-form values computed here in double. The filter_response helpers turn a block callback
 * into an impulse response and read its magnitude at a frequency. Each test builds and designs its
 * own filters, so no state is shared between tests. Every filter gets setSampleRate before any
 * design call, because the designs convert hertz using that rate. Expected filter responses come
 * either from an analog prototype mapped by the tangent or from the measured impulse response.
 */
#include "dsp-library/filters/DoubleBiquadFilter.h"
#include "tests/support/FilterResponse.h"
#include "dsp-library/filters/FilterVariants.h"
#include "dsp-library/convolution/FirConvolver.h"
#include "dsp-library/filters/QuadBiquadFilter.h"
#include "tests/support/TestSignals.h"
#include "engine/dsp/VectorKernels.h"

#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
    // Every test but the stability sweep runs at 48 kHz, so the highest test frequency, 0.45 fs,
    // is 21600 Hz.
    constexpr double fs = 48000.0;
    constexpr double pi = filter_response::pi;
    // Analog corners for designs that take hertz are built with this value, so the expected
    // prototypes carry the same rad/s figures as the filters.
    constexpr double twoPiDesign = 6.2831855; // the designs' 2 pi

    // (a s^2 + b s + c) / (d s^2 + e s + f)
    struct Prototype
    {
        // First-order prototypes set a = d = 0, so numerator and denominator become b s + c and e
        // s + f.
        double a, b, c, d, e, f;

        // omega is in rad/s. For example, the first first-order case at omega = 0 gives c / f =
        // w300 / w3k = 0.1.
        double magnitudeAt (double omega) const
        {
            const std::complex<double> s (0.0, omega);
            return std::abs ((a * s * s + b * s + c) / (d * s * s + e * s + f));
        }
    };

    // Twenty frequencies from 20 Hz to 0.45 fs, spaced by ratio.
    std::vector<double> testFrequencies()
    {
        std::vector<double> f;
        // Step i is 20 * 1080^(i / 19): i = 0 gives 20 Hz, i = 19 gives 21600 Hz, and each step
        // multiplies by about 1.44.
        for (int i = 0; i < 20; ++i)
            f.push_back (20.0 * std::pow (0.45 * fs / 20.0, i / 19.0));
        return f;
    }

    template <typename Filter>
    std::vector<double> responseOf (Filter& filter)
    {
        // Clearing the state first means the measured response starts from silence, whatever the
        // filter processed before.
        filter.reset();
        return filter_response::impulseResponse ([&] (float* block) { filter.processInPlace (block); });
    }

    template <typename DoubleFilter>
    std::vector<double> responseOfDouble (DoubleFilter& filter)
    {
        filter.reset();
        return filter_response::impulseResponse ([&] (float* block)
        {
            // process takes float input and writes double output; the callback only gets a float
            // block back, so the response is rounded to float here. The fixed 32 matches the block
            // length the callback is handed.
            double wide[32];
            filter.process (wide, block);
            for (int i = 0; i < 32; ++i)
                block[i] = (float) wide[i];
        });
    }

    using testsignals::noise;

    // Poles inside the unit circle for y = b0 x + ... + a1 y1 + a2 y2.
    bool stable (float a1, float a2)
    {
        // This is the stability triangle for z^2 - a1 z - a2. A double pole at 0.9 gives a1 = 1.8,
        // a2 = -0.81, and 1.8 < 1.81 passes. NaN coefficients fail both comparisons, so they count
        // as unstable.
        return std::fabs (a2) < 1.0f && std::fabs (a1) < 1.0f - a2;
    }
}

//==============================================================================
TEST (FilterVariants, PlainBilinearDesignsMapTheAnalogResponseByTheTangent)
{
    // Digital |H(e^jw)| = analog |H(j 2 fs tan (w / 2))| for every design that
    // uses the plain transform (k = 2 fs, no prewarping, no correction).
    struct Case
    {
        const char* name;
        Prototype analog;
        // Each call designs a fresh filter and returns its impulse response.
        std::function<std::vector<double>()> response;
    };

    // These are angular frequencies in rad/s, the same values the designs below are handed or
    // build for themselves.
    const double w300 = twoPiDesign * 300, w1k = twoPiDesign * 1000, w2k = twoPiDesign * 2000, w3k = twoPiDesign * 3000;
    // The low corner of the band-pass-between-corners design is used as given. The high corner is
    // prewarped: 2 fs tan(pi 5000 / fs), scaled by 6.283 / (2 pi), so the digital edge lands on
    // 5000 Hz.
    const double corner1 = 6.283 * 200;
    const double corner2 = std::tan (pi * 5000 / fs) * (fs / pi) * 6.283;
    // Plus and minus 9 dB as linear gains: about 2.818 and 0.355.
    const double boost = std::pow (10.0, 9.0 / 20.0), cut = std::pow (10.0, -9.0 / 20.0);

    const Case cases[] = {
        { "first order, bilinear", { 0, 1, w300, 0, 1, w3k }, [] {
              FirstOrderFilter f {}; f.setSampleRate ((float) fs);
              // setAnalogBilinear takes the numerator's s and constant terms, then the
              // denominator's, giving (s + w300) / (s + w3k).
              setAnalogBilinear (f, 1.0f, (float) (twoPiDesign * 300), 1.0f, (float) (twoPiDesign * 3000));
              return responseOf (f); } },
        { "first order, simple low-pass", { 0, 0, w1k, 0, 1, w1k }, [] {
              // The simple low-pass is w1k / (s + w1k): unity at DC.
              FirstOrderFilter f {}; f.setSampleRate ((float) fs); setSimpleLowPass (f, 1000.0f); return responseOf (f); } },
        { "biquad from first order", { 0, 2, 2 * w300, 0, 1, w2k }, [] {
              BiquadFilter f {}; f.setSampleRate ((float) fs);
              setFromFirstOrder (f, 2.0f, (float) (2 * twoPiDesign * 300), 1.0f, (float) (twoPiDesign * 2000));
              return responseOf (f); } },
        { "first-order pair, plain", { 1, w300 + w3k, w300 * w3k, 1, w1k + w2k, w1k * w2k }, [] {
              BiquadFilter f {}; f.setSampleRate ((float) fs);
              // The two sections multiply out to (s + w300)(s + w3k) / ((s + w1k)(s + w2k)), which
              // is the expanded prototype above.
              setFirstOrderPairPlain (f, 1, (float) (twoPiDesign * 300), 1, (float) (twoPiDesign * 1000),
                                      1, (float) (twoPiDesign * 3000), 1, (float) (twoPiDesign * 2000));
              return responseOf (f); } },
        { "band pass", { 0, 0.5 * w1k, 0, 1, 0.5 * w1k, w1k * w1k }, [] {
              // The 0.5 becomes the s coefficient 0.5 w1k in both the numerator and the
              // denominator. At s = j w1k, the w1k squared terms cancel and the gain is exactly 1.
              BiquadFilter f {}; f.setSampleRate ((float) fs); setBandPass (f, 1000.0f, 0.5f); return responseOf (f); } },
        { "band pass between corners", { 0, corner2, 0, 1, corner1 + corner2, corner1 * corner2 }, [] {
              BiquadFilter f {}; f.setSampleRate ((float) fs); setBandPassCorners (f, 200.0f, 5000.0f); return responseOf (f); } },
        { "peak, boost form, boost", { 1, boost * w2k / 2, w2k * w2k, 1, w2k / 2, w2k * w2k }, [] {
              // At s = j w2k the squared terms cancel, leaving boost * w2k^2 / 2 over w2k^2 / 2,
              // so the centre gain is boost. With Q = 2, the damping term is w2k / 2.
              BiquadFilter f {}; f.setSampleRate ((float) fs); setPeakBoostForm (f, 9.0f, 2000.0f, 2.0f); return responseOf (f); } },
        { "peak, boost form, cut", { 1, cut * w2k / 2, w2k * w2k, 1, w2k / 2, w2k * w2k }, [] {
              BiquadFilter f {}; f.setSampleRate ((float) fs); setPeakBoostForm (f, -9.0f, 2000.0f, 2.0f); return responseOf (f); } },
        { "setAnalog with complex poles", { 1, 0, w2k * w2k, 1, 0.5 * w2k, w2k * w2k }, [] {
              BiquadFilter f {}; f.setSampleRate ((float) fs);
              const float w = (float) (twoPiDesign * 2000);
              // The denominator's discriminant, 0.25 w^2 - 4 w^2, is negative, so the poles are
              // complex. The numerator s^2 + w^2 puts zeros on the j omega axis at w. With complex
              // poles, setAnalog must still follow the tangent map.
              setAnalog (f, 1, 0, w * w, 1, 0.5f * w, w * w);
              return responseOf (f); } },
        { "double biquad", { 0.5, 0, w1k * w1k, 1, 0.7 * w1k, w1k * w1k }, [] {
              DoubleBiquadFilter f; f.setSampleRate (fs);
              const double w = twoPiDesign * 1000;
              f.setAnalogBilinear (0.5, 0, w * w, 1, 0.7 * w, w * w);
              return responseOfDouble (f); } },
        { "double first order", { 0, 1, w300, 0, 1, w3k }, [] {
              DoubleFirstOrderFilter f; f.setSampleRate (fs);
              f.setAnalogBilinear (1, twoPiDesign * 300, 1, twoPiDesign * 3000);
              return responseOfDouble (f); } },
    };

    for (const auto& c : cases)
    {
        const auto response = c.response();
        for (double f : testFrequencies())
        {
            // This is the digital frequency in radians per sample.
            const double w = 2 * pi * f / fs;
            // The plain bilinear transform maps analog 2 fs tan(w / 2) onto digital w. For
            // example, 12000 Hz gives w = pi / 2 and tan(pi / 4) = 1, so the analog point is 96000
            // rad/s rather than 75398.
            const double expected = c.analog.magnitudeAt (2 * fs * std::tan (w / 2));
            const double actual = filter_response::magnitudeAt (response, f, fs);
            // The tolerance is relative, with its reference floored at 1e-3, so very small
            // expected magnitudes are held to 1e-7 absolute rather than an unreachable relative
            // bound.
            ASSERT_NEAR (actual, expected, 1e-4 * std::max (expected, 1e-3)) << c.name << " at " << f << " Hz";
        }
    }
}

// The computed magnitude at any test frequency must match what the impulse response measures, for
// the free magnitude function and for the double filters' own evaluator.
TEST (FilterVariants, MagnitudeEvaluatorsMatchTheImpulseResponse)
{
    BiquadFilter peak {}, matched {}, shelf2 {};
    FirstOrderFilter shelf {}, lowPass {};
    DoubleBiquadFilter wideBiquad;
    DoubleFirstOrderFilter wideFirst;
    for (auto* f : { &peak, &matched, &shelf2 })
        f->setSampleRate ((float) fs);
    shelf.setSampleRate ((float) fs);
    lowPass.setSampleRate ((float) fs);
    wideBiquad.setSampleRate (fs);
    wideFirst.setSampleRate (fs);

    peak.setPeak (6.0f, 1500.0f, 3.0f);
    setMatchedPeak (matched, -8.0f, 12000.0f, 1.5f);
    shelf2.setHighShelf (-6.0f, 4000.0f, 0.7f, 0.7f);
    setLowShelf (shelf, 500.0f, 0.3f);
    lowPass.setLowPass (7000.0f);
    // The prototype is (s^2 + 1e7) / (s^2 + 2000 s + 1e8). The denominator's discriminant is
    // negative, so the poles are complex.
    wideBiquad.setAnalog (1, 0, 1.0e7, 1, 2000, 1.0e8);
    wideFirst.setAnalog (0.5, 3000, 1, 6000);

    const struct
    {
        const char* name;
        std::vector<double> response;
        // Takes hertz; the float filters get it cast to float.
        std::function<double (double)> magnitude;
    } cases[] = {
        { "biquad peak", responseOf (peak), [&] (double f) { return magnitude (peak, (float) f); } },
        { "matched peak", responseOf (matched), [&] (double f) { return magnitude (matched, (float) f); } },
        { "biquad shelf", responseOf (shelf2), [&] (double f) { return magnitude (shelf2, (float) f); } },
        { "first-order shelf", responseOf (shelf), [&] (double f) { return magnitude (shelf, (float) f); } },
        { "first-order low-pass", responseOf (lowPass), [&] (double f) { return magnitude (lowPass, (float) f); } },
        { "double biquad", responseOfDouble (wideBiquad), [&] (double f) { return wideBiquad.magnitude (f); } },
        { "double first order", responseOfDouble (wideFirst), [&] (double f) { return wideFirst.magnitude (f); } },
    };

    for (const auto& c : cases)
        for (double f : testFrequencies())
        {
            const double expected = filter_response::magnitudeAt (c.response, f, fs);
            // Here the measured response is the reference and the evaluator is held within 1e-4 of
            // it.
            ASSERT_NEAR (c.magnitude (f), expected, 1e-4 * expected) << c.name << " at " << f << " Hz";
        }
}

TEST (FilterVariants, FirstOrderDesignsHaveTheirEndGains)
{
    FirstOrderFilter f {};
    f.setSampleRate ((float) fs);

    setSimpleLowPass (f, 2500.0f);
    // At Nyquist z^-1 = -1, so the numerator is b0 - b1, and equal coefficients make it vanish.
    EXPECT_EQ (f.getB0(), f.getB1()); // exactly 0 at Nyquist
    EXPECT_NEAR (magnitude (f, 0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR (magnitude (f, (float) fs / 2), 0.0f, 1e-6f);

    for (float gain : { 0.25f, 4.0f })
    {
        // The low shelf's DC gain equals the gain passed in, and the shelf stays within 1 % of
        // unity at 20 kHz, for both a cut and a boost.
        setLowShelf (f, 300.0f, gain);
        EXPECT_NEAR (magnitude (f, 0.0f), gain, 1e-5f * gain) << gain;
        EXPECT_NEAR (magnitude (f, 20000.0f), 1.0f, 0.01f) << gain;
    }

    setAnalogBilinear (f, 3.0f, 1.0f, 0.0f, 1.0f); // c = 0: unity
    EXPECT_EQ (f.getB0(), 1.0f);
    EXPECT_EQ (f.getB1(), 0.0f);
    EXPECT_EQ (f.getA1(), 0.0f);

    // The identity, set over a design that has run: the input passes as it is.
    {
        alignas (16) float x[32], y[32];
        const auto in = noise (32, 2);
        std::copy (in.begin(), in.end(), x);
        // Running noise first leaves non-zero state behind; the identity must still pass x bit for
        // bit, so it must not draw on that state.
        process (f, y, x);
        setFirstOrderIdentity (f);
        process (f, y, x);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (y[i], x[i]) << i;
    }

    // The out-of-place form equals the in-place one.
    FirstOrderFilter a {}, b {};
    for (auto* g : { &a, &b })
    {
        g->setSampleRate ((float) fs);
        // Both filters get the same design and then run on the same input.
        g->setLowPass (3000.0f);
    }
    const auto in = noise (96, 1);
    // Three blocks make the state carried across block boundaries part of the comparison.
    for (int block = 0; block < 3; ++block)
    {
        alignas (16) float x[32], y[32];
        std::copy (in.begin() + block * 32, in.begin() + block * 32 + 32, x);
        // The out-of-place call leaves x untouched, so the in-place call below sees the same
        // input.
        process (a, y, x);
        b.processInPlace (x);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (y[i], x[i]);
    }
}

TEST (FilterVariants, MatchedPeakKeepsDcCentreAndTheProtoypesNyquistGain)
{
    const struct
    {
        float gainDb, frequency, q;
    } cases[] = {
        { 12, 1000, 1 }, { -12, 1000, 1 }, { 6, 15000, 0.7f }, { -9, 18000, 2 },
        { 18, 100, 4 }, { 3, 20000, 1 }, { -24, 5000, 10 }, { 24, 300, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.gainDb << " dB at " << c.frequency << " Hz, Q " << c.q);
        BiquadFilter f {};
        f.setSampleRate ((float) fs);
        setMatchedPeak (f, c.gainDb, c.frequency, c.q);
        const auto k = f.getCoefficients();
        // Coefficients in the y = ... + a1 y1 + a2 y2 form.
        ASSERT_TRUE (stable (k.a1, k.a2));

        const double gain = std::pow (10.0, c.gainDb / 20.0);
        const double w0 = 2 * pi * c.frequency / fs;
        const double b = w0 / c.q;
        // x is (w0^2 - pi^2)^2: the real part of the prototype, squared, at analog frequency pi.
        const double x = (w0 * w0 - pi * pi) * (w0 * w0 - pi * pi);
        // This is the prototype's gain at analog frequency pi, the matched target at Nyquist. For
        // example, 12 dB at 1000 Hz with Q 1: w0 = b = 0.1309 and x = 97.07, so sqrt(99.75 /
        // 97.24) is about 1.013.
        const double nyquistGain = std::sqrt ((x + gain * gain * b * b * pi * pi) / (x + b * b * pi * pi));

        EXPECT_NEAR (magnitude (f, 0.0f), 1.0, 1e-3);
        // Both this check and the Nyquist check are ratios, held within 0.2 %.
        EXPECT_NEAR (magnitude (f, c.frequency) / gain, 1.0, 2e-3);
        EXPECT_NEAR (magnitude (f, (float) fs / 2) / nyquistGain, 1.0, 2e-3);

        // The centre is the extremum.
        const float sign = c.gainDb > 0 ? 1.0f : -1.0f;
        // For a cut the sign flips, so the centre must be the minimum. The probes sit 3 % below
        // and above the centre.
        EXPECT_GT (sign * magnitude (f, c.frequency), sign * magnitude (f, c.frequency * 0.97f));
        // The clamp keeps the upper probe below fs / 2 = 24000 Hz.
        EXPECT_GT (sign * magnitude (f, c.frequency), sign * magnitude (f, std::min (c.frequency * 1.03f, 23999.0f)));
    }
}

TEST (FilterVariants, MatchedPeakFollowsTheBoostFormLowAndNotItsCrampingHigh)
{
    BiquadFilter matched {}, boostForm {};
    for (auto* f : { &matched, &boostForm })
        f->setSampleRate ((float) fs);

    // Far below Nyquist the two designs are the same prototype.
    setMatchedPeak (matched, 12.0f, 200.0f, 1.0f);
    // Far below Nyquist the two designs must agree within 0.1 dB at all twenty test frequencies.
    setPeakBoostForm (boostForm, 12.0f, 200.0f, 1.0f);
    for (double f : testFrequencies())
        EXPECT_NEAR (filter_response::decibels (magnitude (matched, (float) f)),
                     filter_response::decibels (magnitude (boostForm, (float) f)), 0.1) << f;

    // Near Nyquist the bilinear transform pulls the boost form back to 1 there.
    setMatchedPeak (matched, 12.0f, 16000.0f, 1.0f);
    setPeakBoostForm (boostForm, 12.0f, 16000.0f, 1.0f);
    // The prototype tends to gain 1 as s goes to infinity, and the bilinear transform sends
    // infinity to z = -1.
    EXPECT_NEAR (magnitude (boostForm, (float) fs / 2), 1.0f, 1e-4f);
    EXPECT_GT (magnitude (matched, (float) fs / 2), 2.0f);
    // 12 dB is a gain of 10^0.6, about 3.98; the centre keeps it even at 16 kHz.
    EXPECT_NEAR (magnitude (matched, 16000.0f), std::pow (10.0f, 0.6f), 0.01f);

    // Within 10 % of unity the section is unity.
    setMatchedPeak (matched, 0.5f, 1000.0f, 1.0f);
    const auto k = matched.getCoefficients();
    EXPECT_EQ (k.b0, 1.0f);
    EXPECT_EQ (k.b1, 0.0f);
    EXPECT_EQ (k.a1, 0.0f);
}

TEST (FilterVariants, MatchedPeakIsStableOverItsWholeRange)
{
    // Corners as fractions of the rate, from 1/1000 (below that a float
    // section cannot hold its DC gain, whatever the design) to beyond Nyquist.
    for (float gainDb : { -30.0f, -12.0f, -3.0f, -1.0f, 1.0f, 3.0f, 12.0f, 30.0f })
        for (float fraction : { 0.001f, 0.005f, 0.05f, 0.2f, 0.4f, 0.49f, 0.7f })
            for (float q : { 0.05f, 0.7f, 2.0f, 20.0f })
                for (float rate : { 22050.0f, 48000.0f, 192000.0f })
                {
                    SCOPED_TRACE (::testing::Message() << gainDb << " dB at " << fraction << " fs, Q " << q << ", " << rate << " Hz");
                    BiquadFilter filter {};
                    filter.setSampleRate (rate);
                    // The sweep covers 8 * 7 * 4 * 3 = 672 designs. A fraction of 0.7 puts the
                    // corner above Nyquist.
                    setMatchedPeak (filter, gainDb, fraction * rate, q);
                    const auto k = filter.getCoefficients();
                    // The a coefficients need no separate finiteness check: a NaN fails stable().
                    const bool finite = std::isfinite (k.b0) && std::isfinite (k.b1) && std::isfinite (k.b2);
                    ASSERT_TRUE (finite && stable (k.a1, k.a2));
                    EXPECT_NEAR (magnitude (filter, 0.0f), 1.0f, 0.01f);
                    // For corners beyond Nyquist, the gain is read at 0.49 fs instead, and must
                    // still be within 0.25 dB of the requested gain there.
                    EXPECT_NEAR (filter_response::decibels (magnitude (filter, std::min (fraction, 0.49f) * rate)), gainDb, 0.25);
                }
}

TEST (FilterVariants, SetAnalogSplitsRealPrototypesAndFallsBackOtherwise)
{
    BiquadFilter f {}, reference {};
    f.setSampleRate ((float) fs);
    reference.setSampleRate ((float) fs);

    const auto sameCoefficients = [] (const BiquadFilter& x, const BiquadFilter& y)
    {
        const auto p = x.getCoefficients(), q = y.getCoefficients();
        EXPECT_FLOAT_EQ (p.b0, q.b0);
        EXPECT_FLOAT_EQ (p.b1, q.b1);
        EXPECT_FLOAT_EQ (p.b2, q.b2);
        EXPECT_FLOAT_EQ (p.a1, q.a1);
        EXPECT_FLOAT_EQ (p.a2, q.a2);
    };

    // 2 (s + 100)(s + 8000) / ((s + 500)(s + 20000)): two corrected sections.
    setAnalog (f, 2, 2 * 8100, 2 * 800000, 1, 20500, 1.0e7f);
    // The reference sections are (2 s + 200) / (s + 500) and (s + 8000) / (s + 20000). The lower
    // zero goes with the lower pole, and the factor 2 goes on the first section.
    reference.setFirstOrderPair (2, 200, 1, 500, 1, 8000, 1, 20000);
    sameCoefficients (f, reference);

    // A first-order numerator pairs with the lower pole.
    setAnalog (f, 0, 3, 300, 1, 20500, 1.0e7f);
    reference.setFirstOrderPair (3, 300, 1, 500, 0, 1, 1, 20000);
    sameCoefficients (f, reference);

    // An inverting prototype is the upright design negated.
    setAnalog (f, -2, -2 * 8100, -2 * 800000, 1, 20500, 1.0e7f);
    reference.setFirstOrderPair (2, 200, 1, 500, 1, 8000, 1, 20000);
    const auto k = reference.getCoefficients();
    // Only the numerator is negated; the poles stay as in the upright design.
    reference.setCoefficients ({ -k.b0, -k.b1, -k.b2, k.a1, k.a2 });
    sameCoefficients (f, reference);

    // A first-order denominator (a = d = 0) has no second-order split: plain bilinear, no division by zero.
    setAnalog (f, 0, 1, 1000, 0, 1, 2000);
    reference.setAnalogBilinear (0, 1, 1000, 0, 1, 2000);
    sameCoefficients (f, reference);

    // A zero in the right half-plane would turn the correction's all-pass into
    // a high-pass: such prototypes keep the plain transform (and stay all-pass).
    setAnalog (f, 1, 0, -1.0e6f, 1, 2000, 1.0e6f); // (s - 1000)(s + 1000) / (s + 1000)^2
    for (float hz : { 50.0f, 1000.0f, 15000.0f })
        EXPECT_NEAR (magnitude (f, hz), 1.0f, 1e-4f) << hz;
}

TEST (FilterVariants, DoubleTwinsAgreeWithTheFloatFilters)
{
    const auto in = noise (32 * 64, 7);
    const float w = (float) (twoPiDesign * 2000);

    struct Pair
    {
        const char* name;
        std::function<void (BiquadFilter&, DoubleBiquadFilter&)> design;
    };
    const Pair biquads[] = {
        { "bilinear", [w] (BiquadFilter& f, DoubleBiquadFilter& d) {
              // The same analog figures go to both filters, computed in float for one and in
              // double for the other.
              f.setAnalogBilinear (0, 0, w * w, 1, 1.4f * w, w * w);
              d.setAnalogBilinear (0, 0, (double) w * w, 1, 1.4 * w, (double) w * w); } },
        { "first-order pair", [] (BiquadFilter& f, DoubleBiquadFilter& d) {
              f.setFirstOrderPair (1, 2000, 1, 9000, 0.5f, 30000, 1, 15000);
              d.setFirstOrderPair (1, 2000, 1, 9000, 0.5, 30000, 1, 15000); } },
        { "analog", [] (BiquadFilter& f, DoubleBiquadFilter& d) {
              setAnalog (f, 2, 2 * 8100, 2 * 800000, 1, 20500, 1.0e7f);
              d.setAnalog (2, 2 * 8100, 2 * 800000, 1, 20500, 1.0e7); } },
    };

    for (const auto& p : biquads)
    {
        // Two of each in series: float in, double between, float out.
        BiquadFilter f[2] {};
        DoubleBiquadFilter d[2];
        for (int i = 0; i < 2; ++i)
        {
            f[i].setSampleRate ((float) fs);
            d[i].setSampleRate (fs);
            p.design (f[i], d[i]);
        }

        // The same design: the double coefficients round to the float ones.
        const auto fc = f[0].getCoefficients();
        const auto dc = d[0].getCoefficients();
        // 1.2e-7 is about one float rounding (2^-23 is about 1.19e-7), relative to the coefficient
        // or to 1, whichever is larger.
        for (auto [single, wide] : { std::pair { fc.b0, dc.b0 }, { fc.b1, dc.b1 }, { fc.b2, dc.b2 }, { fc.a1, dc.a1 }, { fc.a2, dc.a2 } })
            EXPECT_NEAR (single, wide, 1.2e-7 * std::max (1.0, std::fabs (wide))) << p.name;

        double worst = 0, peak = 0;
        for (int block = 0; block < 64; ++block)
        {
            alignas (16) float x[32];
            float y[32];
            double wide[32];
            std::copy (in.begin() + block * 32, in.begin() + block * 32 + 32, x);
            // The double pair keeps double precision between its two sections and rounds to float
            // only at the output.
            d[0].process (wide, x);
            d[1].process (y, wide);
            // The float pair rounds to float after every section.
            f[0].processInPlace (x);
            f[1].processInPlace (x);
            for (int i = 0; i < 32; ++i)
            {
                // worst is the largest absolute gap between the two paths. peak is the largest
                // double-path output, used to scale the bound.
                worst = std::max (worst, (double) std::fabs (y[i] - x[i]));
                peak = std::max (peak, (double) std::fabs (y[i]));
            }
        }
        // Float rounding of state and coefficients, amplified near the poles,
        // keeps the float pair within a few parts per million.
        EXPECT_LT (worst, 5e-6 * std::max (peak, 1.0)) << p.name;
    }

    FirstOrderFilter f {};
    DoubleFirstOrderFilter d;
    f.setSampleRate ((float) fs);
    d.setSampleRate (fs);
    f.setAnalog (0.5f, 3000, 1, 6000);
    d.setAnalog (0.5, 3000, 1, 6000);
    EXPECT_NEAR (d.getB0(), f.getB0(), 1e-7);
    EXPECT_NEAR (d.getB1(), f.getB1(), 1e-7);
    EXPECT_NEAR (d.getA1(), f.getA1(), 1e-7);

    for (int block = 0; block < 16; ++block)
    {
        alignas (16) float x[32];
        std::copy (in.begin() + block * 32, in.begin() + block * 32 + 32, x);
        double wide[32];
        d.process (wide, x);
        f.processInPlace (x);
        for (int i = 0; i < 32; ++i)
            ASSERT_NEAR (wide[i], x[i], 1e-6);
    }
}

//==============================================================================
TEST (QuadFilters, FourLanesEqualFourSectionsInSeriesThreeSamplesLate)
{
    // The reference cascade with the engine's plain kernels: its AVX2/FMA
    // ones round differently, by about the tolerance here.
    struct BaselineKernels
    {
        // Members are initialised before the constructor body, so the active level is saved before
        // it is switched. The destructor restores it even when an assertion ends the test.
        const KernelLevel previous = activeKernelLevel();
        BaselineKernels() { setKernelLevel (KernelLevel::baseline); }
        ~BaselineKernels() { setKernelLevel (previous); }
    } baselineKernels;

    BiquadFilter sections[4] {};
    for (auto& s : sections)
        s.setSampleRate ((float) fs);
    sections[0].setLowPass (9000.0f, 0.7f);
    sections[1].setPeak (6.0f, 2500.0f, 2.0f);
    sections[2].setHighShelf (-4.0f, 6000.0f, 0.7f, 0.7f);
    FirstOrderFilter firstOrder {};
    firstOrder.setSampleRate ((float) fs);
    firstOrder.setHighShelf (3000.0f, 0.6f);

    QuadBiquadFilter quad;
    // Lanes 0 to 2 take the biquads; lane 3 takes the first-order shelf into a biquad lane.
    for (int lane = 0; lane < 3; ++lane)
        quad.setLane (lane, sections[lane]);
    quad.setLane (3, firstOrder);

    QuadFirstOrderFilter quadFirst;
    FirstOrderFilter firsts[4] {};
    for (int lane = 0; lane < 4; ++lane)
    {
        firsts[lane].setSampleRate ((float) fs);
        // Each lane gets its own corner and gain, so lanes that were swapped or shared would show
        // up.
        firsts[lane].setHighShelf (1000.0f * (float) (lane + 1), 0.5f + 0.1f * (float) lane);
        quadFirst.setLane (lane, firsts[lane]);
    }

    const auto in = noise (32 * 20, 3);
    std::vector<float> cascade, cascadeFirst, lanes, lanesFirst;
    for (int block = 0; block < 20; ++block)
    {
        alignas (16) float x[32], y[32], z[32];
        std::copy (in.begin() + block * 32, in.begin() + block * 32 + 32, x);
        // z is a separate copy because the series sections below overwrite x.
        std::copy (x, x + 32, z);
        // Out of place, so x still holds the input for quadFirst and for the reference cascades.
        quad.process (y, x);
        lanes.insert (lanes.end(), y, y + 32);
        quadFirst.process (y, x);
        lanesFirst.insert (lanesFirst.end(), y, y + 32);

        for (int i = 0; i < 3; ++i)
            sections[i].processInPlace (x);
        firstOrder.processInPlace (x);
        cascade.insert (cascade.end(), x, x + 32);

        for (auto& f : firsts)
            f.processInPlace (z);
        cascadeFirst.insert (cascadeFirst.end(), z, z + 32);
    }

    for (size_t n = 0; n < lanes.size(); ++n)
    {
        // The lanes' output at n equals the cascade's output at n - 3. The first three outputs are
        // zero.
        const float expected = n < 3 ? 0.0f : cascade[n - 3];
        const float expectedFirst = n < 3 ? 0.0f : cascadeFirst[n - 3];
        ASSERT_NEAR (lanes[n], expected, 1e-6f) << n;
        ASSERT_NEAR (lanesFirst[n], expectedFirst, 1e-6f) << n;
    }

    // Unloaded lanes pass: a fresh filter is a pure 3-sample delay.
    QuadBiquadFilter fresh;
    // An impulse: only x[0] is 1, and the remaining elements are zero-initialised.
    alignas (16) float x[32] = { 1.0f }, y[32];
    fresh.process (y, x);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (y[i], i == 3 ? 1.0f : 0.0f) << i;
}

//==============================================================================
namespace
{
    // out[n] = sum taps[k] x[n - k], in double.
    std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& taps)
    {
        // Input before the first sample counts as zero: k <= n keeps x[n - k] in range.
        std::vector<double> y (x.size(), 0.0);
        for (size_t n = 0; n < x.size(); ++n)
            for (size_t k = 0; k < taps.size() && k <= n; ++k)
                y[n] += (double) taps[k] * x[n - k];
        return y;
    }
}

TEST (FirConvolver, EqualsDirectConvolutionAcrossBlocks)
{
    for (int count : { 1, 16, 37, 256 })
    {
        // The tap values are seeded by the count. 37 taps is neither a power of two nor a multiple
        // of 4 or 32, and 256 taps spans eight blocks.
        const auto taps = noise (count, (unsigned) count);
        const auto in = noise (32 * 12, 11);
        const auto expected = directConvolution (in, taps);

        FirConvolver stored, passed;
        stored.setTaps (count, taps.data());
        passed.setTaps (count, taps.data()); // same count; the taps go in per block below

        for (int block = 0; block < 12; ++block)
        {
            alignas (16) float x[32], y[32], z[32];
            std::copy (in.begin() + block * 32, in.begin() + block * 32 + 32, x);
            stored.process (y, x);
            // Taps passed per call must give bit-identical output to stored taps.
            passed.process (z, x, taps.data());
            for (int i = 0; i < 32; ++i)
            {
                ASSERT_NEAR (y[i], expected[(size_t) (block * 32 + i)], 1e-5) << count << " taps, sample " << block * 32 + i;
                // Exact equality, not a tolerance.
                ASSERT_EQ (z[i], y[i]);
            }
        }

        // After clear, silence in must give exact zeros out. Held history from the noise would
        // otherwise ring on for up to count - 1 samples.
        stored.clear();
        alignas (16) float silence[32] = {}, y[32];
        stored.process (y, silence);
        for (float v : y)
            ASSERT_EQ (v, 0.0f);
    }
}

TEST (FirConvolver, CrossfadeMovesFromOneWindowedSetToTheOther)
{
    const int count = 16;
    FirConvolver fir;
    fir.setTaps (count, noise (count, 1).data());

    // 1 over the middle half, (cos + 1) / 2 fades with pi written as 3.1415.
    for (int k = 0; k < count; ++k)
    {
        // fromEnd is the distance to the nearer end of the tap set: 0 at k = 0 and at k = 15.
        const int fromEnd = std::min (k, count - 1 - k);
        // For 16 taps, k = 0 gives about 0, k = 2 gives about 0.5, and taps 4 to 11 get 1.
        const double expected = fromEnd >= 4 ? 1.0 : (std::cos (3.1415 * (4 - fromEnd) / 4) + 1) / 2;
        EXPECT_NEAR (fir.getWindow (k), expected, 1e-7) << k;
    }

    const auto from = noise (count, 5), to = noise (count, 6), in = noise (64, 9);
    alignas (16) float x[32], y[32];
    for (int block = 0; block < 2; ++block)
    {
        std::copy (in.begin() + block * 32, in.begin() + block * 32 + 32, x);
        // Each block fades from the from taps to the to taps.
        fir.processCrossfade (y, x, from.data(), to.data());
        for (int i = 0; i < 32; ++i)
        {
            const int n = block * 32 + i;
            // The weight depends only on the position within the block, running from 0 to 31/32,
            // so the fade restarts with each block.
            const double weight = i / 32.0;
            double expected = 0;
            // For n of 32 or more, the sum reaches back into the first block's input, so the
            // history carried between calls is checked too.
            for (int k = 0; k < count && k <= n; ++k)
                expected += ((1 - weight) * from[(size_t) k] + weight * to[(size_t) k]) * fir.getWindow (k) * in[(size_t) (n - k)];
            ASSERT_NEAR (y[i], expected, 1e-5) << n;
        }
    }
}
