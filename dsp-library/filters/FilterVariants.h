#pragma once

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/FirstOrderFilter.h"

// Further designs and evaluators for the engine's two filter classes, as free
// functions on the filters (the engine's effect needs none of them).
//
// "Plain bilinear" below means k = 2 x sample rate with no prewarping and no
// Nyquist correction: digital |H(e^jw)| equals analog |H(j 2fs tan (w / 2))|.
// Designs are computed in long double and stored as float; each sets the
// filter's coefficients only, so the state carries over.

// First order ---------------------------------------------------------------

// H(s) = (a s + b) / (c s + d), plain bilinear. c = 0 gives unity.
void setAnalogBilinear (FirstOrderFilter& filter, float a, float b, float c, float d) noexcept;

// Plain bilinear w / (s + w), w = 2 pi f: DC gain 1 and exactly 0 at Nyquist.
void setSimpleLowPass (FirstOrderFilter& filter, float frequency) noexcept;

// The same with the corner given in rad/s.
void setSimpleLowPassOmega (FirstOrderFilter& filter, float omega) noexcept;

// Gain "gain" at DC, 1 at high frequencies, corner at frequency; a cut moves
// the pole up by 1 / gain so that the zero stays at the corner. Nyquist-corrected.
void setLowShelf (FirstOrderFilter& filter, float frequency, float gain) noexcept;

// b0 = 1, b1 = a1 = 0: the section passes its input (FirstOrderFilter::setUnity).
void setFirstOrderIdentity (FirstOrderFilter& filter) noexcept;

// Out-of-place processing of 32 samples; out may equal in.
void process (FirstOrderFilter& filter, float* out, const float* in) noexcept;

// |H| at frequency (Hz) for the filter's sample rate.
float magnitude (const FirstOrderFilter& filter, float frequency) noexcept;

// Second order --------------------------------------------------------------

float magnitude (const BiquadFilter& filter, float frequency) noexcept;

// w2 s / ((s + w1)(s + w2)): a band between two corners, the upper one
// prewarped so that it lands where asked; the lower one is not.
void setBandPassCorners (BiquadFilter& filter, float lowCorner, float highCorner) noexcept;

// damping w s / (s^2 + damping w s + w^2): gain 1 at the centre.
void setBandPass (BiquadFilter& filter, float frequency, float damping) noexcept;

// (s^2 + A (w/Q) s + w^2) / (s^2 + (w/Q) s + w^2), A = 10^(gain/20), for
// boosts and cuts alike (a cut is therefore narrower than the boost).
void setPeakBoostForm (BiquadFilter& filter, float gainDb, float frequency, float q) noexcept;

// The peak of setPeakBoostForm designed in the digital domain so that the
// bilinear transform's cramping near Nyquist is gone: gain 1 at DC, exactly
// A at the centre, at the Nyquist frequency the gain the analog prototype
// has there, and the prototype's bandwidth at the half-way level sqrt (A).
// Gains within 10 % of unity (|A - 1| < 0.1) give unity.
void setMatchedPeak (BiquadFilter& filter, float gainDb, float frequency, float q) noexcept;

// (a s + b) / (c s + d) held in a biquad (b2 = a2 = 0), plain bilinear;
// c = 0 gives unity.
void setFromFirstOrder (BiquadFilter& filter, float a, float b, float c, float d) noexcept;

// The product of two first-order prototypes, each by the plain bilinear transform.
void setFirstOrderPairPlain (BiquadFilter& filter, float a1, float b1, float c1, float d1,
                             float a2, float b2, float c2, float d2) noexcept;

// H(s) = (a s^2 + b s + c) / (d s^2 + e s + f). When the prototype splits into
// two real first-order sections with poles and zeros in the left half-plane
// (zeros at DC included), each section is Nyquist-corrected
// (BiquadFilter::setFirstOrderPair); otherwise, and for a first-order
// denominator (d = 0), the plain bilinear transform of the whole.
void setAnalog (BiquadFilter& filter, float a, float b, float c, float d, float e, float f) noexcept;

// Shared pieces -------------------------------------------------------------

namespace solavin2::filter_design
{
    struct FirstOrder
    {
        long double b0, b1, a1; // a1 stored negated
    };

    // Plain bilinear transform of (a s + b) / (c s + d) at sampleRate; c = 0 gives unity.
    FirstOrder plainFirstOrder (long double a, long double b, long double c, long double d,
                                long double sampleRate) noexcept;

    // |H(e^jw)| of stored-negated coefficients at w = 2 pi f / fs.
    double firstOrderMagnitude (double b0, double b1, double a1, double w) noexcept;
    double biquadMagnitude (double b0, double b1, double b2, double a1, double a2, double w) noexcept;

    // A real split of (a s^2 + b s + c) / (d s^2 + e s + f) into
    // (a1 s + b1) / (c1 s + d1) x (a2 s + b2) / (c2 s + d2), or false.
    struct Pair
    {
        long double a1, b1, c1, d1, a2, b2, c2, d2;
    };
    bool splitIntoFirstOrderPair (long double a, long double b, long double c,
                                  long double d, long double e, long double f, Pair& pair) noexcept;
}
