#pragma once

#include "engine/dsp/FirstOrderFilter.h"

class TubeCurve;

// Small-signal designs of a common-cathode triode stage from its component
// values (ohms, farads, volts): the gain, the cathode shelf (the cathode
// capacitor's bypass), the Miller low-pass of the grid, and the stage's
// operating range (plate voltage at saturation, at the quiescent point and at
// cut-off), from which its tube curve is built.
//
// Ck > 0 is a bypassed cathode; Ck <= 0 (no capacitor) an unbypassed one.
class TriodeStage
{
public:
    // Stores the values with mu 100 and rp 62.5 k; gain RL mu / (RL + rp)
    // bypassed, RL mu / ((mu + 1) Rk + RL + rp) unbypassed.
    void configure (float rk, float rl, float ck, float supply) noexcept;

    // (x s + RL + rp) / (x s + (mu + 1) Rk + RL + rp), x = (RL + rp) Rk Ck,
    // plain bilinear: (RL + rp) / ((mu + 1) Rk + RL + rp) at DC, 1 at high
    // frequencies. Unbypassed: identity.
    void designCathodeShelf (FirstOrderFilter& filter) const noexcept;

    // 1 / (tau s + 1), tau = Rs ((gain + 1) 2.4 pF + 2.3 pF), Nyquist-corrected.
    void designMillerLowPass (FirstOrderFilter& filter, float sourceResistance) const noexcept;
    float millerTimeConstant (float sourceResistance) const noexcept;

    // Saturation (low), quiescent (high) and cut-off (top) plate voltages.
    void operatingRange (float& low, float& high, float& top) const noexcept;

    // The high-mu curve at this stage's operating point.
    void buildCurve (TubeCurve& curve) const noexcept;

    float getGain() const noexcept { return gain; }

    static constexpr float defaultMu = 100.0f;
    static constexpr float defaultPlateResistance = 62500.0f;

private:
    float rk = 0, rl = 0, ck = 0, supply = 0, mu = defaultMu, rp = defaultPlateResistance, gain = 0;
};

// A triode stage loaded by the next stage's input resistance Rn, in two
// configurations: mu 96 with rp 34 k (the high-mu curve) and mu 60 with
// rp 11 k (the medium-mu curve).
class LoadedTriodeStage
{
public:
    void configure96 (float rk, float rl, float ck, float supply, float rn) noexcept;
    void configure60 (float rk, float rl, float ck, float supply, float rn) noexcept;

    void operatingRange (float& low, float& high, float& top) const noexcept;
    void buildCurve (TubeCurve& curve) const noexcept;

    // Unity at DC (bypassed), identity unbypassed.
    void designCathodeShelf (FirstOrderFilter& filter) const noexcept;
    // The shelf seen from a source of resistance Rs; identity when its G is 0.
    void designCathodeShelfWithSource (FirstOrderFilter& filter, float sourceResistance) const noexcept;
    void designMillerLowPass (FirstOrderFilter& filter, float sourceResistance) const noexcept;

    float getGain() const noexcept { return gain; }
    int getCurve() const noexcept { return curve; }

private:
    void configure (float rk, float rl, float ck, float supply, float rn, float mu, float rp, int curve) noexcept;

    float rk = 0, rl = 0, ck = 0, supply = 0, rn = 0, mu = 0, rp = 0, gain = 0;
    float low = 0, high = 0, top = 0;
    int curve = 0;
};
