/*
 * Tests polynomial arithmetic, root finding and the tone-network design helpers. Component values
 * go through networkPolynomials or the network*Order functions to analog numerator and denominator
 * polynomials. splitIntoTwoSections factors such a ratio into two second-order analog sections,
 * and the splitToTwoBiquads variants and design functions turn the result into digital filters.
 * Local helpers evaluate polynomials and sections on the imaginary axis, build polynomials from
 * chosen roots, and compare root finding with LAPACK's eigenvalue routine, so each stage is
 * checked against an independent computation.
 */
#include "dsp-library/filters/FilterVariants.h"
#include "dsp-library/filters/PolynomialArithmetic.h"
#include "dsp-library/filters/ToneNetworkDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

// LAPACK's general eigenvalue routine, declared by hand with the Fortran convention of passing
// every argument by pointer; it serves as a reference for findPolynomialRoots.
extern "C" void dgeev_ (const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr,
                        double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr, double* work,
                        const int* lwork, int* info);

namespace
{
    using Complex = std::complex<double>;

    // Builds a Polynomial from coefficients given lowest power first; count is the list length, so
    // trailing zeros stay untrimmed.
    Polynomial poly (std::initializer_list<float> lowestFirst)
    {
        Polynomial p;
        p.count = (int) lowestFirst.size();
        std::copy (lowestFirst.begin(), lowestFirst.end(), p.coefficients);
        return p;
    }

    // Horner evaluation from the highest coefficient down: for {1, 2} at s = 3, v goes to 2, then
    // 2 * 3 + 1 = 7.
    Complex at (const Polynomial& p, Complex s)
    {
        Complex v = 0.0;
        for (int i = p.count - 1; i >= 0; --i)
            v = v * s + (double) p.coefficients[i];
        return v;
    }

    // Evaluates a section as a ratio of two quadratics at s.
    Complex at (const AnalogSection& q, Complex s)
    {
        return (q.a * s * s + q.b * s + q.c) / (q.d * s * s + q.e * s + q.f);
    }

    // Largest relative error of the sections' product against num / den at
    // 50 frequencies spread over the decades around the roots.
    double worstProductError (const TwoSectionSplit& split, const Polynomial& num, const Polynomial& den,
                              double lowest, double highest)
    {
        double worst = 0.0;
        for (int k = 0; k < 50; ++k)
        {
            // k = 0 gives lowest and k = 49 gives highest, with points evenly spaced on a log
            // scale; s is j times the angular frequency.
            const Complex s (0.0, lowest * std::pow (highest / lowest, k / 49.0));
            const Complex want = at (num, s) / at (den, s);
            const Complex got = at (split.first, s) * at (split.second, s);
            // The error is relative to the target's magnitude, so notches and high gains are
            // judged alike.
            worst = std::max (worst, std::abs (got - want) / std::abs (want));
        }
        return worst;
    }

    // No section holds more zeros than poles.
    void expectProper (const TwoSectionSplit& split)
    {
        for (const auto* s : { &split.first, &split.second })
        {
            // Degree is read from the first nonzero coefficient from the top: a = 0 with b nonzero
            // counts one zero.
            const int zeros = s->a != 0.0 ? 2 : s->b != 0.0 ? 1 : 0;
            const int poles = s->d != 0.0 ? 2 : s->e != 0.0 ? 1 : 0;
            EXPECT_LE (zeros, poles);
        }
    }

    double largestPoleRadius (const BiquadFilter& f)
    {
        const auto c = f.getCoefficients(); // poles of z^2 - a1 z - a2
        // The same root formula as for a biquad's poles; a negative discriminant gives a conjugate
        // pair.
        const Complex d = std::sqrt (Complex (c.a1 * c.a1 + 4.0 * c.a2, 0.0));
        return std::max (std::abs ((Complex (c.a1) + d) * 0.5), std::abs ((Complex (c.a1) - d) * 0.5));
    }

