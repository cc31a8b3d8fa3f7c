/*
 * Morphs a first-order or biquad design between two coefficient sets. prepare turns each end into
 * gain, zero and pole terms once, and setPosition rebuilds the coefficients for each position from
 * those terms. setEnds only sets prepareNeeded, so prepare runs on the next setPosition.
 * MorphingBiquad picks one of three paths in prepare: two MorphingFirstOrder sections multiplied
 * back together, a polar path on each quadratic, or a straight coefficient mix. Every setPosition
 * writes the finished design to each non-null target and passes it to each non-null callback.
 */
#include "dsp-library/filters/MorphingFilters.h"

#include <algorithm>
#include <cmath>

namespace
{
    // flushed writes coefficients below this magnitude as exact 0, so rounding along the path does
    // not leave tiny nonzero terms in the design.
    constexpr float flushLimit = 1.0e-7f;
    // Lower bound for the polar mode's (1 + u + v) / 4 term, so that a term at 0 or below still
    // gives a positive ratio and a finite logarithm.
    constexpr double termFloor = 1.0e-5;

    // The warp of a position r in -1..1 to an angle in 0..pi/2, and back.
    double warp (double r, double limit) noexcept
    {
        // The clamp keeps the angle strictly inside 0..pi/2: r = -1 would give 0 and r = 1 would
        // divide by zero. Every angle is therefore positive, and the log of a ratio of two angles
        // is finite. For example, r = 0 gives pi/4 and r = 0.5 gives atan 3 ≈ 1.249.
        r = std::clamp (r, -limit, limit);
        return std::atan ((r + 1.0) / (1.0 - r));
    }

    // Inverse of warp: tan (pi/4) = 1 gives r = 0. The geometric midpoint between the angles of r
    // = 0 and r = 0.5 is about 0.990. Its tan, about 1.523, maps back to r ≈ 0.21.
    double unwarp (double angle) noexcept
    {
        const double t = std::tan (angle);
        return (t - 1.0) / (t + 1.0);
    }

    float flushed (double v) noexcept
    {
        return std::abs (v) < flushLimit ? 0.0f : (float) v;
    }

    // True only when a and b share a sign and neither is 0. A product that overflows also fails,
    // which sends the caller to the linear gain path.
    bool sameSignNonZero (double a, double b) noexcept { return a * b > 0.0 && std::isfinite (a * b); }

    // Gives a at x = 0 and a exp (logRatio) at x = 1. With logRatio = log (b / a) the result runs
    // geometrically from a to b; a = 1, b = 4 gives 2 at x = 0.5.
    double geometric (double a, double logRatio, double x) noexcept { return a * std::exp (x * logRatio); }
}

//==============================================================================
void LogInterpolatedValue::setPosition (float x) noexcept
{
    position = x;
    update();
}

void LogInterpolatedValue::setEndpointLinear (int index, float v) noexcept
{
    // index & 1 maps any index onto end 0 or 1. The 0.0001 floor keeps log10 finite for 0 or
    // negative input, which then gives end -4 (-80 dB).
    ends[index & 1] = std::log10 (std::max (v, 0.0001f));
    update();
}

void LogInterpolatedValue::setEndpointDb (int index, float dB) noexcept
{
    ends[index & 1] = dB / 20.0f;
    update();
}

void LogInterpolatedValue::update() noexcept
{
    // The exponents are mixed linearly, so the value moves geometrically. Ends of 0 dB and -20 dB
    // (0 and -1) at position 0.5 give 10^-0.5 ≈ 0.316. The position is not clamped here.
    value = std::pow (10.0f, (1.0f - position) * ends[0] + position * ends[1]);
}

//==============================================================================
MorphingFirstOrder::MorphingFirstOrder() noexcept
{
    ends[0] = ends[1] = { 1.0f, 0.0f, 0.0f };
}

void MorphingFirstOrder::setEnds (const FirstOrderCoefficients& a, const FirstOrderCoefficients& b) noexcept
{
    ends[0] = a;
    ends[1] = b;
    // The interpolation terms are only derived on the next setPosition.
    prepareNeeded = true;
}

