/*
 * Tests the polynomial root finder, the standalone cubic solvers, the eigenvalue routine used for
 * higher degrees, trimming, and splitThirdOrder. splitThirdOrder turns a ratio of polynomial
 * products into one biquad and one first-order section. Helpers build polynomials lowest
 * coefficient first and evaluate them by Horner's rule at complex points. The root tests check
 * both the values and the order the roots come out in. The split tests compare the product of the
 * sections against the original ratio along the imaginary axis.
 */
#include "engine/dsp/Polynomial.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <complex>
#include <initializer_list>
#include <vector>

namespace
{
    using Complex = std::complex<double>;

    // Fills the coefficients lowest degree first, so {1, 2} is 1 + 2x.
    Polynomial makePolynomial (std::initializer_list<float> lowestFirst)
    {
        Polynomial p;
        p.count = 0;
        for (float c : lowestFirst)
            p.coefficients[p.count++] = c;
        return p;
    }

    // Horner's rule runs from the highest coefficient down. A complex s lets the tests evaluate at
    // s = jw.
    Complex evaluate (const Polynomial& p, Complex s)
    {
        Complex sum = 0.0;
        for (int k = p.count - 1; k >= 0; --k)
            sum = sum * s + (double) p.coefficients[k];
        return sum;
    }

    // Unlike Polynomial, the three section coefficients run highest degree first: c[0]s² + c[1]s +
    // c[2].
    Complex evaluateQuadratic (const double* c, Complex s) { return (c[0] * s + c[1]) * s + c[2]; }

    struct RootCase
    {
        const char* what;
        std::vector<float> coefficients;
        std::vector<Complex> expected; // in the order they must come out
    };
}

