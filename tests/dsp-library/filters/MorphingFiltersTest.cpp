/*
 * Checks the morphing filters and the helpers around them. A MorphingBiquad or MorphingFirstOrder
 * takes two end designs through setEnds; setPosition then picks a point between them, and
 * getDesign returns the blended coefficients. The tests require the ends to come back bit for bit
 * and the intermediate poles to stay inside a radius bound. They also require the biquad's
 * two-section mode to equal the product of two first-order morphs, and setTargets to push each new
 * design into filters and a callback. Smaller tests cover LogInterpolatedValue and
 * splitToFirstOrderPair, which turns an analog second-order ratio into two first-order filters.
 */
#include "dsp-library/filters/FilterVariants.h"
#include "dsp-library/filters/MorphingFilters.h"
#include "dsp-library/filters/ToneNetworkDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>

namespace
{
    using Complex = std::complex<double>;

    // Largest pole modulus of a biquad whose denominator is 1 - a1 q - a2 q^2, that is the larger
    // root of z^2 - a1 z - a2, found as (a1 ± sqrt(a1^2 + 4 a2)) / 2.
    double poleRadius (const BiquadFilter::Coefficients& c)
    {
        // The discriminant is taken as a complex number so that a negative one yields a conjugate
        // pair: a1 = 0, a2 = -0.25 gives d = i, poles at ±0.5i and radius 0.5.
        const Complex d = std::sqrt (Complex ((double) c.a1 * c.a1 + 4.0 * c.a2, 0.0));
        return std::max (std::abs ((Complex (c.a1) + d) * 0.5), std::abs ((Complex (c.a1) - d) * 0.5));
    }

    // A random stable biquad: poles inside radius 0.99 (a complex pair or two
    // reals), zeros anywhere up to radius 1.5, a gain of either sign.
    BiquadFilter::Coefficients randomDesign (std::mt19937& random)
    {
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        // Fills u and v so that 1 + u q + v q^2 has roots of modulus at most radius. Half the time
        // the roots are a conjugate pair r e^(±i angle), which multiplies out to u = -2 r
        // cos(angle), v = r^2. Otherwise they are two real roots p and q in [-radius, radius],
        // giving u = -(p + q), v = p q.
        const auto quadratic = [&] (double radius, double& u, double& v) {
            if (unit (random) < 0.5)
            {
                const double r = radius * unit (random), angle = M_PI * unit (random);
                u = -2.0 * r * std::cos (angle);
                v = r * r;
            }
            else
            {
                const double p = radius * (2.0 * unit (random) - 1.0), q = radius * (2.0 * unit (random) - 1.0);
                u = -(p + q);
                v = p * q;
            }
        };
        double zu, zv, pu, pv;
        quadratic (1.5, zu, zv);
        quadratic (0.99, pu, pv);
        // The sign is negative with probability 0.2, and the magnitude lies in [0.1, 2.1], so the
        // gain is never zero.
        const double gain = (unit (random) < 0.2 ? -1.0 : 1.0) * (0.1 + 2.0 * unit (random));
        // The numerator is gain (1 + zu q + zv q^2); pu and pv are stored negated because the
        // filter's denominator is 1 - a1 q - a2 q^2.
        return { (float) gain, (float) (gain * zu), (float) (gain * zv), (float) -pu, (float) -pv };
    }

    // Compares bit patterns, so the ends must be reproduced exactly, not merely within rounding;
    // +0 and -0 would count as different.
    bool same (const BiquadFilter::Coefficients& a, const BiquadFilter::Coefficients& b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }
}

