#include "BiquadFilter.h"

#include "FirstOrderFilter.h"

#include <cmath>

namespace
{
    // 2 pi as the designs have always written it; a digit more or less would
    // move every corner.
    constexpr long double twoPi = 6.2831855L;
}

void BiquadFilter::reset() noexcept
{
    x1 = x2 = y1 = y2 = 0;
}

void BiquadFilter::setUnity() noexcept
{
    b0 = 1;
    b1 = b2 = a1 = a2 = 0;
}

void BiquadFilter::copyCoefficientsFrom (const BiquadFilter& other) noexcept
{
    b0 = other.b0;
    b1 = other.b1;
    b2 = other.b2;
    a1 = other.a1;
    a2 = other.a2;
    sampleRate = other.sampleRate;
}

void BiquadFilter::process (float* output, const float* input) noexcept
{
    // Locals let the compiler keep state and coefficients in registers; each
    // input is read before its output is written, so output may equal input.
    const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    float xp1 = x1, xp2 = x2, yp1 = y1, yp2 = y2;

    for (int i = 0; i < blockSize; i += 2)
    {
        const float xa = input[i];
        const float ya = c0 * xa + c1 * xp1 + c2 * xp2 + d1 * yp1 + d2 * yp2;
        output[i] = ya;

        const float xb = input[i + 1];
        const float yb = c0 * xb + c1 * xa + c2 * xp1 + d1 * ya + d2 * yp1;
        output[i + 1] = yb;

        xp2 = xa;
        xp1 = xb;
        yp2 = ya;
        yp1 = yb;
    }

    x1 = xp1;
    x2 = xp2;
    y1 = yp1;
    y2 = yp2;
}

void BiquadFilter::processInPlace (float* buffer) noexcept
{
    process (buffer, buffer);
}

void BiquadFilter::design (long double a, long double b, long double c,
                           long double d, long double e, long double f) noexcept
{
    const long double k = 2.0L * sampleRate;
    const long double kk = k * k;
    const long double a0 = d * kk + e * k + f;

    b0 = static_cast<float> ((a * kk + b * k + c) / a0);
    b1 = static_cast<float> (2.0L * (c - a * kk) / a0);
    b2 = static_cast<float> ((a * kk - b * k + c) / a0);
    a1 = static_cast<float> (-2.0L * (f - d * kk) / a0);
    a2 = static_cast<float> (-(d * kk - e * k + f) / a0);
}

void BiquadFilter::setAnalogBilinear (float a, float b, float c, float d, float e, float f) noexcept
{
    design (a, b, c, d, e, f);
}

void BiquadFilter::setLowPass (float frequency, float damping) noexcept
{
    const long double w = twoPi * frequency;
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

    if (gain > 1)
        design (gain, rootGain * (w / q1), w * w, 1, w / q2, w * w);
    else if (gain < 1)
        design (gain, gain * (w / q2), gain * w * w, 1, rootGain * (w / q1), gain * w * w);
    else
        setUnity();
}

void BiquadFilter::setTwoFrequencyShelf (float f1, float g1, float f2, float g2, bool nyquistMatched) noexcept
{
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

    const long double scale = p1 * p2 * gain1 / (z1 * z2);
    if (nyquistMatched)
    {
        setFirstOrderPair ((float) scale, (float) (scale * z1), 1.0f, (float) p1, 1.0f, (float) z2, 1.0f, (float) p2);
        return;
    }
    design (scale, scale * (z1 + z2), scale * z1 * z2, 1, p1 + p2, p1 * p2);
}

void BiquadFilter::setFirstOrderPair (float a1_, float b1_, float c1_, float d1_,
                                      float a2_, float b2_, float c2_, float d2_) noexcept
{
    const auto first = FirstOrderFilter::designAnalog ({ a1_, b1_, c1_, d1_ }, sampleRate);
    const auto second = FirstOrderFilter::designAnalog ({ a2_, b2_, c2_, d2_ }, sampleRate);

    b0 = static_cast<float> (first.b0 * second.b0);
    b1 = static_cast<float> (first.b1 * second.b0 + first.b0 * second.b1);
    b2 = static_cast<float> (first.b1 * second.b1);
    a1 = static_cast<float> (first.a1 + second.a1);
    a2 = static_cast<float> (-(first.a1 * second.a1));
}
