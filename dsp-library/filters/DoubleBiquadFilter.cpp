/*
 * Runs a second-order and a first-order recursive filter in double precision over fixed 32-sample
 * blocks, carrying state from block to block, and designs their coefficients from analog
 * prototypes by the bilinear transform. The biquad's setAnalog first tries to split the prototype
 * into two real first-order sections with the engine's Nyquist correction, and falls back to the
 * plain bilinear design. The sample rate must be set before any design or magnitude call, since
 * each one uses it.
 */
#include "dsp-library/filters/DoubleBiquadFilter.h"

#include "dsp-library/filters/FilterVariants.h"
#include "engine/dsp/FirstOrderFilter.h"

#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;
}

void DoubleBiquadFilter::setUnity() noexcept
{
    setCoefficients (1, 0, 0, 0, 0);
}

void DoubleBiquadFilter::setCoefficients (double nb0, double nb1, double nb2, double na1, double na2) noexcept
{
    b0 = nb0; b1 = nb1; b2 = nb2; a1 = na1; a2 = na2;
}

template <typename In, typename Out>
void DoubleBiquadFilter::run (Out* out, const In* in) noexcept
{
    // State goes into locals for the loop and is stored back once. Because in[i] is read before
    // out[i] is written, in-place processing works. a1 and a2 are added because they are stored
    // negated.
    double xp1 = x1, xp2 = x2, yp1 = y1, yp2 = y2;
    for (int i = 0; i < blockSize; ++i)
    {
        const double x = in[i];
        const double y = b0 * x + b1 * xp1 + b2 * xp2 + a1 * yp1 + a2 * yp2;
        out[i] = (Out) y;
        xp2 = xp1;
        xp1 = x;
        yp2 = yp1;
        yp1 = y;
    }
    x1 = xp1; x2 = xp2; y1 = yp1; y2 = yp2;
}

void DoubleBiquadFilter::processInPlace (double* buffer) noexcept { run (buffer, (const double*) buffer); }
void DoubleBiquadFilter::process (double* out, const float* in) noexcept { run (out, in); }
void DoubleBiquadFilter::process (float* out, const double* in) noexcept { run (out, in); }

void DoubleBiquadFilter::setAnalogBilinear (double a, double b, double c, double d, double e, double f) noexcept
{
    // The mapping is s = k (1 - z^-1) / (1 + z^-1) with k = 2 fs. long double keeps k squared
    // (9.216e9 at 48 kHz) from swamping the lower terms. Every coefficient is divided by the
    // denominator's z^0 term.
    const long double k = 2.0L * sampleRate;
    const long double kk = k * k;
    const long double a0 = d * kk + e * k + f;
    setCoefficients ((double) ((a * kk + b * k + c) / a0),
                     (double) (2.0L * (c - a * kk) / a0),
                     (double) ((a * kk - b * k + c) / a0),
                     (double) (-2.0L * (f - d * kk) / a0),
                     (double) (-(d * kk - e * k + f) / a0));
}

void DoubleBiquadFilter::setFirstOrderPair (double na1, double nb1, double nc1, double nd1,
                                            double na2, double nb2, double nc2, double nd2) noexcept
{
    const auto p = FirstOrderFilter::designAnalog ({ na1, nb1, nc1, nd1 }, sampleRate);
    const auto q = FirstOrderFilter::designAnalog ({ na2, nb2, nc2, nd2 }, sampleRate);
    // Multiplies the two numerators and the two denominators (1 - p.a1 z^-1)(1 - q.a1 z^-1). Their
    // z^-2 term p.a1 q.a1 is negated to keep the stored-negated convention.
    setCoefficients ((double) (p.b0 * q.b0), (double) (p.b1 * q.b0 + p.b0 * q.b1), (double) (p.b1 * q.b1),
                     (double) (p.a1 + q.a1), (double) (-(p.a1 * q.a1)));
}

void DoubleBiquadFilter::setAnalog (double a, double b, double c, double d, double e, double f) noexcept
{
    solavin2::filter_design::Pair pair;
    if (! solavin2::filter_design::splitIntoFirstOrderPair (a, b, c, d, e, f, pair))
    {
        setAnalogBilinear (a, b, c, d, e, f);
        return;
    }

    // The split fails for complex poles, poles not strictly in the left half-plane, a first-order
    // denominator, or numerator roots that are complex or of the wrong sign. A prototype with a
    // negative first factor is designed with the sign flipped. Its numerator is negated
    // afterwards, which must come after setFirstOrderPair because it reads the coefficients that
    // call stored.
    const bool invert = pair.a1 < 0 || pair.b1 < 0;
    const long double sign = invert ? -1 : 1;
    setFirstOrderPair ((double) (sign * pair.a1), (double) (sign * pair.b1), (double) pair.c1, (double) pair.d1,
                       (double) pair.a2, (double) pair.b2, (double) pair.c2, (double) pair.d2);
    if (invert)
        setCoefficients (-b0, -b1, -b2, a1, a2);
}

double DoubleBiquadFilter::magnitude (double frequency) const noexcept
{
    // The angle is in radians per sample: at fs = 48000, 12000 Hz gives pi / 2.
    return solavin2::filter_design::biquadMagnitude (b0, b1, b2, a1, a2, 2.0 * pi * frequency / sampleRate);
}

//==============================================================================
void DoubleFirstOrderFilter::setCoefficients (double nb0, double nb1, double na1) noexcept
{
    b0 = nb0; b1 = nb1; a1 = na1;
}

template <typename In, typename Out>
void DoubleFirstOrderFilter::run (Out* out, const In* in) noexcept
{
    double xp = x1, yp = y1;
    for (int i = 0; i < blockSize; ++i)
    {
        const double x = in[i];
        const double y = b0 * x + b1 * xp + a1 * yp;
        out[i] = (Out) y;
        xp = x;
        yp = y;
    }
    x1 = xp;
    y1 = yp;
}

void DoubleFirstOrderFilter::processInPlace (double* buffer) noexcept { run (buffer, (const double*) buffer); }
void DoubleFirstOrderFilter::process (double* out, const float* in) noexcept { run (out, in); }
void DoubleFirstOrderFilter::process (float* out, const double* in) noexcept { run (out, in); }

void DoubleFirstOrderFilter::setAnalogBilinear (double a, double b, double c, double d) noexcept
{
    // With c = 0, plainFirstOrder returns {1, 0, 0}, a unity filter.
    const auto z = solavin2::filter_design::plainFirstOrder (a, b, c, d, sampleRate);
    setCoefficients ((double) z.b0, (double) z.b1, (double) z.a1);
}

void DoubleFirstOrderFilter::setAnalog (double a, double b, double c, double d) noexcept
{
    const auto z = FirstOrderFilter::designAnalog ({ a, b, c, d }, sampleRate);
    setCoefficients ((double) z.b0, (double) z.b1, (double) z.a1);
}

double DoubleFirstOrderFilter::magnitude (double frequency) const noexcept
{
    return solavin2::filter_design::firstOrderMagnitude (b0, b1, a1, 2.0 * pi * frequency / sampleRate);
}