TEST (MorphingFilters, EndsAreExactAndIntermediatePolesStayInside)
{
    // A fixed seed draws the same pairs on each run, so a failure reported by trial number can be
    // reproduced.
    std::mt19937 random (3);
    int twoSection = 0, polar = 0;

    for (int trial = 0; trial < 2000; ++trial)
    {
        const auto a = randomDesign (random), b = randomDesign (random);
        MorphingBiquad morph;
        morph.setEnds (a, b);

        morph.setPosition (0.0f);
        ASSERT_TRUE (same (morph.getDesign(), a));
        morph.setPosition (1.0f);
        ASSERT_TRUE (same (morph.getDesign(), b));

        // About 99 interior positions; x accumulates in float, so the last one lies near 0.99 and
        // never reaches 1.
        for (float x = 0.01f; x < 1.0f; x += 0.01f)
        {
            morph.setPosition (x);
            const auto d = morph.getDesign();
            // Each intermediate design must keep its poles within maxRadius, with 1e-5 of slack
            // for single-precision coefficients.
            ASSERT_LE (poleRadius (d), MorphingBiquad::maxRadius + 1e-5) << trial << " at " << x;
            ASSERT_TRUE (std::isfinite (d.b0) && std::isfinite (d.b1) && std::isfinite (d.b2)) << trial;
        }
        (morph.isTwoSectionMode() ? twoSection : polar)++;
    }
    EXPECT_GT (twoSection, 20); // both paths were exercised
    EXPECT_GT (polar, 20);

    // First order, with gains of opposite sign and an end without gain.
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    for (int trial = 0; trial < 2000; ++trial)
    {
        // Every seventh trial gives a zero gain at one end. The pole coefficient stays inside 0.99
        // at both ends, and the gains take either sign.
        const FirstOrderCoefficients a { trial % 7 == 0 ? 0.0f : unit (random), unit (random), 0.99f * unit (random) };
        const FirstOrderCoefficients b { unit (random), 2.0f * unit (random), 0.99f * unit (random) };
        MorphingFirstOrder morph;
        morph.setEnds (a, b);
        morph.setPosition (0.0f);
        const auto atA = morph.getDesign();
        ASSERT_EQ (std::memcmp (&a, &atA, sizeof a), 0);
        morph.setPosition (1.0f);
        const auto atB = morph.getDesign();
        ASSERT_EQ (std::memcmp (&b, &atB, sizeof b), 0);
        for (float x = 0.05f; x < 1.0f; x += 0.05f)
        {
            morph.setPosition (x);
            const auto d = morph.getDesign();
            // In between, the pole coefficient must stay below 0.999, a little above the 0.99 of
            // the ends.
            ASSERT_LT (std::abs (d.a1), 0.999f) << trial;
            ASSERT_TRUE (std::isfinite (d.b0) && std::isfinite (d.b1)) << trial;
        }
    }
}

TEST (MorphingFilters, TwoSectionModeIsTheProductOfTwoFirstOrderMorphs)
{
    // Real zeros and poles at both ends: 1 + u q + v q^2 = (1 + r1 q)(1 + r2 q).
    const auto design = [] (float gain, float z1, float z2, float p1, float p2) {
        return BiquadFilter::Coefficients { gain, gain * (z1 + z2), gain * z1 * z2, -(p1 + p2), -p1 * p2 };
    };
    // All numerator and denominator roots of both ends are real, and the test expects this case to
    // be treated as two first-order sections.
    const auto a = design (0.5f, 0.9f, -0.2f, -0.8f, 0.3f), b = design (2.0f, 0.1f, 0.6f, -0.5f, 0.95f);

    MorphingBiquad morph;
    morph.setEnds (a, b);
    morph.setPosition (0.5f);
    ASSERT_TRUE (morph.isTwoSectionMode());

    // The sections' ends as the split gives them: the larger roots with the gain first.
    MorphingFirstOrder first, second;
    first.setEnds ({ 0.5f, 0.5f * 0.9f, -0.3f }, { 2.0f, 2.0f * 0.6f, -0.95f });
    second.setEnds ({ 1.0f, -0.2f, 0.8f }, { 1.0f, 0.1f, 0.5f });

    for (float x : { 0.1f, 0.5f, 0.77f })
    {
        morph.setPosition (x);
        first.setPosition (x);
        second.setPosition (x);
        const auto p = first.getDesign(), q = second.getDesign();
        const auto d = morph.getDesign();
        // Multiplying (p.b0 + p.b1 q)(q.b0 + q.b1 q) gives these three numerator terms. Likewise
        // (1 - p.a1 q)(1 - q.a1 q) = 1 - (p.a1 + q.a1) q + p.a1 q.a1 q^2 gives a1 as the sum and
        // a2 as the negated product.
        EXPECT_NEAR (d.b0, p.b0 * q.b0, 1e-5f);
        EXPECT_NEAR (d.b1, p.b0 * q.b1 + p.b1 * q.b0, 1e-5f);
        EXPECT_NEAR (d.b2, p.b1 * q.b1, 1e-5f);
        EXPECT_NEAR (d.a1, p.a1 + q.a1, 1e-5f);
        EXPECT_NEAR (d.a2, -p.a1 * q.a1, 1e-5f);
    }
}

