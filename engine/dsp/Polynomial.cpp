/*
 * Finds the roots of real polynomials and uses them to factor a third-order transfer function,
 * given as two numerator and two denominator polynomials, into one biquad section and one
 * first-order section. Degrees 1 to 3 are solved in closed form, a cubic first by Newton's method
 * from -30 followed by deflation. Higher degrees, and cubics whose roots multiply back poorly, use
 * the eigenvalues of a companion matrix, which pass through balance, reduceToHessenberg and
 * hessenbergEigenvalues in that order on one column-major 8 by 8 array. splitThirdOrder gathers at
 * most three zeros and three poles, pairs two of each into a quadratic and leaves one real root
 * for the first-order section.
 */
#include "engine/dsp/Polynomial.h"

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/FirstOrderFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
    // Imaginary parts at or below this count as real when roots are paired.
    constexpr double imaginaryThreshold = 1.0e-6;
    // Leading dimension of every matrix here, so realEigenvalues refuses degrees above 8.
    constexpr int companionSize = 8;

    // 1-based, column-major access in the manner of the routines below.
    struct MatrixView
    {
        double* data;
        // Rows and columns count from 1, so (2, 1), the first sub-diagonal element, is data[1].
        double& operator() (int row, int column) const noexcept { return data[(column - 1) * companionSize + row - 1]; }
    };

    // Balances rows and columns by powers of the radix so that their norms
    // are close, isolating eigenvalues where a row or column allows it.
    void balance (int n, MatrixView a, int& low, int& high) noexcept
    {
        constexpr double radix = 16.0;
        constexpr double radix2 = radix * radix;
        // k and l bound the block still to be balanced; exchange reads them by reference, so each
        // swap covers the current block.
        int k = 1, l = n;

        const auto exchange = [&] (int j, int m) {
            if (j == m)
                return;
            for (int i = 1; i <= l; ++i)
                std::swap (a (i, j), a (i, m));
            for (int i = k; i <= n; ++i)
                std::swap (a (j, i), a (m, i));
        };

        // Rows isolating an eigenvalue go to the bottom.
        for (bool found = true; found && l > 0;)
        {
            found = false;
            // A row whose entries in columns 1..l are zero off the diagonal holds its diagonal
            // value as an eigenvalue; it is swapped to l, the block shrinks and the search
            // restarts.
            for (int j = l; j >= 1; --j)
            {
                bool isolated = true;
                for (int i = 1; i <= l && isolated; ++i)
                    isolated = (i == j || a (j, i) == 0.0);
                if (isolated)
                {
                    exchange (j, l);
                    // A block reduced to one element needs no scaling, so low and high are both 1.
                    if (l == 1)
                    {
                        low = high = 1;
                        return;
                    }
                    --l;
                    found = true;
                    break;
                }
            }
        }

        // Columns isolating an eigenvalue go to the left.
        for (bool found = true; found;)
        {
            found = false;
            // In the same way, a column that is zero off the diagonal within rows k..l moves to k.
            for (int j = k; j <= l; ++j)
            {
                bool isolated = true;
                for (int i = k; i <= l && isolated; ++i)
                    isolated = (i == j || a (i, j) == 0.0);
                if (isolated)
                {
                    exchange (j, k);
                    ++k;
                    found = true;
                    break;
                }
            }
        }

        for (bool changed = true; changed;)
        {
            changed = false;
            for (int i = k; i <= l; ++i)
            {
                // c and r are the off-diagonal column and row norms of index i inside the block.
                double c = 0.0, r = 0.0;
                for (int j = k; j <= l; ++j)
                    if (j != i)
                    {
                        c += std::abs (a (j, i));
                        r += std::abs (a (i, j));
                    }
                if (c == 0.0 || r == 0.0)
                    continue;

                // f is the power of 16 for which c f and r / f come nearest, found by moving c by
                // 256 per step. Example: c 1 and r 1000 give f 16 and norms 16 and 62.5; their sum
                // 78.5 is below 0.95 times 1001, so the scaling is kept. Powers of 16 scale
                // without rounding.
                double g = r / radix, f = 1.0;
                const double sum = c + r;
                while (c < g)
                {
                    f *= radix;
                    c *= radix2;
                }
                g = r * radix;
                while (c >= g)
                {
                    f /= radix;
                    c /= radix2;
                }

                // Row i is divided by f and column i multiplied by f, a similarity that leaves the
                // eigenvalues unchanged; sweeps repeat until no row improves by 5 percent.
                if ((c + r) / f < 0.95 * sum)
                {
                    g = 1.0 / f;
                    changed = true;
                    for (int j = k; j <= n; ++j)
                        a (i, j) *= g;
                    for (int j = 1; j <= l; ++j)
                        a (j, i) *= f;
                }
            }
        }

        low = k;
        high = l;
    }

    // Reduces rows and columns low..high to upper Hessenberg form by
    // stabilised elementary similarity transformations.
    void reduceToHessenberg (int n, int low, int high, MatrixView a) noexcept
    {
        // For each column m - 1, the largest entry on or below row m becomes the pivot, so every
        // multiplier is at most 1 in size.
        for (int m = low + 1; m <= high - 1; ++m)
        {
            double x = 0.0;
            int pivot = m;
            for (int j = m; j <= high; ++j)
                if (std::abs (a (j, m - 1)) > std::abs (x))
                {
                    x = a (j, m - 1);
                    pivot = j;
                }

            // Rows and columns swap together so that the matrix stays similar.
            if (pivot != m)
            {
                for (int j = m - 1; j <= n; ++j)
                    std::swap (a (pivot, j), a (m, j));
                for (int j = 1; j <= high; ++j)
                    std::swap (a (j, pivot), a (j, m));
            }

            // An all-zero column needs no elimination.
            if (x == 0.0)
                continue;

            for (int i = m + 1; i <= high; ++i)
            {
                double y = a (i, m - 1);
                if (y == 0.0)
                    continue;
                y /= x;
                // The multiplier stays in the slot it eliminates rather than a zero; the norm in
                // hessenbergEigenvalues reads only from the sub-diagonal rightward, and its QR
                // step zeroes the slots it uses below that before reading them.
                a (i, m - 1) = y;
                // Subtracting y times row m from row i, then adding y times column i to column m,
                // applies the elimination and its inverse, so the eigenvalues are kept.
                for (int j = m; j <= n; ++j)
                    a (i, j) -= y * a (m, j);
                for (int j = 1; j <= high; ++j)
                    a (j, m) += y * a (j, i);
            }
        }
    }

    // Eigenvalues of an upper Hessenberg matrix by the shifted double QR
    // method; wr and wi are 1-based views of the outputs.
    int hessenbergEigenvalues (int n, int low, int high, MatrixView h, double* wr, double* wi) noexcept
    {
        double norm = 0.0;
        // norm sums the magnitudes from the sub-diagonal rightward (k trails i by one) and stands
        // in for a diagonal sum of zero in the splitting test. Diagonal entries outside low..high
        // are the eigenvalues isolated by balance.
        for (int i = 1, k = 1; i <= n; ++i)
        {
            for (int j = k; j <= n; ++j)
                norm += std::abs (h (i, j));
            k = i;
            if (i < low || i > high)
            {
                wr[i] = h (i, i);
                wi[i] = 0.0;
            }
        }

        int en = high;
        double t = 0.0;
        // t totals the exceptional shifts already subtracted from the diagonal and is added back
        // to each eigenvalue; all eigenvalues share the budget of 30 n iterations.
        int iterationsLeft = 30 * n;

        while (en >= low)
        {
            int its = 0;
            const int na = en - 1;
            const int enm2 = na - 1;

            for (;;)
            {
                // A single small sub-diagonal element splits the matrix.
                int l = en;
                for (; l > low; --l)
                {
                    double s = std::abs (h (l - 1, l - 1)) + std::abs (h (l, l));
                    if (s == 0.0)
                        s = norm;
                    // An element counts as small when adding it to its diagonal neighbours leaves
                    // their double sum unchanged.
                    if (s + std::abs (h (l, l - 1)) == s)
                        break;
                }

                double x = h (en, en);
                // A 1 by 1 block at the bottom is an eigenvalue.
                if (l == en)
                {
                    wr[en] = x + t;
                    wi[en] = 0.0;
                    en = na;
                    break;
                }

                double y = h (na, na);
                double w = h (en, na) * h (na, en);
                // A 2 by 2 block gives its pair from a quadratic. For the companion of s^2 + 3 s +
                // 2: x -3, y 0, w -2, p 1.5, q 0.25, zz 2, so the roots are -3 + 2 = -1 and -3 -
                // (-2)/2 = -2.
                if (l == na)
                {
                    double p = (y - x) * 0.5;
                    const double q = p * p + w;
                    double zz = std::sqrt (std::abs (q));
                    x += t;
                    if (q >= 0.0)
                    {
                        // Adding sqrt q with the sign of p avoids cancellation; the second real
                        // root then comes from the product, w / zz, rather than from a
                        // subtraction.
                        zz = p + std::copysign (zz, p);
                        wr[na] = x + zz;
                        wr[en] = zz != 0.0 ? x - w / zz : wr[na];
                        wi[na] = wi[en] = 0.0;
                    }
                    else
                    {
                        wr[na] = wr[en] = x + p;
                        wi[na] = zz;
                        wi[en] = -zz;
                    }
                    en = enm2;
                    break;
                }

                // When the iterations run out, returns the index of the eigenvalue not found;
                // those above it are already set.
                if (iterationsLeft == 0)
                    return en;

                // After 10 and 20 iterations on one eigenvalue, a shift built from the sizes of
                // the sub-diagonal elements breaks a possible cycle; the diagonal is shifted by x
                // and t records the shift.
                if (its == 10 || its == 20)
                {
                    // Exceptional shift.
                    t += x;
                    for (int i = low; i <= en; ++i)
                        h (i, i) -= x;
                    const double s = std::abs (h (en, na)) + std::abs (h (na, enm2));
                    x = y = 0.75 * s;
                    w = -0.4375 * s * s;
                }
                ++its;
                --iterationsLeft;

                // Two consecutive small sub-diagonal elements.
                int m = enm2;
                double p = 0.0, q = 0.0, r = 0.0;
                for (; m >= l; --m)
                {
                    const double zz = h (m, m);
                    r = x - zz;
                    double s = y - zz;
                    p = (r * s - w) / h (m + 1, m) + h (m, m + 1);
                    q = h (m + 1, m + 1) - zz - r - s;
                    r = h (m + 2, m + 1);
                    s = std::abs (p) + std::abs (q) + std::abs (r);
                    p /= s;
                    q /= s;
                    r /= s;
                    if (m == l)
                        break;
                    const double tst1 = std::abs (p) * (std::abs (h (m - 1, m - 1)) + std::abs (zz) + std::abs (h (m + 1, m + 1)));
                    if (tst1 + std::abs (h (m, m - 1)) * (std::abs (q) + std::abs (r)) == tst1)
                        break;
                }

                // The step fills two positions below the sub-diagonal; clearing them first keeps
                // the matrix Hessenberg between steps.
                for (int i = m + 2; i <= en; ++i)
                {
                    h (i, i - 2) = 0.0;
                    if (i != m + 2)
                        h (i, i - 3) = 0.0;
                }

                // Double QR step on rows l..en and columns m..en.
                for (int k = m; k <= na; ++k)
                {
                    // Each k applies a reflector on rows k..k+2 (only k and k+1 at the last) that
                    // chases the bulge down one row; s takes the sign of p so that p + s cannot
                    // cancel.
                    const bool notLast = k != na;
                    if (k != m)
                    {
                        p = h (k, k - 1);
                        q = h (k + 1, k - 1);
                        r = notLast ? h (k + 2, k - 1) : 0.0;
                        x = std::abs (p) + std::abs (q) + std::abs (r);
                        if (x == 0.0)
                            continue;
                        p /= x;
                        q /= x;
                        r /= x;
                    }

                    const double s = std::copysign (std::sqrt (p * p + q * q + r * r), p);
                    if (k != m)
                        h (k, k - 1) = -s * x;
                    else if (l != m)
                        h (k, k - 1) = -h (k, k - 1);

                    p += s;
                    x = p / s;
                    y = q / s;
                    const double zz = r / s;
                    q /= p;
                    r /= p;

                    // Columns beyond k + 3 hold no bulge yet, so the updates on the right stop
                    // there.
                    const int last = std::min (en, k + 3);
                    if (! notLast)
                    {
                        for (int j = k; j <= en; ++j)
                        {
                            p = h (k, j) + q * h (k + 1, j);
                            h (k, j) -= p * x;
                            h (k + 1, j) -= p * y;
                        }
                        for (int i = l; i <= last; ++i)
                        {
                            p = x * h (i, k) + y * h (i, k + 1);
                            h (i, k) -= p;
                            h (i, k + 1) -= p * q;
                        }
                    }
                    else
                    {
                        for (int j = k; j <= en; ++j)
                        {
                            p = h (k, j) + q * h (k + 1, j) + r * h (k + 2, j);
                            h (k, j) -= p * x;
                            h (k + 1, j) -= p * y;
                            h (k + 2, j) -= p * zz;
                        }
                        for (int i = l; i <= last; ++i)
                        {
                            p = x * h (i, k) + y * h (i, k + 1) + zz * h (i, k + 2);
                            h (i, k) -= p;
                            h (i, k + 1) -= p * q;
                            h (i, k + 2) -= p * r;
                        }
                    }
                }
            }
        }
        // 0 means every eigenvalue of the block was found.
        return 0;
    }

    // How far the monic cubic rebuilt from three roots lies from p, each
    // coefficient measured against the size of the products that form it.
    double cubicMismatch (const Polynomial& p, const double* re, const double* im) noexcept
    {
        using Complex = std::complex<double>;
        // Vieta's formulas give the monic coefficients from the roots: roots -1, -2 and -3 rebuild
        // 6, 11 and 6, measured against sizes 6, 11 and 6.
        const Complex r0 (re[0], im[0]), r1 (re[1], im[1]), r2 (re[2], im[2]);
        const Complex rebuilt[3] = { -r0 * r1 * r2, r0 * r1 + r0 * r2 + r1 * r2, -(r0 + r1 + r2) };
        const double size[3] = { std::abs (r0) * std::abs (r1) * std::abs (r2),
                                 std::abs (r0) * std::abs (r1) + std::abs (r0) * std::abs (r2) + std::abs (r1) * std::abs (r2),
                                 std::abs (r0) + std::abs (r1) + std::abs (r2) };

        double worst = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            const double wanted = (double) p.coefficients[k] / (double) p.coefficients[3];
            const double scale = std::fmax (size[k], std::abs (wanted));
            const double error = std::abs (rebuilt[k] - wanted);
            // The test also fails for NaN, since every comparison with NaN is false.
            if (! (error <= scale * 1.0e300))
                return 1.0e300; // not finite
            worst = std::fmax (worst, scale > 0.0 ? error / scale : error);
        }
        return worst;
    }

    struct Roots
    {
        double re[3] = {};
        double im[3] = {};
        int count = 0;

        void append (const Polynomial& p) noexcept
        {
            double r[Polynomial::maxCoefficients], i[Polynomial::maxCoefficients];
            // findRoots fills one entry per degree.
            const int n = p.findRoots (r, i);

            // The closed form loses small roots beside a very large one (a
            // tiny leading coefficient); the balanced companion matrix keeps
            // them. Take whichever multiplies back closer to the polynomial.
            if (n == 3 && cubicMismatch (p, r, i) > 1.0e-6)
            {
                // Builds the companion of the monic cubic in the layout findRoots uses: ones at
                // (2, 1) and (3, 2) and the negated coefficients in column 3.
                double a[companionSize * companionSize] = {}, r2[3], i2[3];
                a[1] = a[companionSize + 2] = 1.0;
                for (int k = 0; k < 3; ++k)
                    a[2 * companionSize + k] = -(double) p.coefficients[k] / (double) p.coefficients[3];
                if (realEigenvalues (3, a, r2, i2) == 0 && cubicMismatch (p, r2, i2) < cubicMismatch (p, r, i))
                    for (int k = 0; k < 3; ++k)
                    {
                        r[k] = r2[k];
                        i[k] = i2[k];
                    }
            }

            // Only the first three roots over all appended polynomials are kept; later ones are
            // dropped.
            for (int k = 0; k < n && count < 3; ++k, ++count)
            {
                re[count] = r[k];
                im[count] = i[k];
            }
        }

        // Index of the first root that starts a conjugate pair, or -1.
        int firstComplex() const noexcept
        {
            // The solvers here write each conjugate pair to adjacent entries, so the first complex
            // root found is followed by its partner.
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
            // (s - re - i im)(s - re + i im) = s^2 - 2 re s + re^2 + im^2. With three roots, a
            // pair at 0 leaves root 2 and a pair at 1 leaves root 0.
            b = -2.0 * roots.re[pair];
            c = roots.re[pair] * roots.re[pair] + roots.im[pair] * roots.im[pair];
            return pair == 0 ? 2 : 0;
        }

        // With all roots real, roots 1 and 2 are paired and root 0 goes to the first-order
        // section.
        b = -(roots.re[1] + roots.re[2]);
        c = roots.re[1] * roots.re[2];
        return 0;
    }
}

