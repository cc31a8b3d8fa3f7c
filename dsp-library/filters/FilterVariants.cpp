#include "dsp-library/filters/FilterVariants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // 2 pi as the engine's designs write it.
    constexpr long double twoPi = 6.2831855L;
    constexpr long double pi = 3.14159265358979323846264338327950288L;
    // pi squared as the matched peak has always written it.
    constexpr long double piSquared = 9.8696044L;

    void store (BiquadFilter& filter, long double b0, long double b1, long double b2,
                long double a1, long double a2) noexcept
    {
        filter.setCoefficients ({ (float) b0, (float) b1, (float) b2, (float) a1, (float) a2 });
    }
}

namespace solavin2::filter_design
{
    FirstOrder plainFirstOrder (long double a, long double b, long double c, long double d,
                                long double sampleRate) noexcept
    {
        if (c == 0)
            return { 1, 0, 0 };

        const long double k = 2.0L * sampleRate;
        const long double den = c * k + d;
        return { (a * k + b) / den, (b - a * k) / den, (c * k - d) / den };
    }

    double firstOrderMagnitude (double b0, double b1, double a1, double w) noexcept
    {
        const double cw = std::cos (w);
        return std::sqrt ((b0 * b0 + b1 * b1 + 2.0 * b0 * b1 * cw) / (a1 * a1 + 1.0 - 2.0 * a1 * cw));
    }

    double biquadMagnitude (double b0, double b1, double b2, double a1, double a2, double w) noexcept
    {
        // |b0 + b1 z^-1 + b2 z^-2| / |1 - a1 z^-1 - a2 z^-2| at z = e^jw.
        const double c1 = std::cos (w), s1 = std::sin (w);
        const double c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
        const double nr = b0 + b1 * c1 + b2 * c2, ni = -(b1 * s1 + b2 * s2);
        const double dr = 1.0 - a1 * c1 - a2 * c2, di = a1 * s1 + a2 * s2;
        return std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di));
    }

    namespace
    {
        // Roots of a s^2 + b s + c as factors (s + r1)(s + r2), r1 <= r2, when real.
        bool realFactors (long double a, long double b, long double c, long double& r1, long double& r2) noexcept
        {
            const long double disc = b * b - 4 * a * c;
            if (disc < 0)
                return false;
            const long double root = std::sqrt (disc);
            // The stable form of the quadratic formula: no cancellation.
            const long double q = -0.5L * (b + (b >= 0 ? root : -root));
            if (q == 0)
            {
                r1 = r2 = 0; // b = c = 0: a double root at the origin
                return true;
            }
            const long double s1 = q / a, s2 = c / q; // the roots
            r1 = std::min (-s1, -s2);
            r2 = std::max (-s1, -s2);
            return true;
        }
    }

    bool splitIntoFirstOrderPair (long double a, long double b, long double c,
                                  long double d, long double e, long double f, Pair& pair) noexcept
    {
        long double p1, p2;
        if (d == 0 || ! realFactors (d, e, f, p1, p2) || ! (p1 > 0))
            return false; // complex poles, poles not strictly in the left half-plane, or first order

        if (a != 0)
        {
            long double z1, z2;
            if (! realFactors (a, b, c, z1, z2) || z1 < 0)
                return false;
            const long double g = a / d;
            pair = { g, g * z1, 1, p1, 1, z2, 1, p2 };
            return true;
        }

        if (b != 0)
        {
            const long double z = c / b;
            if (z < 0)
                return false;
            const long double g = b / d;
            pair = { g, g * z, 1, p1, 0, 1, 1, p2 };
            return true;
        }

        pair = { 0, c / d, 1, p1, 0, 1, 1, p2 };
        return true;
    }
}

//==============================================================================
void setAnalogBilinear (FirstOrderFilter& filter, float a, float b, float c, float d) noexcept
{
    const auto z = solavin2::filter_design::plainFirstOrder (a, b, c, d, filter.getSampleRate());
    filter.setCoefficients ((float) z.b0, (float) z.b1, (float) z.a1);
}

void setSimpleLowPassOmega (FirstOrderFilter& filter, float omega) noexcept
{
    const long double k = 2.0L * filter.getSampleRate();
    const long double w = omega;
    const long double g = w / (k + w);
    filter.setCoefficients ((float) g, (float) g, (float) ((k - w) / (k + w)));
}