TEST (MorphingFilters, TargetsCallbacksAndTheLogValue)
{
    BiquadFilter one {}, two {};
    int calls = 0;
    MorphingBiquad morph;
    morph.setEnds ({ 1, 0, 0, 0, 0 }, { 0.5f, 0.2f, 0.1f, 0.4f, -0.2f });
    // The callback receives the arg pointer given to setTargets, here the call counter.
    morph.setTargets (&one, &two, &calls, [] (void* arg, const BiquadFilter::Coefficients&) { ++*static_cast<int*> (arg); },
                      nullptr);
    morph.setPosition (1.0f);
    // Both filters receive design b at position 1, and the callback runs once for that single
    // setPosition.
    EXPECT_EQ (one.getCoefficients().a1, 0.4f);
    EXPECT_EQ (two.getCoefficients().b2, 0.1f);
    EXPECT_EQ (calls, 1);

    LogInterpolatedValue v;
    v.setEndpointLinear (0, 0.0f);  // floored at 1e-4
    v.setEndpointDb (1, 20.0f);
    v.setPosition (0.0f);
    EXPECT_FLOAT_EQ (v.getValue(), 1.0e-4f);
    v.setPosition (0.5f);
    // Interpolation runs on the logarithm: from 1e-4 (-80 dB) to 10 (+20 dB), halfway is -30 dB,
    // the geometric mean sqrt(1e-3) ≈ 0.0316.
    EXPECT_NEAR (v.getValue(), std::sqrt (1.0e-4f * 10.0f), 1e-6f);
    v.setPosition (1.0f);
    EXPECT_FLOAT_EQ (v.getValue(), 10.0f);
}

TEST (MorphingFilters, FirstOrderPairsMultiplyBackToThePrototype)
{
    const float rate = 48000.0f;
    // (b s^2 + c s + d) / (e s^2 + f s + g) with real roots, including b = 0.
    const struct { float b, c, d, e, f, g; } cases[] = {
        { 1.0f, 3000.0f, 2.0e6f, 1.0f, 9000.0f, 8.0e6f },
        { 2.0f, 0.0f, 0.0f, 1.0f, 30000.0f, 5.0e7f },     // zeros at DC
        { 0.0f, 500.0f, 1.0e6f, 2.0f, 4000.0f, 1.5e6f },  // b = 0
        { 0.0f, 0.0f, 1.0e6f, 0.0f, 1.0f, 2000.0f },      // first order only
    };

    for (const auto& c : cases)
    {
        FirstOrderFilter first {}, second {};
        first.setSampleRate (rate);
        second.setSampleRate (rate);
        ASSERT_TRUE (splitToFirstOrderPair (first, second, c.b, c.c, c.d, c.e, c.f, c.g));
        for (double hz : { 20.0, 300.0, 3000.0, 18000.0 })
        {
            // Bilinear frequency warping: the digital response at hz equals the analog one at s =
            // j 2 fs tan(pi hz / fs), so the two can be compared closely at every frequency.
            const Complex s (0.0, 2.0 * rate * std::tan (M_PI * hz / rate));
            const double analog = std::abs (((double) c.b * s * s + (double) c.c * s + (double) c.d)
                                            / ((double) c.e * s * s + (double) c.f * s + (double) c.g));
            const double digital = (double) magnitude (first, (float) hz) * magnitude (second, (float) hz);
            // The tolerance is 0.1 percent relative; the small absolute term covers responses near
            // zero, such as the zeros-at-DC case at 20 Hz.
            EXPECT_NEAR (digital, analog, 1e-3 * analog + 1e-6) << hz;
        }
    }

    // Complex roots cannot be two first-order sections.
    FirstOrderFilter first {}, second {};
    // Set to unity first, so the last expectation can show that the failed calls left it as it
    // was.
    first.setUnity();
    EXPECT_FALSE (splitToFirstOrderPair (first, second, 1.0f, 0.0f, 1.0f, 1.0f, 100.0f, 1.0e6f));
    // A quadratic numerator over a first-degree denominator; this call is expected to fail as
    // well.
    EXPECT_FALSE (splitToFirstOrderPair (first, second, 1.0f, 100.0f, 1.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ (first.getB0(), 1.0f);
}
