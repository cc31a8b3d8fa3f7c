#include "engine/SpacesReverbBandDecay.h"

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/Polynomial.h"

#include <cmath>
#include <initializer_list>

namespace
{
    // Largest magnitude of (n3 s^3 + m (n2 s^2 + n1 s) + n0) / d(s) over the
    // audio range (and the stretch beyond it that the bilinear transform
    // folds below the Nyquist frequency).
    double blendPeak (const double* n, const double* d, double m) noexcept
    {
        double peak = 0.0, w = 6.283185307179586; // 1 Hz to 1 MHz
        const double ratio = std::pow (10.0, 6.0 / 120.0);
        for (int i = 0; i <= 120; ++i, w *= ratio)
        {
            // At s = jw: even powers give the real part, odd ones the imaginary.
            const double w2 = w * w;
            const double numRe = n[0] - m * n[2] * w2, numIm = w * (m * n[1] - n[3] * w2);
            const double denRe = d[0] - d[2] * w2, denIm = w * (d[1] - d[3] * w2);
            peak = std::fmax (peak, (numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm));
        }
        return std::sqrt (peak);
    }

    // The largest share (0..1) of the middle terms that keeps the blend under
    // the bound; 1 when it already is.
    double limitBlend (const double* n, const double* d, double bound) noexcept
    {
        if (blendPeak (n, d, 1.0) <= bound)
            return 1.0;

        double safe = 0.0, unsafe = 1.0;
        for (int step = 0; step < 14; ++step)
        {
            const double m = 0.5 * (safe + unsafe);
            (blendPeak (n, d, m) <= bound ? safe : unsafe) = m;
        }
        return safe;
    }

    // Squared magnitude of one pass through a channel's filters at w
    // (rad/sample): the two band-decay sections and the Hi Soften low-pass.
    double loopPower (const BiquadFilter::Coefficients& q, const FirstOrderFilter& bandFirstOrder,
                      const FirstOrderFilter& soften, double w) noexcept
    {
        const double c = std::cos (w), s = std::sin (w);
        const double c2 = 2.0 * c * c - 1.0, s2 = 2.0 * s * c;

        const double bNumRe = q.b0 + q.b1 * c + q.b2 * c2, bNumIm = q.b1 * s + q.b2 * s2;
        const double bDenRe = 1.0 - q.a1 * c - q.a2 * c2, bDenIm = q.a1 * s + q.a2 * s2;
        double power = (bNumRe * bNumRe + bNumIm * bNumIm) / (bDenRe * bDenRe + bDenIm * bDenIm);

        for (const FirstOrderFilter* f : { &bandFirstOrder, &soften })
        {
            const double b0 = f->getB0(), b1 = f->getB1(), a1 = f->getA1();
            const double numRe = b0 + b1 * c, numIm = b1 * s;
            const double denRe = 1.0 - a1 * c, denIm = a1 * s;
            power *= (numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm);
        }
        return power;
    }

    // Largest magnitude of one pass through a channel's filters.
    double passPeak (const BiquadFilter::Coefficients& q, const FirstOrderFilter& bandFirstOrder,
                     const FirstOrderFilter& soften, float sampleRate) noexcept
    {
        // Log-spaced from 1 Hz for the crossovers, then evenly up to the
        // Nyquist frequency for the top octaves, DC included.
        constexpr int points = 160;
        const double pi = 3.141592653589793;
        const double lowest = 2.0 * pi / (double) sampleRate;
        const double ratio = std::pow (pi / lowest, 1.0 / (points - 1));
        double peak = 0.0, w = lowest;
        for (int i = 0; i < points; ++i, w *= ratio)
        {
            peak = std::fmax (peak, loopPower (q, bandFirstOrder, soften, w));
            peak = std::fmax (peak, loopPower (q, bandFirstOrder, soften, pi * i / (points - 1)));
        }
        return std::sqrt (peak);
    }
}

void designBandDecay (const double* gains, const double* crossovers, double ceiling, const FirstOrderFilter& soften,
                      BiquadFilter& biquad, FirstOrderFilter& firstOrder) noexcept
{
    const double gLo = gains[0], gLM = gains[1], gHM = gains[2], gHi = gains[3];
    const double wl = crossovers[0], wm = crossovers[1], wh = crossovers[2];
    const float sampleRate = biquad.getSampleRate();

    double n[4] = { gLo * wl * wm * wh,
                    gLM * wm * wh + gHM * wl * wh + gLo * wl * wm,
                    gLM * wm + gHM * wh + gHi * wl,
                    gHi };
    const double d[4] = { wl * wm * wh, wl * wm + wl * wh + wm * wh, wl + wm + wh, 1.0 };

    // Between crossovers this blend of band gains can rise above every band
    // gain; near the ceiling the channel loops would then gain energy on each
    // pass. The middle terms carry the blend: shrink them just enough that no
    // frequency exceeds the ceiling. Without them the response lies between
    // the DC gain gLo and the high gain gHi, both under it, so a safe amount
    // always exists, and the low and high band gains stay exactly as asked.
    const double middle = limitBlend (n, d, ceiling);
    n[1] *= middle;
    n[2] *= middle;

    Polynomial numerator, denominator, one;
    one.coefficients[0] = 1.0f;
    numerator.count = denominator.count = 4;
    for (int i = 0; i < 4; ++i)
    {
        numerator.coefficients[i] = (float) n[i];
        denominator.coefficients[i] = (float) d[i];
    }
    numerator.trim();
    denominator.trim();

    const auto split = splitThirdOrder (numerator, one, denominator, one);
    const auto design = [&biquad, &firstOrder, &split] (double numeratorScale) {
        const double* q = split.biquad;
        const double* p = split.firstOrder;
        biquad.setAnalogBilinear ((float) (q[0] * numeratorScale), (float) (q[1] * numeratorScale),
                                  (float) (q[2] * numeratorScale), (float) q[3], (float) q[4], (float) q[5]);
        firstOrder.setAnalog ((float) p[0], (float) p[1], (float) p[2], (float) p[3]);
    };
    design (1.0);

    // The digital sections can still end above the ceiling: the first-order
    // section's Nyquist correction lifts the top octave, and float
    // coefficients of poles near DC are coarse (a percent at high running
    // rates with the lowest crossovers). What counts is the whole pass, Hi
    // Soften included; scale the numerator, without finding the roots again,
    // until the pass stays under the ceiling: each new rounding can land a
    // little differently, so the margin grows with each try.
    double scale = 1.0;
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        const double peak = passPeak (biquad.getCoefficients(), firstOrder, soften, sampleRate);
        // Rounding alone leaves ripples of about 1e-7; only a real excess is cut.
        if (peak <= ceiling * (1.0 + 1.0e-5))
            break;
        if (! (peak > 0.0 && std::isfinite (peak)) || attempt == 5)
        {
            design (0.0);
            break;
        }
        scale *= ceiling / peak * (1.0 - 1.0e-4 * (double) (1 << attempt));
        design (scale);
    }
}
