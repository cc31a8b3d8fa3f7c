/*
 * Designs second-order sections from analog prototypes H(s) and runs them over 32-sample blocks.
 * Each setter builds the prototype's s-polynomial coefficients and hands them to design, which
 * applies the bilinear transform in long double, normalises by a0 and passes the result to store,
 * which rounds to float. setSampleRate must come before any design, because design reads
 * sampleRate for k. process hands the coefficients and state to the vector biquad kernel, except
 * for a unity section, which is copied and has its state advanced by passThrough.
 */
#include "engine/dsp/BiquadFilter.h"

#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/VectorKernels.h"

#include <cmath>
#include <cstring>

namespace
{
    // 2 pi as the designs have always written it; a digit more or less would
    // move every corner.
    constexpr long double twoPi = 6.2831855L;
}

void BiquadFilter::reset() noexcept
{
    s[0] = s[1] = s[2] = s[3] = 0;
}

void BiquadFilter::setUnity() noexcept
{
    c[0] = 1;
    c[1] = c[2] = c[3] = c[4] = 0;
}

void BiquadFilter::copyCoefficientsFrom (const BiquadFilter& other) noexcept
{
    for (int i = 0; i < 5; ++i)
        c[i] = other.c[i];
    sampleRate = other.sampleRate;
}

void BiquadFilter::passThrough (const float* block) noexcept
{
    // For unity every output equals its input, so x1 = y1 = the last sample and x2 = y2 = the one
    // before. For a block ending 0.3, 0.5 this gives x1 = y1 = 0.5 and x2 = y2 = 0.3, so a later
    // real design continues from the true signal history.
    s[0] = s[2] = block[blockSize - 1];
    s[1] = s[3] = block[blockSize - 2];
}

void BiquadFilter::store (long double b0, long double b1, long double b2, long double a1, long double a2) noexcept
{
    c[0] = static_cast<float> (b0);
    c[1] = static_cast<float> (b1);
    c[2] = static_cast<float> (b2);
    c[3] = static_cast<float> (a1);
    c[4] = static_cast<float> (a2);
}

void BiquadFilter::process (float* output, const float* input) noexcept
{
    // A unity section gives its input back; only its state moves on.
    if (isUnity())
    {
        // memcpy is skipped in place, where source and destination would be the same memory.
        if (output != input)
            std::memcpy (output, input, sizeof (float) * blockSize);
        passThrough (output);
        return;
    }

    // Each input is read before its output is written, so output may equal input.
    vectorKernels().biquad (c, s, input, output);
}

void BiquadFilter::processInPlace (float* buffer) noexcept
{
    process (buffer, buffer);
}

void BiquadFilter::design (long double a, long double b, long double c,
                           long double d, long double e, long double f) noexcept
{
    // Substituting s = k (1 - z^-1) / (1 + z^-1) and clearing (1 + z^-1)^2 gives these sums. At z
    // = 1 the stored gain reduces to c / f, and at z = -1 (Nyquist) to a / d, so DC and Nyquist
    // gains match the prototype's s = 0 and s = infinity exactly.
    const long double k = 2.0L * sampleRate;
    const long double kk = k * k;
    const long double a0 = d * kk + e * k + f;

    store ((a * kk + b * k + c) / a0, 2.0L * (c - a * kk) / a0, (a * kk - b * k + c) / a0,
           -2.0L * (f - d * kk) / a0, -(d * kk - e * k + f) / a0);
}

void BiquadFilter::setAnalogBilinear (float a, float b, float c, float d, float e, float f) noexcept
{
    design (a, b, c, d, e, f);
}

void BiquadFilter::setLowPass (float frequency, float damping) noexcept
{
    const long double w = twoPi * frequency;
    // The prototype is w^2 / (s^2 + damping w s + w^2), with w in radians per second.
    design (0, 0, w * w, 1, damping * w, w * w);
}

void BiquadFilter::setHighPass (float frequency, float damping) noexcept
{
    const long double w = twoPi * frequency;
    design (1, 0, 0, 1, damping * w, w * w);
}

void BiquadFilter::setPeak (float gainDb, float frequency, float q) noexcept
{
    if (std::fabs (gainDb) < 0.01f)
    {
        setUnity();
        return;
    }

    const long double w = twoPi * frequency;
    // At s = j w the numerator's s term is j gain bandwidth w and the denominator's is j bandwidth
    // w, while the s^2 and w^2 terms cancel. The section's gain there is therefore gain: for +6
    // dB, gain is about 1.995.
    const long double bandwidth = w / q;

    // A cut is the boost's inverse, so that boosts and cuts of the same size
    // are mirror images in dB.
    if (gainDb > 0)
    {
        const long double gain = std::pow (10.0L, gainDb / 20.0L);
        design (1, gain * bandwidth, w * w, 1, bandwidth, w * w);
    }
    else
    {
        const long double gain = std::pow (10.0L, -gainDb / 20.0L);
        design (1, bandwidth, w * w, 1, gain * bandwidth, w * w);
    }
}