    // Relative error that rounding each coefficient to float (half an ulp)
    // can cause in a section's DC gain, (b0 + b1 + b2) / (1 - a1 - a2).
    double dcRoundingBound (const BiquadFilter& f)
    {
        const auto c = f.getCoefficients();
        // Half an ulp of a float at 1, that is 2^-24, taken as the relative rounding of each
        // coefficient.
        const double half = 0.5 * std::pow (2.0, -23);
        const double n = std::abs ((double) c.b0 + c.b1 + c.b2), d = std::abs (1.0 - c.a1 - c.a2);
        // Each sum's relative error is at most the sum of magnitudes over the magnitude of the
        // sum, times the rounding, so a denominator near zero magnifies it. For example, a1 = 1.99
        // and a2 = -0.9901 give |1 - a1 - a2| = 0.0001 and a term of 3.9801 / 0.0001 = 39801, a
        // bound near 39801 * 2^-23 ≈ 0.0047.
        return 2.0 * half * ((std::abs (c.b0) + std::abs (c.b1) + std::abs (c.b2)) / n
                             + (1.0 + std::abs (c.a1) + std::abs (c.a2)) / d);
    }

    // (s - r) factors multiplied out, lowest coefficient first.
    Polynomial fromRoots (std::vector<Complex> roots, float gain)
    {
        // Starts from the gain and multiplies in one (s - r) at a time: roots {-1, -2} with gain 1
        // give {1, 1}, then {2, 3, 1}, that is s^2 + 3 s + 2.
        std::vector<Complex> c { gain };
        for (const auto& r : roots)
        {
            std::vector<Complex> next (c.size() + 1, 0.0);
            for (size_t i = 0; i < c.size(); ++i)
            {
                next[i] -= c[i] * r;
                next[i + 1] += c[i];
            }
            c = next;
        }
        Polynomial p;
        p.count = (int) c.size();
        // Only real parts are kept; the imaginary parts cancel when complex roots are given as
        // conjugate pairs, as every case here gives them.
        for (size_t i = 0; i < c.size(); ++i)
            p.coefficients[i] = (float) c[i].real();
        return p;
    }

    // Builds a complex number from its two parts; the cases list both members of each pair, with
    // opposite imaginary signs.
    Complex conj (double re, double im) { return { re, im }; }
}

TEST (PolynomialArithmetic, ProductsSumsAndTheMonicForm)
{
    Polynomial r = poly ({ 9.0f });
    // Nine coefficients exceed what the result holds (eight fit, as the next product shows); on
    // failure the result must be left as it was.
    EXPECT_FALSE (product (poly ({ 1, 2, 3, 4, 5 }), poly ({ 1, 1, 1, 1, 1 }), r)); // nine coefficients do not fit
    EXPECT_EQ (r.count, 1);
    EXPECT_EQ (r.coefficients[0], 9.0f); // untouched, not the zero polynomial

    ASSERT_TRUE (product (poly ({ 1, 2, 3, 4 }), poly ({ 1, 1, 1, 1, 1 }), r));
    EXPECT_EQ (r.count, 8);
    // Coefficient k sums the first factor's terms i with k - i in 0..4: k = 5 gives 2 + 3 + 4 = 9.
    const float want[8] = { 1, 3, 6, 10, 10, 9, 7, 4 };
    EXPECT_EQ (std::memcmp (r.coefficients, want, sizeof want), 0);

    // Untrimmed operands fit once their leading zeros are gone.
    ASSERT_TRUE (product (poly ({ 1, 1, 0, 0, 0 }), poly ({ 1, 1, 1, 1, 1 }), r));
    EXPECT_EQ (r.count, 6);

    // {1, 2} - {1, 2, 3, 4} = {0, 0, -3, -4}; zeros at the low end are kept, and only the top is
    // trimmed.
    const Polynomial d = difference (poly ({ 1, 2 }), poly ({ 1, 2, 3, 4 }));
    EXPECT_EQ (d.count, 4);
    EXPECT_EQ (d.coefficients[2], -3.0f);
    EXPECT_EQ (d.coefficients[3], -4.0f);
    EXPECT_EQ (sum (poly ({ 1, 2, 3 }), poly ({ 0, 0, -3 })).count, 2); // trimmed

    Polynomial a = poly ({ 1, 2 });
    // {1, 2} + {1, 1, 1} = {2, 3, 1}; subtracting s^2 leaves {2, 3, 0}, trimmed to two
    // coefficients.
    add (a, poly ({ 1, 1, 1 }));
    subtract (a, poly ({ 0, 0, 1 }));
    EXPECT_EQ (a.count, 2);
    EXPECT_EQ (a.coefficients[1], 3.0f);

    Polynomial m = poly ({ 2, 4, 8 });
    // Divides by the leading coefficient and returns it: {2, 4, 8} becomes {0.25, 0.5, 1}.
    EXPECT_EQ (makeMonic (m), 8.0f);
    EXPECT_EQ (m.coefficients[0], 0.25f);
    EXPECT_EQ (m.coefficients[2], 1.0f);

    Polynomial zero = poly ({ 0, 0, 0 });
    // All-zero input has no leading coefficient: the call returns 0 and leaves one zero
    // coefficient.
    EXPECT_EQ (makeMonic (zero), 0.0f);
    EXPECT_EQ (zero.count, 1);
    EXPECT_EQ (zero.coefficients[0], 0.0f);
}

