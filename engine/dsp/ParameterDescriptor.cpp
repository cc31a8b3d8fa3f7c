/*
 * Maps a parameter row's normal value 0..1 to its user value by one of the row's curves, and back
 * again after clamping the user value by a rule that depends on the curve; findParameterIndex
 * looks a row up by name. The exponential curves work in long double and narrow to float at the
 * end. Several curves reserve exact normal values (0, 0.5, 1) for fixed user values such as -1000,
 * 0 or 1.
 */
#include "engine/dsp/ParameterDescriptor.h"

#include <cmath>
#include <cstring>

namespace
{
    using Extended = long double;

    // Computes lo * (hi / lo)^exponent: exponent 0 gives lo, 1 gives hi and 0.5 their geometric
    // mean (lo 1, hi 100 gives 10); lo must be nonzero and share hi's sign for a real result.
    float powRatio (float lo, float hi, Extended exponent) noexcept
    {
        return (float) ((Extended) lo * std::pow ((Extended) hi / (Extended) lo, exponent));
    }

    // Truncation of v +- 0.5: rounds half away from zero.
    float roundHalfAway (float v) noexcept
    {
        // Example: 2.5 becomes 3 and -2.5 becomes -3.
        return v >= 0.0f ? (float) (long long) (v + 0.5f) : (float) (long long) (v - 0.5f);
    }
}

float ParameterDescriptor::normalToUser (float x) const noexcept
{
    const float lo = min, hi = max;

    switch (curve)
    {
        case Curve::exponential:
            return powRatio (lo, hi, x);

        case Curve::roundedLinear:
        {
            const float v = lo + (hi - lo) * x;
            return roundHalfAway (v);
        }

        // Only normal 0 is the off value -1000, below any range; the rest is linear, so 0.001 lies
        // just above lo.
        case Curve::linearWithOff:
            return x == 0.0f ? -1000.0f : lo + (hi - lo) * x;

        // The two ends are exact sentinels 0 and 1000; userToNormal clamps them into lo..hi before
        // taking the logarithm.
        case Curve::exponentialWithEnds:
            if (x == 0.0f) return 0.0f;
            if (x == 1.0f) return 1000.0f;
            return powRatio (lo, hi, x);

        // Mirrored around 0.5: with lo 1 and hi 100, normal 0.75 gives 100^0.5 = 10 and 0.25 gives
        // -10; just either side of 0.5 the magnitude starts at lo, not 0.
        case Curve::bipolarExponential:
            if (x == 0.5f) return 0.0f;
            if (x > 0.5f) return powRatio (lo, hi, 2.0L * x - 1.0L);
            return -powRatio (lo, hi, 1.0L - 2.0L * x);

        // Computes hi + lo - lo * (hi / lo)^(1 - x), which rises steeply at first: lo 1, hi 100
        // and x 0.5 give 101 - 10 = 91, while x 0 gives lo and x 1 gives hi.
        case Curve::reverseExponential:
        {
            const float sum = hi + lo;
            return (float) ((Extended) sum - (Extended) powRatio (lo, hi, 1.0L - x));
        }

        // Two logarithmic halves meet at 1: lo 0.25 and hi 4 give 0.5 at x 0.25 and 2 at x 0.75;
        // this needs lo below 1 and 1 below hi.
        case Curve::centredOnOne:
            if (x == 0.5f) return 1.0f;
            if (x < 0.5f) return (float) ((Extended) lo * std::pow (1.0L / (Extended) lo, 2.0L * x));
            return (float) std::pow ((Extended) hi, 2.0L * x - 1.0L);

        // Slope 4/3 up to x 0.5, which reaches two thirds of the range, then slope 2/3 from there:
        // lo 0 and hi 30 give 10 at 0.25 and 25 at 0.75.
        case Curve::twoSlopeLinear:
            if (x == 0.0f) return -1000.0f;
            if (x <= 0.5f) return lo + (hi - lo) * x * 1.3333334f;
            return lo + (hi - lo) * (x + 0.5f) * 0.6666667f;

        default:
            return lo + (hi - lo) * x;
    }
}

float ParameterDescriptor::clampUserValue (float u) const noexcept
{
    const float lo = min, hi = max;

    switch (curve)
    {
        // These keep their "off" value below the range.
        case Curve::linearWithOff:
        case Curve::twoSlopeLinear:
            if (u > hi) u = hi;
            break;

        // The clamp is symmetric around zero; values between -lo and lo are kept, and userToNormal
        // sends them to 0.5.
        case Curve::bipolarExponential:
            if (u > hi) u = hi;
            else if (u < -hi) u = -hi;
            break;

        default:
            if (u < lo) u = lo;
            else if (u > hi) u = hi;
            break;
    }

    return u;
}

float ParameterDescriptor::userToNormal (float* userValue) const noexcept
{
    const float lo = min, hi = max;
    const float u = clampUserValue (*userValue);
    *userValue = u;
    // Only the logarithmic curves need it.
    const auto logRange = [lo, hi] { return std::log ((Extended) hi / (Extended) lo); };

    switch (curve)
    {
        case Curve::exponential:
        case Curve::exponentialWithEnds:
            // Inverse of powRatio: log(u / lo) / log(hi / lo).
            return (float) (std::log ((Extended) u / (Extended) lo) / logRange());

        case Curve::linearWithOff:
            // Any u below lo, such as the off value -1000, reads as normal 0.
            return u < lo ? 0.0f : (u - lo) / (hi - lo);

        case Curve::bipolarExponential:
            if (-lo < u && u < lo) return 0.5f;
            if (u > 0.0f) return (float) ((std::log ((Extended) u / lo) / logRange() + 1.0L) * 0.5L);
            return (float) ((1.0L - std::log ((Extended) -u / lo) / logRange()) * 0.5L);

        case Curve::reverseExponential:
            return (float) (1.0L - std::log (((Extended) hi + lo - u) / lo) / logRange());

        case Curve::centredOnOne:
            if (u == 1.0f) return 0.5f;
            if (u < 1.0f) return (float) (0.5L * std::log ((Extended) u / lo) / std::log (1.0L / lo));
            return (float) (0.5L * std::log ((Extended) u) / std::log ((Extended) hi) + 0.5L);

        case Curve::twoSlopeLinear:
            if (u < lo) return 0.0f;
            // The break at two thirds of the range mirrors the joint at normal 0.5 in
            // normalToUser: u 25 with lo 0 and hi 30 gives 75/60 - 0.5 = 0.75.
            if (u <= lo + (hi - lo) * 0.6666667f) return 3.0f * (u - lo) / (4.0f * (hi - lo));
            return 3.0f * (u - lo) / (2.0f * (hi - lo)) - 0.5f;

        default:
            return (u - lo) / (hi - lo);
    }
}

// A linear scan that returns the first exact match, so a duplicate name further down is never
// found; rows with null names are skipped, and a count of 0 or less gives -1.
int findParameterIndex (const ParameterDescriptor* table, int count, const char* name) noexcept
{
    if (table == nullptr || name == nullptr)
        return -1;

    for (int i = 0; i < count; ++i)
        if (table[i].name != nullptr && std::strcmp (table[i].name, name) == 0)
            return i;

    return -1;
}
