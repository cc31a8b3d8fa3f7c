/*
 * Turns transfer functions in s into digital filter sections. Polynomials are factored through
 * their roots, using closed forms up to degree 3 and companion-matrix eigenvalues above that. The
 * real roots and conjugate pairs are then grouped into at most two quadratics each for poles and
 * for zeros, and each resulting analog section is handed to a biquad or first-order design. The
 * network functions build their polynomials from component values, either from expanded sums of
 * products or from the generated coefficient functions, and send them through the same factoring.
 */
#include "dsp-library/filters/ToneNetworkDesign.h"

#include "dsp-library/filters/FilterVariants.h"
#include "dsp-library/filters/ToneNetworkCoefficients.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The largest degree a Polynomial holds; the fixed root, coefficient and factor arrays below
    // are sized by it.
    constexpr int maxDegree = Polynomial::maxCoefficients - 1;
    constexpr int companionSize = 8; // realEigenvalues' leading dimension

    // A root counts as real when its imaginary part is this small against
    // its magnitude (roots of one network span several decades).
    constexpr double realTolerance = 1.0e-6;

    // The polynomial 1, passed as the unneeded factor of num1 num2 / (den1 den2).
    Polynomial constantOne()
    {
        Polynomial p;
        p.coefficients[0] = 1.0f;
        p.count = 1;
        return p;
    }

    // Trims a copy, so the caller's polynomial stays as given.
    Polynomial trimmed (Polynomial p)
    {
        p.trim();
        return p;
    }

    // Only meaningful after trimming, since it tests for a single zero coefficient.
    bool isZero (const Polynomial& p) { return p.count == 1 && p.coefficients[0] == 0.0f; }
}

bool findPolynomialRoots (const double* c, int n, double* re, double* im) noexcept
{
    // Degree 0 passes and yields no roots; a zero leading coefficient is rejected rather than
    // dropped, so callers trim first.
    if (n < 0 || n > maxDegree || (n > 0 && c[n] == 0.0))
        return false;

    // Roots at 0 come off first; what is left is scaled so that its roots
    // have unit geometric mean magnitude, which keeps the companion matrix
    // and the closed forms well conditioned for coefficients in SI units.
    int zeros = 0;
    // Each zero low coefficient is a root at 0; the loop stops at the first nonzero one, which
    // exists because c[n] is nonzero.
    while (zeros < n && c[zeros] == 0.0)
    {
        re[zeros] = im[zeros] = 0.0;
        ++zeros;
    }
    const int m = n - zeros;
    if (m == 0)
        return true;

    const double* q = c + zeros;
    // |q[0] / q[m]| is the product of the root magnitudes, so its m-th root is their geometric
    // mean.
    const double scale = std::pow (std::abs (q[0] / q[m]), 1.0 / m);
    double monic[maxDegree + 1];
    // Substitutes x = scale y and divides by q[m] scale^m, so monic[m] is 1. For example, q = {4,
    // 0, 1} gives m = 2, scale = 2 and monic = {1, 0, 1}, whose roots ±i become ±2i after
    // rescaling.
    for (int i = 0; i <= m; ++i)
        monic[i] = q[i] / q[m] * std::pow (scale, i - m);

    double* r = re + zeros;
    double* j = im + zeros;
    // Root of y + monic[0].
    if (m == 1)
    {
        r[0] = -monic[0];
        j[0] = 0.0;
    }
    else if (m == 2)
        solveQuadratic (monic[1], monic[0], r, j);
    else if (m == 3)
        solveCubic (monic[2], monic[1], monic[0], r, j);
    else
    {
        // Companion matrix of the monic polynomial, row-major with row stride companionSize: ones
        // on the superdiagonal and the negated low coefficients in the last row. Its eigenvalues
        // are the roots of monic; all other entries stay 0.
        double a[companionSize * companionSize] = {};
        for (int i = 1; i < m; ++i)
            a[(i - 1) * companionSize + i] = 1.0;
        for (int i = 0; i < m; ++i)
            a[(m - 1) * companionSize + i] = -monic[i];
        if (realEigenvalues (m, a, r, j) != 0)
            return false;
    }

    // Undoes the substitution x = scale y. A non-finite root fails the call even though re and im
    // are already written.
    for (int i = 0; i < m; ++i)
    {
        r[i] *= scale;
        j[i] *= scale;
        if (! std::isfinite (r[i]) || ! std::isfinite (j[i]))
            return false;
    }
    return true;
}

