/*
 * Finds the roots of polynomials up to degree three, then uses them to split a third-order analog
 * transfer function into a biquad and a first-order section. The transfer function arrives as two
 * numerator and two denominator factors. findRoots makes the polynomial monic and hands it to
 * solveQuadratic or to solveCubicNewton, which falls back to the closed-form solveCubic when
 * Newton does not settle. splitThirdOrder gathers the zeros and poles in Roots and pairs a
 * conjugate pair (or two real roots) into the biquad's quadratic. The pole left over, and any zero
 * left over, go to the first-order section, and splitToBiquadAndFirstOrder hands both sets of
 * coefficients, narrowed to float, to the filters' analog designs.
 */
#include "Polynomial.h"

#include "BiquadFilter.h"
#include "FirstOrderFilter.h"

#include <cmath>

namespace
{
    // Imaginary parts at or below this count as zero, so rounding in the cubic formulas does not
    // make a real root look like half of a pair.
    constexpr double imaginaryThreshold = 1.0e-6;

    struct Roots
    {
        double re[3] = {};
        double im[3] = {};
        int count = 0;

        // Roots of p go after those already held; any beyond three in all are dropped.
        void append (const Polynomial& p) noexcept
        {
            double r[Polynomial::maxCoefficients], i[Polynomial::maxCoefficients];
            const int n = p.findRoots (r, i);
            for (int k = 0; k < n && count < 3; ++k, ++count)
            {
                re[count] = r[k];
                im[count] = i[k];
            }
        }

        // Index of the first root that starts a conjugate pair, or -1.
        int firstComplex() const noexcept
        {
            for (int k = 0; k < count; ++k)
                if (std::abs (im[k]) > imaginaryThreshold)
                    return k;
            return -1;
        }
    };

    // s^2 + b s + c from the first conjugate pair, or with all roots real from
    // roots 1 and 2. Returns the index of the root left over.
    int quadraticFactor (const Roots& roots, double& b, double& c) noexcept
    {
        const int pair = roots.firstComplex();
        if (pair >= 0)
        {
            b = -2.0 * roots.re[pair];
            c = roots.re[pair] * roots.re[pair] + roots.im[pair] * roots.im[pair];
            // A pair at 0 uses roots 0 and 1 and leaves 2; a pair at 1 uses roots 1 and 2 and
            // leaves 0.
            return pair == 0 ? 2 : 0;
        }

        // For example, real roots -1, -2, -3 give b = 5 and c = 6, and leave -1 for the
        // first-order part.
        b = -(roots.re[1] + roots.re[2]);
        c = roots.re[1] * roots.re[2];
        return 0;
    }
}

void Polynomial::trim() noexcept
{
    // The degree is count - 1, so zero leading terms are dropped first; a single coefficient is
    // always kept.
    while (count > 1 && coefficients[count - 1] == 0.0f)
        --count;
}

int Polynomial::findRoots (double* re, double* im) const noexcept
{
    const int n = count - 1;
    // A constant, or a degree above three, yields no roots and returns 0.
    if (n < 1 || n > 3)
        return 0;

    // Scaling by the leading coefficient makes the polynomial monic; for example, 2s + 4 gives c0
    // = 2 and the root -2.
    const double k = 1.0 / (double) coefficients[n];
    const double c0 = k * coefficients[0];

    if (n == 1)
    {
        re[0] = -c0;
        im[0] = 0.0;
    }
    else if (n == 2)
    {
        solveQuadratic (k * coefficients[1], c0, re, im);
    }
    else
    {
        solveCubicNewton (k * coefficients[2], k * coefficients[1], c0, re, im);
    }
    return n;
}

void solveQuadratic (double a1, double a0, double* re, double* im) noexcept
{
    // This solves s^2 + a1 s + a0; for example, a1 = 3 and a0 = 2 give d = 1 and the roots -1 and
    // -2.
    const double d = a1 * a1 - 4.0 * a0;
    if (d < 0.0)
    {
        const double s = std::sqrt (-d) * 0.5;
        re[0] = re[1] = -a1 * 0.5;
        im[0] = s;
        im[1] = -s;
        return;
    }

    const double s = std::sqrt (d);
    re[0] = (s - a1) * 0.5;
    re[1] = (-a1 - s) * 0.5;
    im[0] = im[1] = 0.0;
}

void solveCubic (double a2, double a1, double a0, double* re, double* im) noexcept
{
    const double q = (a2 * a2 - 3.0 * a1) / 9.0;
    const double r = (2.0 * a2 * a2 * a2 - 9.0 * a2 * a1 + 27.0 * a0) / 54.0;
    const double q3 = q * q * q;
    const double offset = a2 / 3.0;

    // When r^2 < q^3, all three roots are real and the trigonometric form applies; subtracting
    // offset undoes the shift by a2 / 3.
    if (r * r - q3 < 0.0)
    {
        // Rounding can push the ratio a hair past 1 near repeated roots.
        const double ratio = std::fmax (-1.0, std::fmin (1.0, r / std::sqrt (q3)));
        const double theta = std::acos (ratio);
        const double m = -2.0 * std::sqrt (q);
        const double twoPi = 6.283185307179586;
        re[0] = m * std::cos (theta / 3.0) - offset;
        re[1] = m * std::cos ((theta + twoPi) / 3.0) - offset;
        re[2] = m * std::cos ((theta - twoPi) / 3.0) - offset;
        im[0] = im[1] = im[2] = 0.0;
        return;
    }

    double a = std::cbrt (std::sqrt (r * r - q3) + std::abs (r));
    if (r > 0.0)
        a = -a;
    // When q and r are both zero (a triple root), a is zero, and b is taken as 0 rather than
    // divided by it.
    const double b = std::abs (a) > 1.0e-9 ? q / a : 0.0;

    re[0] = a + b - offset;
    re[1] = re[2] = -(a + b) * 0.5 - offset;
    im[0] = 0.0;
    im[1] = 0.8660254037844386 * (a - b);
    im[2] = -im[1];
}