void setSimpleLowPass (FirstOrderFilter& filter, float frequency) noexcept
{
    setSimpleLowPassOmega (filter, (float) (twoPi * frequency));
}

void setLowShelf (FirstOrderFilter& filter, float frequency, float gain) noexcept
{
    const long double w = twoPi * frequency;
    const long double g = gain >= 1.0f ? 1.0L : (long double) gain;
    filter.setAnalog ((float) g, (float) (w * gain), (float) g, (float) w);
}

void setFirstOrderIdentity (FirstOrderFilter& filter) noexcept
{
    filter.setUnity();
}

void process (FirstOrderFilter& filter, float* out, const float* in) noexcept
{
    if (out != in)
        std::memcpy (out, in, sizeof (float) * FirstOrderFilter::blockSize);
    filter.processInPlace (out);
}

float magnitude (const FirstOrderFilter& filter, float frequency) noexcept
{
    const double w = 2.0 * (double) pi * frequency / filter.getSampleRate();
    return (float) solavin2::filter_design::firstOrderMagnitude (filter.getB0(), filter.getB1(), filter.getA1(), w);
}

float magnitude (const BiquadFilter& filter, float frequency) noexcept
{
    const auto c = filter.getCoefficients();
    const double w = 2.0 * (double) pi * frequency / filter.getSampleRate();
    return (float) solavin2::filter_design::biquadMagnitude (c.b0, c.b1, c.b2, c.a1, c.a2, w);
}

void setBandPassCorners (BiquadFilter& filter, float lowCorner, float highCorner) noexcept
{
    const long double fs = filter.getSampleRate();
    const long double w1 = 6.283L * lowCorner;
    // Kept below 0.49 fs, where the tangent is still finite and positive.
    const long double high = std::min ((long double) highCorner, 0.49L * fs);
    const long double w2 = std::tan (pi * high / fs) * (fs / pi) * 6.283L;
    filter.setAnalogBilinear (0, (float) w2, 0, 1, (float) (w1 + w2), (float) (w1 * w2));
}

void setBandPass (BiquadFilter& filter, float frequency, float damping) noexcept
{
    const long double w = twoPi * frequency;
    filter.setAnalogBilinear (0, (float) (damping * w), 0, 1, (float) (damping * w), (float) (w * w));
}

void setPeakBoostForm (BiquadFilter& filter, float gainDb, float frequency, float q) noexcept
{
    const long double gain = std::pow (10.0L, gainDb / 20.0L);
    const long double w = twoPi * frequency;
    const long double bandwidth = w / q;
    filter.setAnalogBilinear (1, (float) (gain * bandwidth), (float) (w * w), 1, (float) bandwidth, (float) (w * w));
}