TEST (Polynomial, RootsOfKnownPolynomials)
{
    // Coefficients are listed lowest first. So {30, 1, 30, 1} is x³ + 30x² + x + 30 = (x + 30)(x²
    // + 1), with roots -30, +i and -i.
    const RootCase cases[] = {
        { "linear", { 4, 2 }, { { -2, 0 } } },
        { "two real", { 2, -3, 1 }, { { 2, 0 }, { 1, 0 } } },
        { "scaled leading coefficient", { 4, -6, 2 }, { { 2, 0 }, { 1, 0 } } },
        { "pure imaginary pair", { 1, 0, 1 }, { { 0, 1 }, { 0, -1 } } },
        { "double root", { 1, -2, 1 }, { { 1, 0 }, { 1, 0 } } },
        { "Newton converges at the start", { 30, 1, 30, 1 }, { { -30, 0 }, { 0, 1 }, { 0, -1 } } },
        { "three real, closed form", { -6, 11, -6, 1 }, { { 1, 0 }, { 3, 0 }, { 2, 0 } } },
        { "real and complex pair", { -5, 3, 1, 1 }, { { 1, 0 }, { -1, 2 }, { -1, -2 } } },
        { "double and single root", { -2, 5, -4, 1 }, { { 2, 0 }, { 1, 0 }, { 1, 0 } } },
        { "triple root", { 8, 12, 6, 1 }, { { -2, 0 }, { -2, 0 }, { -2, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Polynomial p;
        p.count = (int) c.coefficients.size();
        for (int k = 0; k < p.count; ++k)
            p.coefficients[k] = c.coefficients[(size_t) k];

        double re[8] = {}, im[8] = {};
        // findRoots returns one root per degree, count - 1, and fills re and im in the order the
        // case lists.
        ASSERT_EQ (p.findRoots (re, im), p.count - 1);
        for (size_t k = 0; k < c.expected.size(); ++k)
        {
            EXPECT_NEAR (re[k], c.expected[k].real(), 1e-4) << "root " << k;
            EXPECT_NEAR (im[k], c.expected[k].imag(), 1e-4) << "root " << k;
        }
    }
}

TEST (Polynomial, HigherDegreesComeFromTheCompanionMatrix)
{
    // Each case lists roots, with every complex root next to its conjugate, so the expanded
    // polynomial has real coefficients.
    const std::vector<std::vector<Complex>> cases = {
        { 1.0, 2.0, 3.0, 4.0 },
        { { 0, 1 }, { 0, -1 }, { 0, 2 }, { 0, -2 } },
        { -0.5, { -1, 3 }, { -1, -3 }, 2.0, -3.0 },
        { 0.25, { 1, 1 }, { 1, -1 }, { -2, 0.5 }, { -2, -0.5 }, 3.0 },
        { -1.0, -2.0, { 0.5, 1.5 }, { 0.5, -1.5 }, 1.5, { -0.3, 0.7 }, { -0.3, -0.7 } },
        { 0.0, 1.0, 1.0, -1.0 },
    };

    for (const auto& roots : cases)
    {
        SCOPED_TRACE (roots.size());
        // Expand the product of (x - root), lowest degree first.
        std::vector<Complex> product { 1.0 };
        for (const auto& root : roots)
        {
            // Multiplying by (x - root) moves each coefficient up one degree and subtracts root
            // times it at its own degree.
            std::vector<Complex> next (product.size() + 1, 0.0);
            for (size_t k = 0; k < product.size(); ++k)
            {
                next[k + 1] += product[k];
                next[k] -= root * product[k];
            }
            product = next;
        }
        Polynomial p;
        p.count = (int) product.size();
        for (int k = 0; k < p.count; ++k)
            p.coefficients[k] = (float) (2.0 * product[(size_t) k].real());

        double re[8] = {}, im[8] = {};
        ASSERT_EQ (p.findRoots (re, im), (int) roots.size());

        std::vector<bool> used (roots.size(), false);
        for (size_t k = 0; k < roots.size(); ++k)
        {
            // Every root found matches a distinct expected root.
            size_t best = 0;
            // This is a greedy nearest match: each found root claims the closest unclaimed
            // expected root, so a repeated root is matched once per copy.
            double bestDistance = 1e9;
            for (size_t j = 0; j < roots.size(); ++j)
                if (! used[j] && std::abs (Complex (re[k], im[k]) - roots[j]) < bestDistance)
                {
                    bestDistance = std::abs (Complex (re[k], im[k]) - roots[j]);
                    best = j;
                }
            used[best] = true;
            EXPECT_LT (bestDistance, 2e-3) << "root " << k << " = " << re[k] << " + " << im[k] << "i";

            // Conjugate pairs come together, +i first.
            if (im[k] > 1e-6)
            {
                // A root with a positive imaginary part must be followed by its conjugate, with an
                // identical real part.
                ASSERT_LT (k + 1, roots.size());
                EXPECT_DOUBLE_EQ (re[k + 1], re[k]);
                EXPECT_DOUBLE_EQ (im[k + 1], -im[k]);
            }
        }
    }

    double matrix[64] = {}, re[9], im[9];
    // Order 9 must return 90, while the order-4 call below returns 0. Entries are addressed with a
    // stride of 8.
    EXPECT_EQ (realEigenvalues (9, matrix, re, im), 90);

    // A triangular matrix: balancing isolates every eigenvalue on the diagonal.
    const double diagonal[4] = { 3.0, -1.0, 0.5, 7.0 };
    // Only entries with i <= j, at j * 8 + i, are filled; the rest stay zero. The eigenvalues are
    // therefore the diagonal values.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i <= j; ++i)
            matrix[j * 8 + i] = i == j ? diagonal[i] : 1.0 + i + j;
    ASSERT_EQ (realEigenvalues (4, matrix, re, im), 0);
    std::vector<double> found (re, re + 4), wanted (diagonal, diagonal + 4);
    // The eigenvalues may come out in any order, so both lists are sorted before comparing.
    std::sort (found.begin(), found.end());
    std::sort (wanted.begin(), wanted.end());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (found[(size_t) i], wanted[(size_t) i], 1e-12);
        EXPECT_EQ (im[i], 0.0);
    }
}

TEST (Polynomial, ClosedFormAndNewtonAgreeWhereNewtonConverges)
{
    double re1[3], im1[3], re2[3], im2[3];
    // Both solvers take the monic cubic's lower coefficients. Here that is x³ + 30x² + x + 30,
    // with roots -30 and ±i.
    solveCubicNewton (30, 1, 30, re1, im1);
    solveCubic (30, 1, 30, re2, im2);

    // Same roots, possibly in another order.
    for (int i = 0; i < 3; ++i)
    {
        double best = 1e9;
        for (int j = 0; j < 3; ++j)
            best = std::min (best, std::abs (Complex (re1[i], im1[i]) - Complex (re2[j], im2[j])));
        EXPECT_LT (best, 1e-6);
    }
}

TEST (Polynomial, ConstantHasNoRootsAndTrimKeepsOneCoefficient)
{
    // Presetting the arrays to 7 shows that a constant writes no roots.
    double re[4] = { 7, 7, 7, 7 }, im[4] = { 7, 7, 7, 7 };
    const auto constant = makePolynomial ({ 3 });
    EXPECT_EQ (constant.findRoots (re, im), 0);
    EXPECT_EQ (re[0], 7.0);

    auto zero = makePolynomial ({ 0, 0, 0, 0 });
    // An all-zero polynomial trims to one coefficient, not to none.
    zero.trim();
    EXPECT_EQ (zero.count, 1);

    auto cubic = makePolynomial ({ 1, 2, 0, 0 });
    cubic.trim();
    // {1, 2, 0, 0} drops the two zero high coefficients, leaving 1 + 2x with a leading coefficient
    // of 2.
    EXPECT_EQ (cubic.count, 2);
    EXPECT_EQ (cubic.leading(), 2.0f);
}

TEST (Polynomial, SplitSectionsMultiplyBackToTheTransferFunction)
{
    struct SplitCase
    {
        const char* what;
        Polynomial num1, num2, den1, den2;
    };

    // Band-decay-like: crossovers 200, 1000, 4000 Hz and four band gains.
    const double wl = 6.283 * 200, wm = 6.283 * 1000, wh = 6.283 * 4000;
    const double gLo = 0.99, gLM = 0.97, gHM = 0.95, gHi = 0.9;
    const auto bandNumerator = makePolynomial ({ (float) (gLo * wl * wm * wh),
                                                 (float) (gLM * wm * wh + gHM * wl * wh + gLo * wl * wm),
                                                 (float) (gLM * wm + gHM * wh + gHi * wl),
                                                 (float) gHi });
    // The denominator is (s + wl)(s + wm)(s + wh) expanded. Together with the numerator, the ratio
    // is gLo at s = 0 and tends to gHi as s grows.
    const auto bandDenominator = makePolynomial ({ (float) (wl * wm * wh),
                                                   (float) (wl * wm + wl * wh + wm * wh),
                                                   (float) (wl + wm + wh), 1 });
    const auto one = makePolynomial ({ 1 });

    // The target is num1·num2 / (den1·den2). The cases cover numerators of degree 0 to 3, and real
    // and complex poles and zeros.
    const SplitCase cases[] = {
        { "band decay", bandNumerator, one, bandDenominator, one },
        { "constant numerator, real poles", makePolynomial ({ 5 }), one, makePolynomial ({ 6, 11, 6, 1 }), one },
        { "first-order numerator, complex poles", makePolynomial ({ 1, 2 }), one,
          makePolynomial ({ 2, 1 }), makePolynomial ({ 5, 2, 1 }) },
        { "complex zeros, split numerator", makePolynomial ({ 1, 1 }), makePolynomial ({ 4, 0, 1 }),
          makePolynomial ({ 1, 1 }), makePolynomial ({ 9, 3, 1 }) },
        { "second-order numerator with real zeros", makePolynomial ({ 3, 4, 1 }), one,
          makePolynomial ({ 10, 17, 8, 1 }), one },
        { "third-order numerator with complex zeros", makePolynomial ({ 10, 7, 4, 2 }), one,
          makePolynomial ({ 6, 11, 6, 1 }), one },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto split = splitThirdOrder (c.num1, c.num2, c.den1, c.den2);

        for (double w : { 0.0, 0.3, 1.0, 3.0, 100.0, 1000.0, 10000.0, 100000.0 })
        {
            const Complex s (0.0, w);
            const Complex wanted = evaluate (c.num1, s) * evaluate (c.num2, s)
                                 / (evaluate (c.den1, s) * evaluate (c.den2, s));
            // biquad holds the numerator in [0..2] and the denominator in [3..5]. firstOrder holds
            // the numerator in [0..1] and the denominator in [2..3]. Each is highest degree first.
            const Complex got = evaluateQuadratic (split.biquad, s) / evaluateQuadratic (split.biquad + 3, s)
                              * (split.firstOrder[0] * s + split.firstOrder[1])
                              / (split.firstOrder[2] * s + split.firstOrder[3]);
            // The error is measured relative to |wanted|, plus a tiny floor, at frequencies from
            // DC to 100000 rad/s.
            EXPECT_NEAR (std::abs (got - wanted), 0.0, 1e-4 * std::abs (wanted) + 1e-9) << "w = " << w;
        }
    }
}

TEST (Polynomial, ConstantNumeratorPutsTheGainIntoTheBiquad)
{
    const auto split = splitThirdOrder (makePolynomial ({ 5 }), makePolynomial ({ 1 }),
                                        makePolynomial ({ 6, 11, 6, 1 }), makePolynomial ({ 1 }));
    // The first-order section has unit DC gain. So the whole DC gain of 5/(s³ + 6s² + 11s + 6),
    // which is 5/6, lands in the biquad.
    EXPECT_NEAR (split.firstOrder[1] / split.firstOrder[3], 1.0, 1e-12);
    EXPECT_NEAR (split.biquad[2] / split.biquad[5], 5.0 / 6.0, 1e-9);
}