void solveCubicNewton (double a2, double a1, double a0, double* re, double* im) noexcept
{
    // Newton starts from -30 and accepts |p| <= 0.01 within ten steps; otherwise the closed form
    // is used.
    double x = -30.0;
    bool converged = false;

    for (int iteration = 0; iteration < 10 && ! converged; ++iteration)
    {
        const double p = a0 + x * (a1 + x * (a2 + x));
        converged = std::abs (p) <= 0.01;

        // A flat spot would send x to infinity (or NaN when p is 0 too).
        const double slope = (a1 + x * (a2 + x)) + x * (x + (a2 + x));
        if (slope != 0.0)
            x -= p / slope;
        else if (! converged)
            break;
    }

    if (! converged)
    {
        solveCubic (a2, a1, a0, re, im);
        return;
    }

    re[0] = x;
    im[0] = 0.0;
    // Dividing by (s - x) leaves s^2 + (a2 + x) s + (a1 + x (a2 + x)), whose roots go into slots 1
    // and 2.
    solveQuadratic (a2 + x, a1 + x * (a2 + x), re + 1, im + 1);
}

ThirdOrderSplit splitThirdOrder (const Polynomial& num1, const Polynomial& num2,
                                 const Polynomial& den1, const Polynomial& den2) noexcept
{
    Roots zeros, poles;
    zeros.append (num1);
    zeros.append (num2);
    poles.append (den1);
    poles.append (den2);

    // Roots give only monic factors, so each side's overall gain is the product of its factors'
    // leading coefficients.
    const double gainN = (double) num1.leading() * (double) num2.leading();
    const double gainD = (double) den1.leading() * (double) den2.leading();

    ThirdOrderSplit split {};

    double pb = 0.0, pc = 0.0;
    const int remainingPole = quadraticFactor (poles, pb, pc);
    // The first-order denominator is s + a, with -a the pole left over.
    const double a = -poles.re[remainingPole];

    split.biquad[3] = gainD;
    split.biquad[4] = pb * gainD;
    split.biquad[5] = pc * gainD;
    split.firstOrder[2] = 1.0;
    split.firstOrder[3] = a;

    switch (zeros.count)
    {
        case 0:
            // With no zeros, the biquad takes gainN / a, and the first-order section becomes a /
            // (s + a), which has unity gain at DC.
            split.biquad[2] = gainN / a;
            split.firstOrder[1] = a;
            break;

        case 1:
            split.biquad[2] = gainN;
            split.firstOrder[0] = 1.0;
            split.firstOrder[1] = -zeros.re[0];
            break;

        case 2:
        {
            // Both zeros go into the biquad numerator, scaled by 1 / a to offset the first-order
            // section's a / (s + a).
            const double k = gainN / a;
            const bool pair = std::abs (zeros.im[0]) > imaginaryThreshold;
            split.biquad[0] = k;
            split.biquad[1] = pair ? -2.0 * zeros.re[0] * k : -(zeros.re[0] + zeros.re[1]) * k;
            split.biquad[2] = pair ? (zeros.re[0] * zeros.re[0] + zeros.im[0] * zeros.im[0]) * k
                                   : zeros.re[0] * zeros.re[1] * k;
            split.firstOrder[1] = a;
            break;
        }

        default:
        {
            // With three zeros, two of them form the biquad numerator, and the one left over
            // becomes the first-order zero.
            double zb = 0.0, zc = 0.0;
            const int remainingZero = quadraticFactor (zeros, zb, zc);
            split.biquad[0] = gainN;
            split.biquad[1] = zb * gainN;
            split.biquad[2] = zc * gainN;
            split.firstOrder[0] = 1.0;
            split.firstOrder[1] = -zeros.re[remainingZero];
            break;
        }
    }

    return split;
}

void splitToBiquadAndFirstOrder (BiquadFilter* biquad, FirstOrderFilter* firstOrder,
                                 const Polynomial* num1, const Polynomial* num2,
                                 const Polynomial* den1, const Polynomial* den2) noexcept
{
    const auto split = splitThirdOrder (*num1, *num2, *den1, *den2);
    const double* q = split.biquad;
    const double* p = split.firstOrder;
    biquad->setAnalogBilinear ((float) q[0], (float) q[1], (float) q[2], (float) q[3], (float) q[4], (float) q[5]);
    firstOrder->setAnalog ((float) p[0], (float) p[1], (float) p[2], (float) p[3]);
}