// The matched peak is a peaking section with a prescribed Nyquist gain,
// designed directly in z:
//  - the prototype is setPeakBoostForm's (s^2 + A b s + w^2) / (s^2 + b s + w^2),
//    b = w/Q, read with the analog frequency equal to the digital one in
//    rad/sample (w0 = 2 pi f / fs, Nyquist at pi);
//  - its gain is 1 at DC and A at w0, and at Nyquist
//    G1^2 = ((w0^2 - pi^2)^2 + A^2 b^2 pi^2) / ((w0^2 - pi^2)^2 + b^2 pi^2);
//  - at a level L between 1 and A its edges W satisfy
//    (w0^2 - W^2)^2 (L^2 - 1) = b^2 W^2 (A^2 - L^2), so they lie
//    dw = b sqrt ((A^2 - L^2) / (L^2 - 1)) apart. L^2 = A (half the peak in
//    dB) gives dw = sqrt (A) b. When the prototype is so wide that its
//    Nyquist gain passes that level, L^2 = A G1 (half-way between G1 and A
//    in dB) is used instead, so the Nyquist frequency always lies outside the
//    band that L measures, as the design needs;
//  - the digital section with DC gain 1, peak A at w0, bandwidth dw at level L
//    and gain G1 at Nyquist follows in closed form by mapping those four
//    conditions through tan (w / 2) (the prescribed-Nyquist-gain peaking
//    design of the literature on parametric equalisers), below.
void setMatchedPeak (BiquadFilter& filter, float gainDb, float frequency, float q) noexcept
{
    const long double gain = std::pow (10.0L, gainDb / 20.0L);
    if (std::fabs (gain - 1.0L) < 0.1L || ! (q > 0.0f))
    {
        filter.setUnity();
        return;
    }

    const long double fs = filter.getSampleRate();
    const long double w0 = twoPi * std::min ((long double) frequency, 0.49L * fs) / fs;
    const long double b = w0 / q;
    const long double g2 = gain * gain; // G^2

    const long double x = (w0 * w0 - piSquared) * (w0 * w0 - piSquared);
    const long double g1Squared = (x + g2 * b * b * piSquared) / (x + b * b * piSquared);
    const long double g1 = std::sqrt (g1Squared);

    // The band is measured at L^2 = A unless Nyquist already lies above (or,
    // for a cut, below) that level.
    const bool boost = gain > 1;
    const bool nyquistInside = boost ? g1Squared >= gain * 0.999L : g1Squared <= gain * 1.001L;
    const long double gb2 = nyquistInside ? gain * g1 : gain; // L^2
    const long double dw = b * std::sqrt ((g2 - gb2) / (gb2 - 1));

    const long double f = std::fabs (g2 - gb2);
    const long double g00 = std::fabs (g2 - 1);
    const long double f00 = std::fabs (gb2 - 1);
    const long double g01 = std::fabs (g2 - g1);
    const long double g11 = std::fabs (g2 - g1Squared);
    const long double f01 = std::fabs (gb2 - g1);
    const long double f11 = std::fabs (gb2 - g1Squared);

    const long double t0 = std::tan (w0 / 2);
    const long double w2 = std::sqrt (g11 / g00) * t0 * t0;
    const long double dW = (1 + std::sqrt (f00 / f11) * w2) * std::tan (std::min (dw, 0.999L * pi) / 2);
    const long double c = f11 * dW * dW - 2 * w2 * (f01 - std::sqrt (f00 * f11));
    const long double d = 2 * w2 * (g01 - std::sqrt (g00 * g11));
    const long double aa = std::sqrt (std::max (0.0L, (c + d) / f));
    const long double bb = std::sqrt (std::max (0.0L, (g2 * c + gb2 * d) / f));

    const long double norm = 1 + w2 + aa;
    store (filter,
           (g1 + w2 + bb) / norm,
           -2 * (g1 - w2) / norm,
           (g1 - bb + w2) / norm,
           2 * (1 - w2) / norm,           // stored negated
           -(1 + w2 - aa) / norm);
}

void setFromFirstOrder (BiquadFilter& filter, float a, float b, float c, float d) noexcept
{
    const auto z = solavin2::filter_design::plainFirstOrder (a, b, c, d, filter.getSampleRate());
    store (filter, z.b0, z.b1, 0, z.a1, 0);
}

void setFirstOrderPairPlain (BiquadFilter& filter, float a1, float b1, float c1, float d1,
                             float a2, float b2, float c2, float d2) noexcept
{
    const long double fs = filter.getSampleRate();
    const auto p = solavin2::filter_design::plainFirstOrder (a1, b1, c1, d1, fs);
    const auto q = solavin2::filter_design::plainFirstOrder (a2, b2, c2, d2, fs);
    store (filter, p.b0 * q.b0, p.b1 * q.b0 + p.b0 * q.b1, p.b1 * q.b1, p.a1 + q.a1, -(p.a1 * q.a1));
}

void setAnalog (BiquadFilter& filter, float a, float b, float c, float d, float e, float f) noexcept
{
    solavin2::filter_design::Pair pair;
    if (! solavin2::filter_design::splitIntoFirstOrderPair (a, b, c, d, e, f, pair))
    {
        filter.setAnalogBilinear (a, b, c, d, e, f);
        return;
    }

    // The Nyquist correction scales by the section's larger end, which must be
    // positive: an inverting prototype is designed upright and negated.
    const bool invert = pair.a1 < 0 || pair.b1 < 0;
    const long double sign = invert ? -1 : 1;
    filter.setFirstOrderPair ((float) (sign * pair.a1), (float) (sign * pair.b1), (float) pair.c1, (float) pair.d1,
                              (float) pair.a2, (float) pair.b2, (float) pair.c2, (float) pair.d2);
    if (invert)
    {
        auto k = filter.getCoefficients();
        k.b0 = -k.b0;
        k.b1 = -k.b1;
        k.b2 = -k.b2;
        filter.setCoefficients (k);
    }
}