namespace
{
    // A real root or a conjugate pair: the factor x + l (real) or
    // x^2 + l x + q (pair), with the real part for sorting.
    struct Factor
    {
        // The degree is 1 or 2. linear and constant are the coefficients of the monic factor, and
        // realPart is the sort key, which is the mean real part for a pair.
        int degree;
        double linear, constant, realPart;
    };

    // count is the number of factors, and degree is the sum of their degrees.
    struct FactorList
    {
        Factor items[maxDegree];
        int count = 0;
        int degree = 0;
    };

    bool factorise (const Polynomial& p, FactorList& list) noexcept
    {
        // The degree comes from count, so p is expected trimmed; the float coefficients are
        // widened to double for the root finder.
        const int n = p.count - 1;
        double c[maxDegree + 1], re[maxDegree], im[maxDegree];
        for (int i = 0; i <= n; ++i)
            c[i] = p.coefficients[i];
        if (! findPolynomialRoots (c, n, re, im))
            return false;

        bool used[maxDegree] = {};
        for (int i = 0; i < n; ++i)
        {
            if (used[i])
                continue;
            used[i] = true;
            const double magnitude = std::hypot (re[i], im[i]);

            // The test is relative to the root's magnitude. A root exactly at 0 has magnitude 0
            // and counts as real. Its factor x - re is stored with linear = -re.
            if (std::abs (im[i]) <= realTolerance * magnitude)
            {
                list.items[list.count++] = { 1, -re[i], 0.0, re[i] };
                list.degree += 1;
                continue;
            }

            // The partner is the closest conjugate among the roots left,
            // wherever the root finder put it.
            int partner = -1;
            double best = 0.0;
            // Every unused root, real or not, is a candidate; the winner is the one nearest
            // (re[i], -im[i]).
            for (int k = 0; k < n; ++k)
                if (! used[k])
                {
                    const double distance = std::hypot (re[k] - re[i], im[k] + im[i]);
                    if (partner < 0 || distance < best)
                    {
                        partner = k;
                        best = distance;
                    }
                }
            if (partner < 0)
                return false; // a lone complex root: not a real polynomial's
            used[partner] = true;

            // Averaging the two real parts and the two imaginary magnitudes gives a real quadratic
            // even when the partner is only close to the conjugate. For example, -1 ± 2i gives x =
            // -1 and y = 2, hence x^2 + 2x + 5.
            const double x = 0.5 * (re[i] + re[partner]);
            const double y = 0.5 * (std::abs (im[i]) + std::abs (im[partner]));
            list.items[list.count++] = { 2, -2.0 * x, x * x + y * y, x };
            list.degree += 2;
        }
        return true;
    }

    // Concatenates the factors and adds the degrees; used to merge the roots of num1 with num2 and
    // of den1 with den2.
    void append (FactorList& to, const FactorList& from) noexcept
    {
        for (int i = 0; i < from.count; ++i)
            to.items[to.count++] = from.items[i];
        to.degree += from.degree;
    }

    // The monic product of the factors taken so far, starting at 1.
    struct Quadratic
    {
        double q[3] = { 1.0, 0.0, 0.0 }; // lowest first
        int degree = 0;

        // The product is right only while its degree stays at most 2. A linear factor reads q[0]
        // and q[1] only, and a pair assumes q is constant. degree still accumulates, so an
        // overflow shows as degree above 2. Example: taking x + 3 and then x + 2 gives {3, 1, 0}
        // and then {6, 5, 1}.
        void take (const Factor& f) noexcept
        {
            double r[3] = { 0.0, 0.0, 0.0 };
            if (f.degree == 1)
                for (int i = 0; i < 2; ++i)
                {
                    r[i] += q[i] * f.linear;
                    r[i + 1] += q[i];
                }
            else
            {
                r[0] = q[0] * f.constant;
                r[1] = q[0] * f.linear;
                r[2] = q[0];
            }
            std::copy (r, r + 3, q);
            degree += f.degree;
        }
    };

    // Stable, so factors with equal real parts keep the root finder's order.
    void sortByRealPart (FactorList& list) noexcept
    {
        std::stable_sort (list.items, list.items + list.count,
                          [] (const Factor& a, const Factor& b) { return a.realPart < b.realPart; });
    }
}

