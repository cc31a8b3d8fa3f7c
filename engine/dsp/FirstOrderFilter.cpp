/*
 * Designs first-order sections and runs them. Each setter builds an analog prototype. designAnalog
 * rewrites it with matchNyquist and maps it by the bilinear transform with k = 2 x rate, and store
 * narrows the result into c. processInPlace runs c and the state s through the vector kernel.
 * sampleRate must be set before a design, and the setters never touch the state.
 */
#include "engine/dsp/FirstOrderFilter.h"

#include "engine/dsp/VectorKernels.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr long double twoPi = 6.2831855L;
    constexpr long double pi = 3.14159265358979323846264338327950288L;
}

void FirstOrderFilter::setUnity() noexcept
{
    c[0] = 1;
    c[1] = c[2] = 0;
}

void FirstOrderFilter::copyCoefficientsFrom (const FirstOrderFilter& other) noexcept
{
    // The rate is copied with the coefficients so later designs here use it; the state stays this
    // filter's own.
    sampleRate = other.sampleRate;
    c[0] = other.c[0];
    c[1] = other.c[1];
    c[2] = other.c[2];
}

void FirstOrderFilter::store (const Design& d) noexcept
{
    c[0] = static_cast<float> (d.b0);
    c[1] = static_cast<float> (d.b1);
    c[2] = static_cast<float> (d.a1);
}

void FirstOrderFilter::processInPlace (float* buffer) noexcept
{
    // A unity section gives its input back; only its state moves on.
    if (isUnity())
        passThrough (buffer);
    else
        vectorKernels().firstOrder (c, s, buffer);
}

FirstOrderFilter::Prototype FirstOrderFilter::matchNyquist (Prototype p, long double rate) noexcept
{
    // gainHigh is the prototype's gain as s grows without bound (a/c), gainDc its gain at DC
    // (b/d); an and bn scale the numerator so the larger end is 1.
    const long double gainHigh = p.a / p.c;
    const long double gainDc = p.b / p.d;
    const long double peak = gainDc > gainHigh ? gainDc : gainHigh;

    const long double an = p.a / peak;
    const long double bn = p.b / peak;
    const long double nyquist = pi * rate;

    // The prototype's gain at the Nyquist frequency, relative to its larger end.
    const long double u = std::sqrt (((nyquist * an) * (nyquist * an) + bn * bn)
                                     / ((nyquist * p.c) * (nyquist * p.c) + p.d * p.d));

    // An almost-zero an (a low-pass has a = 0) is floored at 1e-8, putting the zero far above any
    // pole.
    const long double zero = bn / (std::fabs (an) < 1.0e-8L ? 1.0e-8L : an);
    const long double pole = p.d / p.c;

    // High-shelf example, gain 1: zero = w / 1 = w, pole = w, so this branch is skipped.
    if (zero < 0.000001L)
    {
        // A zero at DC: a high-pass. Pull the pole down a little as it nears
        // Nyquist, where the warped transform would otherwise widen it.
        const long double o = std::max (1.0L - 0.075L * pole / nyquist, 0.75L);
        return { o * u * peak, 0, 1, o * u * pole };
    }

    // A pole above the zero, e.g. a high shelf with gain 2: zero = w / 2 < pole w.
    if (pole > zero)
        return { u * peak, u * zero * peak, 1, u * zero * p.d / bn };

    // Low-pass trace {0, w, 1, w}: peak 1, zero huge, so this branch returns {u, w'w, 1, w'w} with
    // w' = max(1 - 0.13 w / (pi rate), 0.35): DC gain stays 1, the gain at large s is u.
    const long double w = std::max (1.0L - 0.13L * pole / nyquist, 0.35L);
    return { u * peak, w * (bn / p.d) * pole * peak, 1, w * pole };
}

FirstOrderFilter::Design FirstOrderFilter::designAnalog (Prototype p, long double rate) noexcept
{
    const Prototype q = matchNyquist (p, rate);
    if (q.c == 0)
        return { 1, 0, 0 };

    const long double k = 2.0L * rate;
    const long double den = q.c * k + q.d;
    // Bilinear map with a1 stored negated; DC gain (b0 + b1) / (1 - a1) = 2b / 2d = b/d is kept.
    return { (q.a * k + q.b) / den, (q.b - q.a * k) / den, (q.c * k - q.d) / den };
}

void FirstOrderFilter::setAnalog (float a, float b, float c, float d) noexcept
{
    store (designAnalog ({ a, b, c, d }, sampleRate));
}

void FirstOrderFilter::setLowPass (float frequency) noexcept
{
    const long double w = 6.283L * frequency;
    store (designAnalog ({ 0, w, 1, w }, sampleRate));
}

void FirstOrderFilter::setHighShelf (float frequency, float gain) noexcept
{
    long double w = twoPi * frequency;
    // A gain below 1, or NaN, scales w, so that for a gain of 0.5 at 1000 Hz the pole sits at 500
    // Hz and the zero at 1000 Hz.
    if (! (gain >= 1.0f))
        w *= gain;
    store (designAnalog ({ gain, w, 1, w }, sampleRate));
}

void FirstOrderFilter::setSimpleHighPass (float frequency) noexcept
{
    const long double w = twoPi * frequency;
    const long double k = 2.0L * sampleRate;
    // b1 = -g puts the zero at DC; the pole comes straight from the bilinear map, without
    // matchNyquist.
    const long double g = k / (k + w);
    store ({ g, -g, (k - w) / (k + w) });
}
