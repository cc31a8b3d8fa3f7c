/*
 * Adds, subtracts, multiplies, normalises to monic form and evaluates the engine's fixed-size
 * Polynomial, lowest degree first. Arithmetic results are trimmed, so a cancelled leading term
 * never counts toward the degree.
 */
#include "dsp-library/filters/PolynomialArithmetic.h"

#include <algorithm>

float makeMonic (Polynomial& p) noexcept
{
    p.trim();
    const float lead = p.leading();
    if (lead == 0.0f)
        return 0.0f;

    for (int i = 0; i < p.count - 1; ++i)
        p.coefficients[i] /= lead;
    // Set exactly rather than divided, so rounding cannot leave a leading 0.9999999. For example,
    // {2, 4} (2 + 4x) becomes {0.5, 1} and 4 is returned.
    p.coefficients[p.count - 1] = 1.0f;
    return lead;
}

namespace
{
    Polynomial combine (const Polynomial& a, const Polynomial& b, float sign) noexcept
    {
        Polynomial r;
        // The shorter operand's missing high coefficients count as 0. trim then drops a leading
        // term that cancelled; for example, (1 + x) - x gives 1.
        r.count = std::max (a.count, b.count);
        for (int i = 0; i < r.count; ++i)
            r.coefficients[i] = (i < a.count ? a.coefficients[i] : 0.0f)
                              + sign * (i < b.count ? b.coefficients[i] : 0.0f);
        r.trim();
        return r;
    }
}

Polynomial sum (const Polynomial& a, const Polynomial& b) noexcept { return combine (a, b, 1.0f); }
Polynomial difference (const Polynomial& a, const Polynomial& b) noexcept { return combine (a, b, -1.0f); }
void add (Polynomial& a, const Polynomial& b) noexcept { a = combine (a, b, 1.0f); }
void subtract (Polynomial& a, const Polynomial& b) noexcept { a = combine (a, b, -1.0f); }

bool product (const Polynomial& a, const Polynomial& b, Polynomial& result) noexcept
{
    // Trimmed copies, so padded zero high terms cannot push count past the limit. Operands of 5
    // and 4 coefficients give 8 and fit; 5 and 5 give 9 and fail.
    Polynomial x = a, y = b;
    x.trim();
    y.trim();

    const int count = x.count + y.count - 1;
    if (count > Polynomial::maxCoefficients)
        return false;

    Polynomial r;
    r.count = count;
    for (int i = 0; i < x.count; ++i)
        for (int j = 0; j < y.count; ++j)
            r.coefficients[i + j] += x.coefficients[i] * y.coefficients[j];
    r.trim();
    result = r;
    return true;
}

double evaluate (const Polynomial& p, double x) noexcept
{
    double v = 0.0;
    // Horner's rule from the highest coefficient; an empty polynomial gives 0.
    for (int i = p.count - 1; i >= 0; --i)
        v = v * x + (double) p.coefficients[i];
    return v;
}