bool splitIntoTwoSections (const Polynomial& num1, const Polynomial& num2,
                           const Polynomial& den1, const Polynomial& den2,
                           RootOrder order, TwoSectionSplit& split) noexcept
{
    // Trimming first lets zero component values that remove leading terms lower the degrees before
    // factoring.
    const Polynomial n1 = trimmed (num1), n2 = trimmed (num2), d1 = trimmed (den1), d2 = trimmed (den2);
    if (isZero (d1) || isZero (d2))
        return false;

    FactorList zeros, poles, zeros2, poles2;
    if (! factorise (n1, zeros) || ! factorise (n2, zeros2) || ! factorise (d1, poles) || ! factorise (d2, poles2))
        return false;
    append (zeros, zeros2);
    append (poles, poles2);
    // The limits apply to the merged degrees: total poles at most 4, and no more zeros than poles
    // overall.
    if (poles.degree > 4 || zeros.degree > poles.degree)
        return false;

    if (order == RootOrder::byRealPart)
    {
        sortByRealPart (zeros);
        sortByRealPart (poles);
    }

    // Poles: the first factor opens section 1; a real root there takes the
    // next real root as its partner; section 2 takes what is left.
    Quadratic den[2];
    bool placed[maxDegree] = {};
    if (poles.count > 0)
    {
        den[0].take (poles.items[0]);
        placed[0] = true;
        // With poles ordered real, pair, real, section 1 takes both real factors and section 2
        // takes the pair.
        if (poles.items[0].degree == 1)
            for (int i = 1; i < poles.count; ++i)
                if (poles.items[i].degree == 1)
                {
                    den[0].take (poles.items[i]);
                    placed[i] = true;
                    break;
                }
    }
    for (int i = 0; i < poles.count; ++i)
        if (! placed[i])
            den[1].take (poles.items[i]);
    // Guards the precondition of take for section 2.
    if (den[1].degree > 2)
        return false;

    // Zeros: never more in a section than it has poles, pairs first (each
    // needs a section with room for two), then the real roots in order.
    Quadratic num[2];
    bool zeroPlaced[maxDegree] = {};
    // Pairs go first, each to the first section with two free degrees. Example: for denominators
    // of degree 1 and 2, a zero pair must go to section 2, and a real zero then fits section 1.
    for (int pass = 2; pass >= 1; --pass)
        for (int i = 0; i < zeros.count; ++i)
        {
            if (zeroPlaced[i] || zeros.items[i].degree != pass)
                continue;
            for (int s = 0; s < 2; ++s)
                if (num[s].degree + pass <= den[s].degree)
                {
                    num[s].take (zeros.items[i]);
                    zeroPlaced[i] = true;
                    break;
                }
            if (! zeroPlaced[i])
                return false;
        }

    // All factors are monic, so the overall gain is the ratio of the four leading coefficients.
    // Section 2 carries all of it: leading numerator coefficients 4 and 1 over denominator ones 2
    // and 1 give 2.
    const double gain = (double) n1.leading() * (double) n2.leading() / ((double) d1.leading() * (double) d2.leading());
    AnalogSection* sections[2] = { &split.first, &split.second };
    for (int s = 0; s < 2; ++s)
    {
        const double v = s == 0 ? 1.0 : gain;
        *sections[s] = { v * num[s].q[2], v * num[s].q[1], v * num[s].q[0], den[s].q[2], den[s].q[1], den[s].q[0] };
    }
    // The split is written whether or not the gain is finite; only the return value reports it.
    return std::isfinite (gain);
}

namespace
{
    // The double coefficients are narrowed to float before the design.
    void designBilinear (BiquadFilter& filter, const AnalogSection& s) noexcept
    {
        filter.setAnalogBilinear ((float) s.a, (float) s.b, (float) s.c, (float) s.d, (float) s.e, (float) s.f);
    }

    void designCorrected (BiquadFilter& filter, const AnalogSection& s) noexcept
    {
        setAnalog (filter, (float) s.a, (float) s.b, (float) s.c, (float) s.d, (float) s.e, (float) s.f);
    }
}