void Polynomial::trim() noexcept
{
    // Coefficients run from the constant upward, so this drops zero leading ones while keeping at
    // least one: {1, 2, 0, 0} becomes degree 1.
    while (count > 1 && coefficients[count - 1] == 0.0f)
        --count;
}

int Polynomial::findRoots (double* re, double* im) const noexcept
{
    const int n = count - 1;
    // A constant has no roots.
    if (n < 1)
        return 0;

    if (n > 3)
    {
        // Companion matrix: ones below the diagonal, the negated monic
        // coefficients in the last column.
        double a[companionSize * companionSize] = {};
        // Ones on the sub-diagonal and -c_i / c_n in the last column give a characteristic
        // polynomial equal to the monic form of this one, so the eigenvalues are its roots.
        for (int i = 1; i < n; ++i)
            a[(i - 1) * companionSize + i] = 1.0;
        for (int i = 0; i < n; ++i)
            a[(n - 1) * companionSize + i] = -(double) coefficients[i] / (double) coefficients[n];
        realEigenvalues (n, a, re, im);
        return n;
    }

    // Dividing by the leading coefficient makes the polynomial monic; a zero there must be trimmed
    // first.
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

int realEigenvalues (int n, double* matrix, double* re, double* im) noexcept
{
    // Sizes outside 1..companionSize return 10 n without computing anything.
    if (n < 1 || n > companionSize)
        return 10 * n;

    // 1-based work arrays; entries for eigenvalues that are not found stay 0.
    double wr[companionSize + 1] = {}, wi[companionSize + 1] = {};
    const MatrixView a { matrix };
    int low = 1, high = n;
    // Balancing, reduction and the QR iteration all run in place on matrix and overwrite it.
    balance (n, a, low, high);
    reduceToHessenberg (n, low, high, a);
    const int error = hessenbergEigenvalues (n, low, high, a, wr, wi);

    for (int i = 0; i < n; ++i)
    {
        re[i] = wr[i + 1];
        im[i] = wi[i + 1];
    }
    return error;
}

void solveQuadratic (double a1, double a0, double* re, double* im) noexcept
{
    // Roots of s^2 + a1 s + a0: s^2 + 3 s + 2 gives d 1 and roots -1 and -2; s^2 + 2 s + 5 gives d
    // -16 and roots -1 ± 2i.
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
    // q, r and the offset a2 / 3 come from the depressed cubic; r^2 < q^3 means three real roots
    // by the trigonometric form, otherwise one real root and a conjugate pair.
    const double q = (a2 * a2 - 3.0 * a1) / 9.0;
    const double r = (2.0 * a2 * a2 * a2 - 9.0 * a2 * a1 + 27.0 * a0) / 54.0;
    const double q3 = q * q * q;
    const double offset = a2 / 3.0;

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

    // a takes the sign opposite to r so that a and b add without cancellation; b = q / a is
    // skipped when a is near 0.
    double a = std::cbrt (std::sqrt (r * r - q3) + std::abs (r));
    if (r > 0.0)
        a = -a;
    const double b = std::abs (a) > 1.0e-9 ? q / a : 0.0;

    re[0] = a + b - offset;
    re[1] = re[2] = -(a + b) * 0.5 - offset;
    im[0] = 0.0;
    // sqrt(3) / 2 times (a - b) is the imaginary part of the pair.
    im[1] = 0.8660254037844386 * (a - b);
    im[2] = -im[1];
}

void solveCubicNewton (double a2, double a1, double a0, double* re, double* im) noexcept
{
    // Newton's method from -30 for at most 10 steps; a value within 0.01 of zero counts as a root,
    // and because the test comes before the step, one more correction follows it.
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

    // If no root is found, the closed form handles all three.
    if (! converged)
    {
        solveCubic (a2, a1, a0, re, im);
        return;
    }

    re[0] = x;
    im[0] = 0.0;
    // Deflation: dividing by s - x leaves s^2 + (a2 + x) s + a1 + x (a2 + x). For s^3 + 6 s^2 + 11
    // s + 6 with x -1 this is s^2 + 5 s + 6, with roots -2 and -3.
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

    // Products of the leading coefficients restore the gains lost by working with roots.
    const double gainN = (double) num1.leading() * (double) num2.leading();
    const double gainD = (double) den1.leading() * (double) den2.leading();

    ThirdOrderSplit split {};

    double pb = 0.0, pc = 0.0;
    // Two poles form the biquad's denominator; the leftover real pole p becomes s + a, with a =
    // -p, in the first-order section.
    const int remainingPole = quadraticFactor (poles, pb, pc);
    const double a = -poles.re[remainingPole];

    // Coefficient order: biquad[0..2] is the numerator and biquad[3..5] the denominator, each from
    // s^2 down; firstOrder[0..1] is the numerator and firstOrder[2..3] the denominator, each from
    // s down.
    split.biquad[3] = gainD;
    split.biquad[4] = pb * gainD;
    split.biquad[5] = pc * gainD;
    split.firstOrder[2] = 1.0;
    split.firstOrder[3] = a;

    switch (zeros.count)
    {
        // With no zeros, the first-order section is a / (s + a), unity at s = 0, and the biquad
        // numerator gainN / a restores the overall gain gainN.
        case 0:
            split.biquad[2] = gainN / a;
            split.firstOrder[1] = a;
            break;

        // A single zero goes to the first-order numerator as s - z; the biquad numerator is the
        // constant gainN.
        case 1:
            split.biquad[2] = gainN;
            split.firstOrder[0] = 1.0;
            split.firstOrder[1] = -zeros.re[0];
            break;

        // Two zeros form the biquad's numerator, scaled by gainN / a because the first-order
        // section a / (s + a) multiplies by a.
        case 2:
        {
            const double k = gainN / a;
            const bool pair = std::abs (zeros.im[0]) > imaginaryThreshold;
            split.biquad[0] = k;
            split.biquad[1] = pair ? -2.0 * zeros.re[0] * k : -(zeros.re[0] + zeros.re[1]) * k;
            split.biquad[2] = pair ? (zeros.re[0] * zeros.re[0] + zeros.im[0] * zeros.im[0]) * k
                                   : zeros.re[0] * zeros.re[1] * k;
            split.firstOrder[1] = a;
            break;
        }

        // With three zeros, a quadratic factor goes to the biquad and the leftover real zero to
        // the first-order numerator.
        default:
        {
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
    // Coefficients are narrowed to float for the filters; all six pointers must be non-null.
    const auto split = splitThirdOrder (*num1, *num2, *den1, *den2);
    const double* q = split.biquad;
    const double* p = split.firstOrder;
    biquad->setAnalogBilinear ((float) q[0], (float) q[1], (float) q[2], (float) q[3], (float) q[4], (float) q[5]);
    firstOrder->setAnalog ((float) p[0], (float) p[1], (float) p[2], (float) p[3]);
}