TEST (ToneNetworkDesign, SectionsMultiplyBackToTheTransferFunction)
{
    const double w = 2000.0; // rad/s, where the roots sit
    const struct
    {
        const char* what;
        std::vector<Complex> zeros, poles;
    } cases[] = {
        { "constant numerator", {}, { conj (-w, 3 * w), conj (-w, -3 * w), -0.5 * w, -4 * w } },
        { "one zero", { -0.1 * w }, { conj (-w, 3 * w), conj (-w, -3 * w), conj (-2 * w, w), conj (-2 * w, -w) } },
        // A cubic numerator comes back as a real root and a complex pair:
        // there is no second real root to pair with the first.
        { "cubic numerator", { -0.3 * w, conj (-w, 2 * w), conj (-w, -2 * w) },
          { conj (-w, 3 * w), conj (-w, -3 * w), -0.5 * w, -4 * w } },
        { "four real zeros", { -0.1 * w, -0.2 * w, -3 * w, -5 * w }, { -0.3 * w, -w, -2 * w, -6 * w } },
        // A real root sharing the real part of a pair: sorting keeps the pair.
        { "shared real part", { -w, conj (-w, w), conj (-w, -w) }, { -w, conj (-w, 2 * w), conj (-w, -2 * w), -7 * w } },
        { "zeros at DC", { 0.0, 0.0 }, { conj (-w, 3 * w), conj (-w, -3 * w), -0.5 * w, -4 * w } },
        { "third order", { 0.0, -w }, { -0.2 * w, conj (-w, 5 * w), conj (-w, -5 * w) } },
        { "second order", { -w }, { conj (-w, 5 * w), conj (-w, -5 * w) } },
    };

    for (const auto& c : cases)
        for (auto order : { RootOrder::asFound, RootOrder::byRealPart })
        {
            SCOPED_TRACE (::testing::Message() << c.what << (order == RootOrder::asFound ? "" : ", sorted"));
            // Gains of 3 and 1e-3 put the ratio far from unity, so a split that lost the overall
            // gain would show in the error.
            const Polynomial num = fromRoots (c.zeros, 3.0f), den = fromRoots (c.poles, 1.0e-3f);
            TwoSectionSplit split {};
            // Numerator and denominator are each passed as two factors, and a factor of 1 makes
            // the first factor the whole polynomial. Both root orders must give a product within
            // 1e-6 of the original from 10 to 1e6 rad/s.
            ASSERT_TRUE (splitIntoTwoSections (num, poly ({ 1 }), den, poly ({ 1 }), order, split));
            EXPECT_LE (worstProductError (split, num, den, 10.0, 1.0e6), 1.0e-6);
            expectProper (split);
        }
}