bool splitToTwoBiquads (BiquadFilter& first, BiquadFilter& second,
                        const Polynomial& num1, const Polynomial& num2,
                        const Polynomial& den1, const Polynomial& den2) noexcept
{
    TwoSectionSplit split;
    // Roots in the root finder's order, then the plain bilinear transform.
    if (! splitIntoTwoSections (num1, num2, den1, den2, RootOrder::asFound, split))
        return false;
    designBilinear (first, split.first);
    designBilinear (second, split.second);
    return true;
}

bool splitToTwoBiquadsSorted (BiquadFilter& first, BiquadFilter& second,
                              const Polynomial& num1, const Polynomial& num2,
                              const Polynomial& den1, const Polynomial& den2) noexcept
{
    TwoSectionSplit split;
    // Roots by ascending real part, then setAnalog for each section.
    if (! splitIntoTwoSections (num1, num2, den1, den2, RootOrder::byRealPart, split))
        return false;
    designCorrected (first, split.first);
    designCorrected (second, split.second);
    return true;
}

bool designFourthOrder (BiquadFilter& first, BiquadFilter& second, const Polynomial& num, const Polynomial& den) noexcept
{
    return splitToTwoBiquads (first, second, num, constantOne(), den, constantOne());
}

bool designThirdOrder (BiquadFilter& biquad, FirstOrderFilter& firstOrder,
                       const Polynomial& num, const Polynomial& den) noexcept
{
    const Polynomial n = trimmed (num), d = trimmed (den);
    // Checks run on trimmed copies, so zero leading coefficients lower the degrees first.
    if (isZero (d) || d.degree() > 3 || n.degree() > d.degree())
        return false;

    if (d.degree() == 3)
    {
        const Polynomial one = constantOne();
        // Its result is not inspected; the third-order case always returns true here.
        splitToBiquadAndFirstOrder (&biquad, &firstOrder, &n, &one, &d, &one);
        return true;
    }

    // Trimmed to second order or less: the biquad holds it all.
    const auto at = [] (const Polynomial& p, int k) { return k < p.count ? p.coefficients[k] : 0.0f; };
    // at pads missing coefficients with 0; for example, a denominator of degree 1 gives a zero s^2
    // term.
    biquad.setAnalogBilinear (at (n, 2), at (n, 1), at (n, 0), at (d, 2), at (d, 1), at (d, 0));
    firstOrder.setUnity();
    return true;
}

//==============================================================================
AnalogSection networkSecondOrder (float a, float b, float c, float d, float e,
                                  float f, float g, float h, float l) noexcept
{
    using X = long double;
    // Sums of products of ohms and farads are formed in long double and narrowed only when the
    // section is returned.
    const X A = a, B = b, C = c, D = d, E = e, F = f, G = g, H = h, L = l;
    const X m = B + D, o = (m + E) * H + D * E, r = F + H, t = (E + F + H) * D + r * E;
    const X u = (E + H + L) * D, v = E + F + H + L, w = (E + L) * r;

    // n2, n1, n0 and d2, d1, d0 are the s^2, s and constant terms, in the order of AnalogSection's
    // fields.
    const X n2 = o * C * F * G * L;
    const X n1 = (r * C * B + F * G * H + t * C) * L;
    const X n0 = r * L;
    const X d2 = ((E * H + u) * B + o * L + ((m + H + L) * E + D * L + D * H + B * L + B * H) * A) * C * F * G;
    const X d1 = (((m + F + H + L) * E + m * F + D * L + D * H + B * L + B * H) * C + (E + H + L) * F * G) * A
               + ((v * D + w) * B + t * L) * C + ((E + L) * H + u) * F * G;
    const X d0 = v * A + v * D + w;
    return { (double) n2, (double) n1, (double) n0, (double) d2, (double) d1, (double) d0 };
}

void designNetworkSecondOrder (float a, float b, float c, float d, float e, float,
                               float f, float g, float h, float l, BiquadFilter& biquad) noexcept
{
    // The sixth parameter is unnamed and ignored; the other nine go to networkSecondOrder in
    // order.
    designBilinear (biquad, networkSecondOrder (a, b, c, d, e, f, g, h, l));
}