void MorphingFirstOrder::setTargets (FirstOrderFilter* first, FirstOrderFilter* second, void* argument,
                                     Callback firstCallback, Callback secondCallback) noexcept
{
    // setPosition skips null targets and null callbacks. The single argument is passed to both
    // callbacks.
    targets[0] = first;
    targets[1] = second;
    callbackArgument = argument;
    callbacks[0] = firstCallback;
    callbacks[1] = secondCallback;
}

void MorphingFirstOrder::prepare() noexcept
{
    prepareNeeded = false;
    const auto& A = ends[0];
    const auto& B = ends[1];

    // A zero b0 leaves nothing to divide b1 by to get the zero, so the whole coefficient set is
    // mixed linearly instead.
    linear = A.b0 == 0.0f || B.b0 == 0.0f;
    if (linear)
        return;

    // Zero z and pole p as in (1 + z q) / (1 - a1 q), q the unit delay. An end
    // that is a plain gain (no zero, no pole) takes the other end's pole for
    // both, so that the pair separates from where the other end's pole sits.
    double zA = A.b1 / A.b0, pA = -A.a1, zB = B.b1 / B.b0, pB = -B.a1;
    // Example: A = {0.5, 0, 0} and B with a1 = 0.6 give zA = pA = pB = -0.6. The numerator and
    // denominator are then both 1 - 0.6 q, which cancel at A and split apart as x grows.
    const bool plainA = A.a1 == 0.0f && A.b1 == 0.0f, plainB = B.a1 == 0.0f && B.b1 == 0.0f;
    if (plainA && ! plainB)
        zA = pA = pB;
    else if (plainB && ! plainA)
        zB = pB = pA;

    // When both ends have b1 = -b0, the numerator vanishes at q = 1. setPosition then writes b1 =
    // -gain directly, because warp's clamp to maxRadius would move a rebuilt zero off DC.
    zeroAtDc = A.b1 == -A.b0 && B.b1 == -B.b0;
    zeroAngle = warp (zA, maxRadius);
    // Log of B's angle over A's angle; both angles are positive because of the clamp in warp.
    zeroLogRatio = std::log (warp (zB, maxRadius) / zeroAngle);
    poleAngle = warp (pA, maxRadius);
    poleLogRatio = std::log (warp (pB, maxRadius) / poleAngle);

    gainA = A.b0;
    gainB = B.b0;
    // Gains of opposite sign, or a gain of 0, have no real log ratio, so the gain is mixed
    // linearly.
    linearGain = ! sameSignNonZero (gainA, gainB);
    gainLogRatio = linearGain ? 0.0 : std::log (gainB / gainA);
}

void MorphingFirstOrder::setPosition (float x) noexcept
{
    if (prepareNeeded)
        prepare();

    // !(x > 0) sends 0, negatives and NaN to end A. Together with the x >= 1 branch, this clamps
    // the position and reproduces both ends exactly.
    if (! (x > 0.0f))
        design = ends[0];
    else if (x >= 1.0f)
        design = ends[1];
    else if (linear)
    {
        const auto& A = ends[0];
        const auto& B = ends[1];
        // Example: halfway between {1, 0, 0} and {0, 0, 0.5} this gives {0.5, 0, 0.25}.
        design = { A.b0 + x * (B.b0 - A.b0), A.b1 + x * (B.b1 - A.b1), A.a1 + x * (B.a1 - A.a1) };
    }
    else
    {
        // Zero and pole come back through unwarp, so they stay between the ends' clamped
        // positions. b1 is gain times zero because the numerator is gain (1 + zero q).
        const double gain = linearGain ? gainA + x * (gainB - gainA) : geometric (gainA, gainLogRatio, x);
        const double zero = unwarp (geometric (zeroAngle, zeroLogRatio, x));
        const double pole = unwarp (geometric (poleAngle, poleLogRatio, x));
        design = { flushed (gain), flushed (zeroAtDc ? -gain : gain * zero), flushed (-pole) };
    }

    // Order of output: target 0, callback 0, target 1, callback 1, all with the same design.
    for (int i = 0; i < 2; ++i)
    {
        if (targets[i] != nullptr)
            targets[i]->setCoefficients (design.b0, design.b1, design.a1);
        if (callbacks[i] != nullptr)
            callbacks[i] (callbackArgument, design);
    }
}