void BiquadFilter::setLowShelf (float gainDb, float frequency, float q1, float q2) noexcept
{
    const long double gain = std::pow (10.0L, gainDb / 20.0L);
    const long double rootGain = std::pow (10.0L, gainDb / 40.0L);
    const long double w = twoPi * frequency;

    // The low shelf's DC gain is c / f = gain and its high-frequency gain is a / d = 1, for both
    // boost and cut. gainDb = 0 gives gain exactly 1, which takes the unity branch.
    if (gain > 1)
        design (1, rootGain * (w / q1), gain * w * w, 1, w / q2, w * w);
    else if (gain < 1)
        design (gain, gain * (w / q2), gain * w * w, gain, rootGain * (w / q1), w * w);
    else
        setUnity();
}

void BiquadFilter::setHighShelf (float gainDb, float frequency, float q1, float q2) noexcept
{
    const long double gain = std::pow (10.0L, gainDb / 20.0L);
    const long double rootGain = std::pow (10.0L, gainDb / 40.0L);
    const long double w = twoPi * frequency;

    // In both branches, DC gives c / f = 1 and high frequencies give a / d = gain.
    if (gain > 1)
        design (gain, rootGain * (w / q1), w * w, 1, w / q2, w * w);
    else if (gain < 1)
        design (gain, gain * (w / q2), gain * w * w, 1, rootGain * (w / q1), gain * w * w);
    else
        setUnity();
}

void BiquadFilter::setTwoFrequencyShelf (float f1, float g1, float f2, float g2, bool nyquistMatched) noexcept
{
    // The tolerance is 0.01 in linear gain, not in dB.
    if (std::fabs (g1 - 1.0f) < 0.01f && std::fabs (g2 - 1.0f) < 0.01f)
    {
        setUnity();
        return;
    }

    const long double w1 = twoPi * f1;
    const long double w2 = twoPi * f2;
    const long double gain1 = g1, gain2 = g2;

    // Each corner is one pole and one zero; a cut keeps the zero at the corner
    // and moves the pole instead, so the shelf edges stay where they are asked.
    long double p1, z1, p2, z2;
    if (gain1 >= 1) { p1 = w1; z1 = w1 * gain1; }
    else            { p1 = w1 / gain1; z1 = w1; }
    if (gain2 >= 1) { p2 = w2; z2 = w2 / gain2; }
    else            { p2 = w2 * gain2; z2 = w2; }

    // scale makes H(0) = scale z1 z2 / (p1 p2) = g1, and it also works out to g2, the
    // high-frequency gain, in every branch. For example, with g1 = 2 and g2 = 0.5: p1 = w1, z1 = 2
    // w1, p2 = 0.5 w2 and z2 = w2, so scale = 0.5.
    const long double scale = p1 * p2 * gain1 / (z1 * z2);
    if (nyquistMatched)
    {
        // The first factor is (scale s + scale z1) / (s + p1) and the second is (s + z2) / (s +
        // p2).
        setFirstOrderPair ((float) scale, (float) (scale * z1), 1.0f, (float) p1, 1.0f, (float) z2, 1.0f, (float) p2);
        return;
    }
    // The two factors are multiplied out as polynomials in s.
    design (scale, scale * (z1 + z2), scale * z1 * z2, 1, p1 + p2, p1 * p2);
}

void BiquadFilter::setFirstOrderPair (float a1_, float b1_, float c1_, float d1_,
                                      float a2_, float b2_, float c2_, float d2_) noexcept
{
    const auto first = FirstOrderFilter::designAnalog ({ a1_, b1_, c1_, d1_ }, sampleRate);
    const auto second = FirstOrderFilter::designAnalog ({ a2_, b2_, c2_, d2_ }, sampleRate);

    // The numerators and denominators multiply as polynomials in z^-1. With each first-order
    // feedback coefficient in the same negated form, the second-order a1 is their sum and a2 is
    // their negated product.
    store (first.b0 * second.b0, first.b1 * second.b0 + first.b0 * second.b1, first.b1 * second.b1,
           first.a1 + second.a1, -(first.a1 * second.a1));
}
