#pragma once

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/Polynomial.h"

// Digital sections for passive analog networks (tone controls of the kind
// found in amplifiers): the network's transfer function in s from its
// component values, factored through its roots into a biquad and a
// first-order section, or into two biquads.
//
// A transfer function is given as num1 num2 / (den1 den2); a factor that is
// not needed is the constant 1. Factoring never splits a conjugate pair, keeps
// every section proper (no section has more zeros than poles, whatever order
// the roots come in), handles degrees that zero component values trim away,
// and reports failure (false, the filters untouched) for a zero denominator, a
// numerator of higher degree than the denominator, a denominator above degree
// 4, or roots the eigenvalue iteration cannot reach.
//
// Plain functions; designs touch coefficients only.

// (a s^2 + b s + c) / (d s^2 + e s + f)
struct AnalogSection
{
    double a, b, c, d, e, f;
};

struct TwoSectionSplit
{
    AnalogSection first, second;
};

enum class RootOrder
{
    asFound,    // the order the root finder gives
    byRealPart  // ascending real part, a conjugate pair kept together
};

// Roots of c[0] + c[1] x + ... + c[n] x^n (c[n] != 0, n <= 7), conjugate
// pairs adjacent (+i first). Found on a copy scaled to unit root magnitude;
// false when the iteration does not converge or a root is not finite.
bool findPolynomialRoots (const double* c, int n, double* re, double* im) noexcept;

// The factoring into two second-order sections: section 1 with gain 1,
// section 2 with the ratio of the leading coefficients.
bool splitIntoTwoSections (const Polynomial& num1, const Polynomial& num2,
                           const Polynomial& den1, const Polynomial& den2,
                           RootOrder order, TwoSectionSplit& split) noexcept;

// Both sections by the plain bilinear transform.
bool splitToTwoBiquads (BiquadFilter& first, BiquadFilter& second,
                        const Polynomial& num1, const Polynomial& num2,
                        const Polynomial& den1, const Polynomial& den2) noexcept;

// Roots by ascending real part, each section by setAnalog (real-rooted
// sections as Nyquist-corrected first-order pairs).
bool splitToTwoBiquadsSorted (BiquadFilter& first, BiquadFilter& second,
                              const Polynomial& num1, const Polynomial& num2,
                              const Polynomial& den1, const Polynomial& den2) noexcept;

// num / den of third order as a biquad and a first-order section (a
// denominator trimmed to degree 2 or less goes whole into the biquad, the
// first-order section becomes unity).
bool designThirdOrder (BiquadFilter& biquad, FirstOrderFilter& firstOrder,
                       const Polynomial& num, const Polynomial& den) noexcept;

// num / den of up to fourth order as two biquads (plain bilinear).
bool designFourthOrder (BiquadFilter& first, BiquadFilter& second,
                        const Polynomial& num, const Polynomial& den) noexcept;

// The second-order network of ten component values (the sixth is not used):
// its transfer function, and its biquad by the plain bilinear transform.
AnalogSection networkSecondOrder (float a, float b, float c, float d, float e,
                                  float f, float g, float h, float l) noexcept;
void designNetworkSecondOrder (float a, float b, float c, float d, float e, float unused,
                               float f, float g, float h, float l, BiquadFilter& biquad) noexcept;

// The third-order network of ten component values: numerator P(s) s, denominator R(s).
void networkThirdOrder (float a, float b, float c, float d, float e, float f, float g, float h,
                        float l, float m, Polynomial& p, Polynomial& r) noexcept;
bool designNetworkThirdOrder (float a, float b, float c, float d, float e, float f, float g, float h,
                              float l, float m, BiquadFilter& biquad, FirstOrderFilter& firstOrder) noexcept;

// The three fourth-order networks (circuits, node by node, in
// tools/tonenetworks/generate.py), factored with splitToTwoBiquadsSorted.

// A: a passive bass and treble control between a source and a load.
struct ToneNetworkA
{
    float sourceResistance, bassFeed, bassPotUpper, bassPotLower, bassUpperCap, bassLowerCap, bassFoot,
          trebleFeedCap, treblePotUpper, treblePotLower, trebleFootCap, bassToOutput, load;
};

// B: a three-band passive tone stack with a coupling capacitor into a load.
struct ToneNetworkB
{
    float sourceResistance, slope, trebleCap, bassCap, middleCap, treblePotUpper, treblePotLower,
          bassPot, middlePot, wiperSeries, bias, couplingCap, load;
};

// C: a capacitive and a resistive bridged-T section between a source and a load.
struct ToneNetworkC
{
    float sourceResistance, seriesCapA, seriesCapB, bridgingResistor, shuntResistor,
          seriesResistorA, seriesResistorB, bridgingCap, shuntCap, outputSeries, load;
};

void networkPolynomials (const ToneNetworkA& n, Polynomial& num, Polynomial& den) noexcept;
void networkPolynomials (const ToneNetworkB& n, Polynomial& num, Polynomial& den) noexcept;
void networkPolynomials (const ToneNetworkC& n, Polynomial& num, Polynomial& den) noexcept;

bool designNetworkFourthOrderA (const ToneNetworkA& n, BiquadFilter& first, BiquadFilter& second) noexcept;
bool designNetworkFourthOrderB (const ToneNetworkB& n, BiquadFilter& first, BiquadFilter& second) noexcept;
bool designNetworkFourthOrderC (const ToneNetworkC& n, BiquadFilter& first, BiquadFilter& second) noexcept;

// (b s^2 + c s + d) / (e s^2 + f s + g) as two first-order sections by the
// plain bilinear transform, when both quadratics have real roots. False (the
// filters untouched) when either has complex roots, which no pair of
// first-order sections can hold, or when a second-order numerator meets a
// lower-order denominator. e = 0 with b = 0 puts the whole first-order
// function in the first section and makes the second unity.
bool splitToFirstOrderPair (FirstOrderFilter& first, FirstOrderFilter& second,
                            float b, float c, float d, float e, float f, float g) noexcept;