void networkThirdOrder (float a, float b, float c, float d, float e, float f, float g, float h,
                        float l, float m, Polynomial& p, Polynomial& r) noexcept
{
    using X = long double;
    const X A = a, B = b, C = c, D = d, E = e, F = f, G = g, H = h, L = l, M = m;
    const X o1 = E + G + L, t1 = (G + L) * F, t2 = H * L + t1;
    const X u = (F + H) * o1 * D + t2 * E + G * H * L;
    const X v = (B + D + E) * L + D * E, N = E + L + M;

    // P has degree at most 2 and R degree at most 3; each coefficient is narrowed to float after
    // being formed in long double.
    p.count = 3;
    p.coefficients[0] = (float) ((o1 * C + H * L + t1) * M);
    p.coefficients[1] = (float) ((t2 * C * B + F * G * H * L + u * C) * M);
    p.coefficients[2] = (float) (v * C * F * G * H * M);

    const X r1 = ((C + F + H) * M + F * L + E * H + C * L + C * G + E * F + C * E + F * G + G * H + H * L) * A
               + B * C * (o1 + M) + (C * L + C * G + C * E) * M + D * F * G + D * E * F + H * L * M + F * L * M
               + F * G * M + D * H * M + E * H * L + D * F * M + D * H * L + E * F * L + D * F * L + D * G * H
               + D * E * H + E * F * G + G * H * L;
    const X h2 = (E + G) * D * F + H * L * M + F * L * M + F * G * M + D * H * M + E * H * L + D * F * M
               + D * H * L + E * F * L + D * F * L + D * G * H + D * E * H + E * F * G + G * H * L;
    const X q = (B + D + G + L + M) * E + D * G + D * M + D * L + B * M + B * L + B * G;
    const X r2 = ((((B + M) * E + (L + M) * G + D * G + D * E + D * M + E * L + D * L + B * M + B * L + B * G) * H
                   + q * F) * C + N * F * G * H) * A
               + (h2 * B + u * M) * C + ((E + M) * L + N * D) * F * G * H;
    const X r3 = ((N * D + E * L) * B + v * M + ((B + D + L + M) * E + D * M + D * L + B * M + B * L) * A) * C * F * G * H;

    r.count = 4;
    r.coefficients[0] = (float) (o1 + M);
    r.coefficients[1] = (float) r1;
    r.coefficients[2] = (float) r2;
    r.coefficients[3] = (float) r3;
}

bool designNetworkThirdOrder (float a, float b, float c, float d, float e, float f, float g, float h,
                              float l, float m, BiquadFilter& biquad, FirstOrderFilter& firstOrder) noexcept
{
    Polynomial p, r;
    networkThirdOrder (a, b, c, d, e, f, g, h, l, m, p, r);

    // num = P(s) s
    Polynomial num;
    // Moving coefficient i of p to place i + 1 multiplies P(s) by s.
    num.count = p.count + 1;
    for (int i = 0; i < p.count; ++i)
        num.coefficients[i + 1] = p.coefficients[i];
    return designThirdOrder (biquad, firstOrder, num, r);
}

namespace
{
    template <int count>
    void fourthOrderPolynomials (const float (&values)[count], void (*coefficients) (const double*, double*, double*),
                                 Polynomial& num, Polynomial& den) noexcept
    {
        // The generated function reads count values and fills five numerator and five denominator
        // coefficients, lowest power first.
        double v[count], a[5], b[5];
        for (int i = 0; i < count; ++i)
            v[i] = values[i];
        coefficients (v, a, b);

        num.count = den.count = 5;
        for (int i = 0; i < 5; ++i)
        {
            num.coefficients[i] = (float) a[i];
            den.coefficients[i] = (float) b[i];
        }
        // Trimming lets zero component values that drop leading terms lower the degree before
        // factoring.
        num.trim();
        den.trim();
    }

    bool designSorted (const Polynomial& num, const Polynomial& den, BiquadFilter& first, BiquadFilter& second) noexcept
    {
        return splitToTwoBiquadsSorted (first, second, num, constantOne(), den, constantOne());
    }
}

void networkPolynomials (const ToneNetworkA& n, Polynomial& num, Polynomial& den) noexcept
{
    // The array order must match what the generated coefficient function expects; a swapped entry
    // silently changes the circuit.
    const float values[13] = { n.sourceResistance, n.bassFeed, n.bassPotUpper, n.bassPotLower, n.bassUpperCap,
                               n.bassLowerCap, n.bassFoot, n.trebleFeedCap, n.treblePotUpper, n.treblePotLower,
                               n.trebleFootCap, n.bassToOutput, n.load };
    fourthOrderPolynomials (values, networkFourthOrderACoefficients, num, den);
}