TEST (ToneNetworkDesign, TrimmedDegreesAndFailuresAreHandled)
{
    // A zero leading coefficient (a component of value 0) leaves third order.
    const Polynomial den = fromRoots ({ -100.0, conj (-300.0, 900.0), conj (-300.0, -900.0) }, 1.0f);
    Polynomial padded = den;
    padded.count = 5; // coefficient of s^4 is 0
    const Polynomial num = poly ({ 0.0f, 1.0f, 0.0f, 0.0f, 0.0f });

    TwoSectionSplit split {};
    // The padded degree has to be trimmed before splitting; the result is compared with the
    // trimmed s / den.
    ASSERT_TRUE (splitIntoTwoSections (num, poly ({ 1 }), padded, poly ({ 1 }), RootOrder::byRealPart, split));
    EXPECT_LE (worstProductError (split, poly ({ 0, 1 }), den, 1.0, 1.0e5), 1.0e-6);

    // Numerator and denominator given as two factors each.
    ASSERT_TRUE (splitIntoTwoSections (poly ({ 0, 1 }), poly ({ 50, 1 }), poly ({ 100, 1 }),
                                       poly ({ 2e5f, 200, 1 }), RootOrder::asFound, split));

    BiquadFilter first {}, second {};
    first.setSampleRate (44100.0f);
    second.setSampleRate (44100.0f);
    first.setUnity();
    second.setUnity();
    const Polynomial one = poly ({ 1 });
    EXPECT_FALSE (splitToTwoBiquads (first, second, one, one, poly ({ 0, 0 }), one));           // zero denominator
    EXPECT_FALSE (splitToTwoBiquads (first, second, poly ({ 1, 1, 1 }), one, poly ({ 1, 1 }), one)); // improper
    // A fifth-degree denominator has more poles than two biquads can hold.
    EXPECT_FALSE (splitToTwoBiquads (first, second, one, one, fromRoots ({ -1, -2, -3, -4, -5 }, 1), one));
    EXPECT_EQ (first.getCoefficients().b0, 1.0f); // untouched
    EXPECT_EQ (second.getCoefficients().a1, 0.0f);

    // Room for eight roots, the most the root finder is given here.
    double re[8], im[8];
    const double eighth[9] = { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    // Nine coefficients, degree eight: the root finder is expected to refuse it.
    EXPECT_FALSE (findPolynomialRoots (eighth, 8, re, im));
}

namespace
{
    struct NetworkCase
    {
        Polynomial num, den;
    };

    // Plausible component sets: resistors 1 k .. 1 M, capacitors 100 pF .. 100 nF.
    template <typename Make>
    std::vector<NetworkCase> plausibleNetworks (Make make, int count)
    {
        // Each call seeds anew, so all three networks draw from the same sequence of random
        // numbers.
        std::mt19937 random (7);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        // Log-uniform draws, so each decade of the range is equally likely.
        const auto resistor = [&] { return (float) (1.0e3 * std::pow (1000.0, unit (random))); };
        const auto capacitor = [&] { return (float) (1.0e-10 * std::pow (1000.0, unit (random))); };
        std::vector<NetworkCase> out;
        for (int i = 0; i < count; ++i)
            out.push_back (make (resistor, capacitor));
        return out;
    }

    // Checks findPolynomialRoots against the eigenvalues of the companion matrix of p.
    void expectLapackRoots (const Polynomial& p)
    {
        const int n = p.count - 1;
        std::vector<double> a ((size_t) (n * n), 0.0), wr ((size_t) n), wi ((size_t) n), work (64);
        // Fortran reads the array column-major, so these are ones just below the diagonal, and the
        // next loop fills the last column with -p_i / p_n. The eigenvalues of that matrix are the
        // polynomial's roots: for s^2 + 3 s + 2 it is [[0, -2], [1, -3]], with eigenvalues -1 and
        // -2.
        for (int i = 1; i < n; ++i)
            a[(size_t) ((i - 1) * n + i)] = 1.0;
        for (int i = 0; i < n; ++i)
            a[(size_t) ((n - 1) * n + i)] = -(double) p.coefficients[i] / (double) p.coefficients[n];
        int info = 0, one = 1, lwork = 64;
        // "N", "N" asks for eigenvalues only; the leading dimensions of the unused eigenvector
        // arrays must still be at least 1.
        dgeev_ ("N", "N", &n, a.data(), &n, wr.data(), wi.data(), nullptr, &one, nullptr, &one, work.data(), &lwork, &info);
        ASSERT_EQ (info, 0);

        // The coefficients are copied to double for the root finder, which takes the degree n and
        // returns real and imaginary parts.
        double c[8], re[8], im[8];
        for (int i = 0; i <= n; ++i)
            c[i] = p.coefficients[i];
        ASSERT_TRUE (findPolynomialRoots (c, n, re, im));
        for (int i = 0; i < n; ++i)
        {
            double nearest = 1e300;
            for (int k = 0; k < n; ++k)
                nearest = std::min (nearest, std::abs (Complex (re[k], im[k]) - Complex (wr[(size_t) i], wi[(size_t) i])));
            // Each LAPACK root must have a match among the found roots within a relative 1e-6.
            EXPECT_LE (nearest, 1.0e-6 * std::abs (Complex (wr[(size_t) i], wi[(size_t) i])));
        }
    }
}

TEST (ToneNetworkDesign, SecondAndThirdOrderNetworksAreStableForPlausibleParts)
{
    const float rate = 44100.0f;
    std::mt19937 random (11);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto r = [&] { return (float) (1.0e3 * std::pow (1000.0, unit (random))); };
    const auto c = [&] { return (float) (1.0e-10 * std::pow (1000.0, unit (random))); };

    // 300 random part sets, in an order fixed by seed 11.
    for (int i = 0; i < 300; ++i)
    {
        // Second order: c and g are the capacitors.
        const float a = r(), b = r(), cc = c(), d = r(), e = r(), f = r(), g = c(), h = r(), l = r();
        BiquadFilter biquad {};
        biquad.setSampleRate (rate);
        designNetworkSecondOrder (a, b, cc, d, e, 12345.0f, f, g, h, l, biquad);
        // The digital poles must lie inside the unit circle for every drawn part set.
        ASSERT_LT (largestPoleRadius (biquad), 1.0) << i;

        // Plain bilinear: the digital magnitude is the analog one at 2 fs tan (w / 2)
        // (within what single-precision coefficients hold for corners of a few hertz).
        const AnalogSection s = networkSecondOrder (a, b, cc, d, e, f, g, h, l);
        for (double hz : { 50.0, 1000.0, 15000.0 })
        {
            const double analog = std::abs (at (s, Complex (0.0, 2.0 * rate * std::tan (M_PI * hz / rate))));
            // The tolerance is 0.2 percent, plus a tiny absolute floor.
            EXPECT_NEAR (magnitude (biquad, (float) hz), analog, 2e-3 * analog + 1e-7) << i << " at " << hz;
        }

        // Third order: c, f and h are the capacitors.
        FirstOrderFilter first {};
        first.setSampleRate (rate);
        // A third-order network becomes a biquad and a first-order section, and both must be
        // stable.
        ASSERT_TRUE (designNetworkThirdOrder (r(), r(), c(), r(), r(), c(), r(), c(), r(), r(), biquad, first));
        ASSERT_LT (largestPoleRadius (biquad), 1.0) << i;
        ASSERT_LT (std::abs (first.getA1()), 1.0f) << i;
    }
}

TEST (ToneNetworkDesign, FourthOrderNetworksFactorExactlyAndStably)
{
    const auto a = plausibleNetworks ([] (auto r, auto c) {
        NetworkCase n;
        networkPolynomials (ToneNetworkA { r(), r(), r(), r(), c(), c(), r(), c(), r(), r(), c(), r(), r() }, n.num, n.den);
        return n;
    }, 40);
    const auto b = plausibleNetworks ([] (auto r, auto c) {
        NetworkCase n;
        networkPolynomials (ToneNetworkB { r(), r(), c(), c(), c(), r(), r(), r(), r(), r(), r(), c(), r() }, n.num, n.den);
        return n;
    }, 40);
    const auto cNet = plausibleNetworks ([] (auto r, auto c) {
        NetworkCase n;
        networkPolynomials (ToneNetworkC { r(), c(), c(), r(), r(), r(), r(), c(), c(), r(), r() }, n.num, n.den);
        return n;
    }, 40);

    int which = 0;
    for (const auto* set : { &a, &b, &cNet })
    {
        for (const auto& n : *set)
        {
            SCOPED_TRACE (::testing::Message() << "network " << "ABC"[which]);
            // Each drawn network must give a full fourth-degree denominator.
            ASSERT_EQ (n.den.degree(), 4);
            TwoSectionSplit split {};
            // The analog split must reproduce the ratio within 1e-6 from 1 to 1e7 rad/s, and
            // neither section may hold more zeros than poles.
            ASSERT_TRUE (splitIntoTwoSections (n.num, poly ({ 1 }), n.den, poly ({ 1 }), RootOrder::byRealPart, split));
            EXPECT_LE (worstProductError (split, n.num, n.den, 1.0, 1.0e7), 1.0e-6);
            expectProper (split);
            expectLapackRoots (n.den);

            BiquadFilter first {}, second {};
            first.setSampleRate (44100.0f);
            second.setSampleRate (44100.0f);
            ASSERT_TRUE (splitToTwoBiquadsSorted (first, second, n.num, poly ({ 1 }), n.den, poly ({ 1 })));
            EXPECT_LT (largestPoleRadius (first), 1.0);
            EXPECT_LT (largestPoleRadius (second), 1.0);

            // The corrected designs keep the DC gain, as closely as single-precision
            // coefficients allow: a section with poles and zeros of a few hertz
            // takes its DC gain from small differences of coefficients near 1.
            const double dc = (double) n.num.coefficients[0] / (double) n.den.coefficients[0];
            // The analog DC gain is the ratio of the constant terms; the digital one is the
            // product of both sections at 0 Hz.
            const double digitalDc = (double) magnitude (first, 0.0f) * magnitude (second, 0.0f);
            // Otherwise the tolerance adds to 1e-4 each section's rounding bound, which grows
            // where a section's poles sit near z = 1.
            if (dc == 0.0) // a coupling capacitor blocks DC, in both domains
                EXPECT_LT (digitalDc, 1e-6);
            else
                EXPECT_NEAR (digitalDc, std::abs (dc), (1e-4 + dcRoundingBound (first) + dcRoundingBound (second)) * std::abs (dc));
        }
        ++which;
    }

    // Known parts: a bass and treble control at mid settings passes the midrange.
    ToneNetworkA mid { 1e3f, 10e3f, 50e3f, 50e3f, 33e-9f, 33e-9f, 1e3f, 2.2e-9f, 50e3f, 50e3f, 22e-9f, 10e3f, 1e6f };
    BiquadFilter first {}, second {};
    first.setSampleRate (48000.0f);
    second.setSampleRate (48000.0f);
    ASSERT_TRUE (designNetworkFourthOrderA (mid, first, second));
    const float at1k = magnitude (first, 1000.0f) * magnitude (second, 1000.0f);
    // Between 0.05 (about -26 dB) and 1: attenuated, but neither blocked nor amplified.
    EXPECT_GT (at1k, 0.05f);
    EXPECT_LT (at1k, 1.0f);
}