//==============================================================================
MorphingBiquad::MorphingBiquad() noexcept
{
    ends[0] = ends[1] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
}

void MorphingBiquad::setEnds (const BiquadFilter::Coefficients& a, const BiquadFilter::Coefficients& b) noexcept
{
    ends[0] = a;
    ends[1] = b;
    prepareNeeded = true;
}

void MorphingBiquad::setTargets (BiquadFilter* first, BiquadFilter* second, void* argument,
                                 Callback firstCallback, Callback secondCallback) noexcept
{
    targets[0] = first;
    targets[1] = second;
    callbackArgument = argument;
    callbacks[0] = firstCallback;
    callbacks[1] = secondCallback;
}

namespace
{
    // 1 + u q + v q^2 of one end: the numerator divided by b0, the denominator.
    struct Quadratics
    {
        double u[2], v[2]; // 0 numerator, 1 denominator
    };

    // Example: b = {2, -3, 1} gives the numerator 1 - 1.5 q + 0.5 q^2, so u = -1.5 and v = 0.5.
    // The denominator's u and v are -a1 and -a2.
    Quadratics quadraticsOf (const BiquadFilter::Coefficients& c) noexcept
    {
        return { { c.b1 / (double) c.b0, -(double) c.a1 }, { c.b2 / (double) c.b0, -(double) c.a2 } };
    }

    // Discriminant test: u^2 >= 4v means z^2 + u z + v has two real roots or a double one.
    bool realRoots (double u, double v) noexcept { return u * u >= 4.0 * v; }
}

void MorphingBiquad::prepare() noexcept
{
    prepareNeeded = false;
    const auto& A = ends[0];
    const auto& B = ends[1];

    // The section path and the polar path both divide by b0.
    if (A.b0 == 0.0f || B.b0 == 0.0f)
    {
        mode = linearCoefficients;
        return;
    }

    const Quadratics qa = quadraticsOf (A), qb = quadraticsOf (B);

    // Taken only when all four quadratics, the numerator and denominator of both ends, factor into
    // real first-order terms.
    if (realRoots (qa.u[0], qa.v[0]) && realRoots (qa.u[1], qa.v[1])
        && realRoots (qb.u[0], qb.v[0]) && realRoots (qb.u[1], qb.v[1]))
    {
        mode = twoSections;
        // Each quadratic splits as (1 + r1 q)(1 + r2 q) with r = (u ± sqrt (u^2 - 4v)) / 2; u =
        // -1.5, v = 0.5 gives (1 - 0.5 q)(1 - q). The + root of A is paired with the + root of B.
        // b0 sits on the first section, so the second keeps gain 1 at both ends.
        const auto firstOrders = [] (const Quadratics& q, double b0, FirstOrderCoefficients* out) {
            const double n = std::sqrt (q.u[0] * q.u[0] - 4.0 * q.v[0]);
            const double d = std::sqrt (q.u[1] * q.u[1] - 4.0 * q.v[1]);
            out[0] = { (float) b0, (float) (b0 * (q.u[0] + n) * 0.5), (float) (-(q.u[1] + d) * 0.5) };
            out[1] = { 1.0f, (float) ((q.u[0] - n) * 0.5), (float) (-(q.u[1] - d) * 0.5) };
        };
        FirstOrderCoefficients a[2], b[2];
        firstOrders (qa, A.b0, a);
        firstOrders (qb, B.b0, b);
        // The sections have no targets. setPosition reads their designs back, and each root stays
        // within MorphingFirstOrder's own maxRadius.
        sections[0].setEnds (a[0], b[0]);
        sections[1].setEnds (a[1], b[1]);
        return;
    }

    mode = polar;
    for (int k = 0; k < 2; ++k)
    {
        const auto angleOf = [] (double v) {
            // Signed square root: for complex roots v is the squared radius, so r is the roots'
            // radius. A negative v keeps its sign through r and again in setPosition.
            const double r = (v < 0.0 ? -1.0 : 1.0) * std::sqrt (std::abs (v));
            return warp (r, maxRadius);
        };
        // (1 + u + v) / 4 is the quadratic at q = 1, divided by four. setPosition recovers u = 4
        // term - 1 - v, so interpolating this term together with the radius fixes u. The floor
        // keeps the term positive for the logarithm.
        const auto termOf = [] (double u, double v) { return std::max ((v + u + 1.0) * 0.25, termFloor); };

        angle[k] = angleOf (qa.v[k]);
        angleLogRatio[k] = std::log (angleOf (qb.v[k]) / angle[k]);
        term[k] = termOf (qa.u[k], qa.v[k]);
        termLogRatio[k] = std::log (termOf (qb.u[k], qb.v[k]) / term[k]);
    }

    gainA = A.b0;
    gainB = B.b0;
    linearGain = ! sameSignNonZero (gainA, gainB);
    gainLogRatio = linearGain ? 0.0 : std::log (gainB / gainA);
}