void networkPolynomials (const ToneNetworkB& n, Polynomial& num, Polynomial& den) noexcept
{
    const float values[13] = { n.sourceResistance, n.slope, n.trebleCap, n.bassCap, n.middleCap, n.treblePotUpper,
                               n.treblePotLower, n.bassPot, n.middlePot, n.wiperSeries, n.bias, n.couplingCap, n.load };
    fourthOrderPolynomials (values, networkFourthOrderBCoefficients, num, den);
}

void networkPolynomials (const ToneNetworkC& n, Polynomial& num, Polynomial& den) noexcept
{
    const float values[11] = { n.sourceResistance, n.seriesCapA, n.seriesCapB, n.bridgingResistor, n.shuntResistor,
                               n.seriesResistorA, n.seriesResistorB, n.bridgingCap, n.shuntCap, n.outputSeries, n.load };
    fourthOrderPolynomials (values, networkFourthOrderCCoefficients, num, den);
}

bool designNetworkFourthOrderA (const ToneNetworkA& n, BiquadFilter& first, BiquadFilter& second) noexcept
{
    Polynomial num, den;
    networkPolynomials (n, num, den);
    return designSorted (num, den, first, second);
}

bool designNetworkFourthOrderB (const ToneNetworkB& n, BiquadFilter& first, BiquadFilter& second) noexcept
{
    Polynomial num, den;
    networkPolynomials (n, num, den);
    return designSorted (num, den, first, second);
}

bool designNetworkFourthOrderC (const ToneNetworkC& n, BiquadFilter& first, BiquadFilter& second) noexcept
{
    Polynomial num, den;
    networkPolynomials (n, num, den);
    return designSorted (num, den, first, second);
}

//==============================================================================
bool splitToFirstOrderPair (FirstOrderFilter& first, FirstOrderFilter& second,
                            float b, float c, float d, float e, float f, float g) noexcept
{
    using X = long double;
    // The discriminants are formed in long double so that c^2 and 4bd cancel with less rounding.
    const X numeratorDiscriminant = (X) c * c - 4.0L * b * d;
    const X denominatorDiscriminant = (X) f * f - 4.0L * e * g;

    // A first-order denominator can hold only a first-order numerator. With f also 0 the
    // denominator is constant and is rejected; otherwise the first section becomes (c s + d) / (f
    // s + g).
    if (e == 0.0f)
    {
        if (b != 0.0f || f == 0.0f)
            return false;
        setAnalogBilinear (first, c, d, f, g);
        second.setUnity();
        return true;
    }
    // The numerator discriminant matters only when the numerator is quadratic.
    if (denominatorDiscriminant < 0.0L || (b != 0.0f && numeratorDiscriminant < 0.0L))
        return false;

    const X rootD = std::sqrt (denominatorDiscriminant);
    // The poles satisfy p1 + p2 = f / e and p1 p2 = g / e, so the denominator equals e (s + p1)(s
    // + p2).
    const X pole1 = ((X) f + rootD) / (2.0L * e), pole2 = ((X) f - rootD) / (2.0L * e);

    // The numerators are b s + (c + √N) / 2 and s + (c − √N) / (2b), whose product is b s^2 + c s
    // + d. Example: (s^2 + 3s + 2) / (s^2 + 5s + 6) has N = D = 1 and p1 = 3, p2 = 2, giving (s +
    // 2) / (s + 3) times (s + 1) / (s + 2).
    if (b != 0.0f)
    {
        const X rootN = std::sqrt (numeratorDiscriminant);
        setAnalogBilinear (first, b, (float) (((X) c + rootN) / 2.0L), e, (float) (e * pole1));
        setAnalogBilinear (second, 1.0f, (float) (((X) c - rootN) / (2.0L * b)), 1.0f, (float) pole2);
        return true;
    }

    // (c s + d) / (e (s + p1)) and 1 / (s + p2).
    setAnalogBilinear (first, c, d, e, (float) (e * pole1));
    setAnalogBilinear (second, 0.0f, 1.0f, 1.0f, (float) pole2);
    return true;
}