void MorphingBiquad::setPosition (float x) noexcept
{
    if (prepareNeeded)
        prepare();

    const auto& A = ends[0];
    const auto& B = ends[1];

    if (! (x > 0.0f))
        design = A;
    else if (x >= 1.0f)
        design = B;
    else if (mode == linearCoefficients)
    {
        const auto mix = [x] (float a, float b) { return a + x * (b - a); };
        design = { mix (A.b0, B.b0), mix (A.b1, B.b1), mix (A.b2, B.b2), mix (A.a1, B.a1), mix (A.a2, B.a2) };
    }
    else if (mode == twoSections)
    {
        sections[0].setPosition (x);
        sections[1].setPosition (x);
        const auto p = sections[0].getDesign(), q = sections[1].getDesign();
        // The product is expanded. The numerators (p.b0 + p.b1 q)(q.b0 + q.b1 q) give three terms,
        // and the denominators (1 - p.a1 q)(1 - q.a1 q) give a1 = p.a1 + q.a1 and a2 = -p.a1 q.a1.
        design = { p.b0 * q.b0, p.b0 * q.b1 + p.b1 * q.b0, p.b1 * q.b1, p.a1 + q.a1, -p.a1 * q.a1 };
    }
    else
    {
        const double gain = linearGain ? gainA + x * (gainB - gainA) : geometric (gainA, gainLogRatio, x);

        double u[2], v[2];
        for (int k = 0; k < 2; ++k)
        {
            const double r = unwarp (geometric (angle[k], angleLogRatio[k], x));
            v[k] = (r < 0.0 ? -1.0 : 1.0) * r * r;
            // Undoes prepare: r back to v = ±r^2, then u from the interpolated term.
            u[k] = 4.0 * geometric (term[k], termLogRatio[k], x) - 1.0 - v[k];
        }

        // Keeps both poles within maxRadius: z^2 + u z + v has its roots
        // there exactly when |v| <= R^2 and |u| <= R + v / R.
        const double edge = maxRadius + v[1] / maxRadius;
        // Only the denominator is clamped; |v[1]| is already within R^2 because r comes from a
        // clamped warp. Example: R = 0.999 and v = 0.81 give edge ≈ 1.810.
        u[1] = std::clamp (u[1], -edge, edge);

        // The gain scales the numerator only. The denominator keeps its leading 1, with a1 and a2
        // stored as -u and -v.
        design = { flushed (gain), flushed (gain * u[0]), flushed (gain * v[0]), flushed (-u[1]), flushed (-v[1]) };
    }

    for (int i = 0; i < 2; ++i)
    {
        if (targets[i] != nullptr)
            targets[i]->setCoefficients (design);
        if (callbacks[i] != nullptr)
            callbacks[i] (callbackArgument, design);
    }
}
