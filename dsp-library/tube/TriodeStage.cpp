/*
 * Derives a common-cathode triode stage's small-signal gain, cathode shelf and Miller low-pass,
 * and the plate voltages its tube curve is built from. The plain stage fixes mu and rp and works
 * out its range on demand. The loaded stage takes the next stage's input resistance Rn into
 * account and precomputes gain and the three plate voltages in configure. The design calls read
 * the stored values, so configure has to run first.
 */
#include "dsp-library/tube/TriodeStage.h"

#include "dsp-library/filters/FilterVariants.h"
#include "dsp-library/tube/TubeCurve.h"

namespace
{
    constexpr float millerCapacitance = 2.4e-12f;  // grid to plate
    constexpr float inputCapacitance = 2.3e-12f;   // grid to cathode
    constexpr float heavyCathode = 33000.0f;       // from here an unbypassed stage swings further down
    constexpr float heavyCathodeSwing = 2.2f;

    float millerTau (float rs, float gain) noexcept
    {
        // The grid sees the input capacitance plus (gain + 1) times the grid-plate capacitance;
        // with Rs 100 k and gain 60 that is 100e3 x 148.7 pF, about 14.9 microseconds.
        return rs * ((gain + 1.0f) * millerCapacitance + inputCapacitance);
    }
}

void TriodeStage::configure (float newRk, float newRl, float newCk, float newSupply) noexcept
{
    rk = newRk;
    rl = newRl;
    ck = newCk;
    supply = newSupply;
    mu = defaultMu;
    rp = defaultPlateResistance;
    // With RL 100 k and Rk 1.5 k, bypassed: 100 k x 100 / 162.5 k, about 61.5; unbypassed: 1e7 /
    // (151.5 k + 162.5 k), about 31.8.
    gain = ck > 0.0f ? rl * mu / (rl + rp) : rl * mu / ((mu + 1.0f) * rk + rl + rp);
}

void TriodeStage::designCathodeShelf (FirstOrderFilter& filter) const noexcept
{
    // Written as a negation so that a Ck that is not a number also counts as unbypassed.
    if (! (ck > 0.0f))
    {
        filter.setUnity();
        return;
    }
    const float x = (rl + rp) * rk * ck;
    setAnalogBilinear (filter, x, rl + rp, x, (mu + 1.0f) * rk + rl + rp);
}

float TriodeStage::millerTimeConstant (float rs) const noexcept { return millerTau (rs, gain); }

void TriodeStage::designMillerLowPass (FirstOrderFilter& filter, float rs) const noexcept
{
    filter.setAnalog (0.0f, 1.0f, millerTimeConstant (rs), 1.0f);
}

void TriodeStage::operatingRange (float& low, float& high, float& top) const noexcept
{
    top = supply;
    // Saturation plate voltage: the supply divided across RL and Rk.
    low = rk * supply / (rl + rk);
    const float q = (mu + 1.0f) * rk + rp;
    high = q * supply / (rl + q);
    // A heavy unbypassed cathode stretches the swing below the quiescent point: supply 300 and
    // high 200 give low 300 - 100 x 2.2 = 80.
    if (rk >= heavyCathode && ! (ck > 0.0f))
        low = supply - (supply - high) * heavyCathodeSwing;
}

void TriodeStage::buildCurve (TubeCurve& curve) const noexcept
{
    float low, high, top;
    operatingRange (low, high, top);
    // The plain stage always builds curve 0, whatever its mu.
    curve.build (low, high, top, 0);
}

//==============================================================================
void LoadedTriodeStage::configure96 (float k, float l, float c, float v, float n) noexcept
{
    // Curve index 0 (high-mu) for this configuration, 1 for the mu 60 one below.
    configure (k, l, c, v, n, 96.0f, 34000.0f, 0);
}

void LoadedTriodeStage::configure60 (float k, float l, float c, float v, float n) noexcept
{
    configure (k, l, c, v, n, 60.0f, 11000.0f, 1);
}

void LoadedTriodeStage::configure (float k, float l, float c, float v, float n, float newMu, float newRp, int newCurve) noexcept
{
    rk = k; rl = l; ck = c; supply = v; rn = n; mu = newMu; rp = newRp; curve = newCurve;

    // With P = RL Rn / (RL + Rn) the gain works out as mu P / (e + P), e being the
    // cathode-degenerated plate resistance (mu + 1) Rk + rp; it is computed in double and stored
    // as float.
    const double e = ((double) mu + 1.0) * rk + rp;
    const double f = 1.0 / (e * ((double) rl + rn) + (double) rl * rn);
    gain = (float) (f * rl * rn * mu);

    // p is (Rk + rp) in parallel with Rn, and the saturation voltage is the supply divided between
    // p and RL.
    const double p = ((double) rk + rp) * rn / ((double) rk + rn + rp);
    low = (float) (p * supply / (p + rl));
    high = (float) (e * f * supply * rn);
    if (curve == 0)
    {
        // Only the high-mu curve lowers the quiescent voltage by supply / 150 (2 V at 300 V) and
        // takes as its top the supply divided by RL and Rn rather than the full supply.
        high -= supply / 150.0f;
        top = (float) ((double) supply * rn / ((double) rl + rn));
    }
    else
        top = supply;
}

void LoadedTriodeStage::operatingRange (float& l, float& h, float& t) const noexcept
{
    l = low;
    h = high;
    t = top;
}

void LoadedTriodeStage::buildCurve (TubeCurve& tubeCurve) const noexcept
{
    tubeCurve.build (low, high, top, curve);
}

void LoadedTriodeStage::designCathodeShelf (FirstOrderFilter& filter) const noexcept
{
    // The gain guard keeps the divisions below from dividing by 0.
    if (! (ck > 0.0f) || gain == 0.0f)
    {
        filter.setUnity();
        return;
    }
    // Dividing by gain normalises the shelf to the unbypassed gain: at DC, b / d is 1 because d
    // equals 1 / f from configure, and at high frequencies a / c is the bypassed gain over the
    // stored one.
    const double a = (double) mu * rl * rn * rk * ck / gain;
    const double b = (double) mu * rl * rn / gain;
    const double c = (((double) rl + rn) * rp + (double) rl * rn) * rk * ck;
    const double d = ((double) mu + 1.0) * rk * ((double) rl + rn) + (double) rp * ((double) rl + rn) + (double) rl * rn;
    setAnalogBilinear (filter, (float) a, (float) b, (float) c, (float) d);
}

void LoadedTriodeStage::designCathodeShelfWithSource (FirstOrderFilter& filter, float rs) const noexcept
{
    using X = long double;
    const X g = ((((X) rp + rl + rk) * rn + ((X) rp + rk) * rl) * rs
                 + (((X) mu * rs + rp) * ((X) rl + rn) + (X) rl * rn) * rk) * ck;
    // g has Ck as a factor, so a stage without a cathode capacitor gets the identity here.
    if (g == 0.0L || gain == 0.0f)
    {
        filter.setUnity();
        return;
    }
    // The bilinear transform done by hand with k = 2 fs: the analog shelf (A s + t) / (g s + m),
    // with r = k A, gives numerator terms r + t and t - r and denominator terms k g and m, all
    // divided by k g + m so the leading denominator term becomes 1.
    const X k = 2.0L * filter.getSampleRate();
    const X m = (((X) mu + 1.0L) * rl + (X) mu * rn + rn) * rk + ((X) rl + rn) * rp + (X) rl * rn;
    const X o = 1.0L / (k * g + m);
    const X r = k * ((X) rk + rs) * ck * mu * rl * rn / gain;
    const X t = (X) rn * mu * rl / gain;
    filter.setCoefficients ((float) (o * (r + t)), (float) (o * (t - r)), (float) (o * (k * g - m)));
}

void LoadedTriodeStage::designMillerLowPass (FirstOrderFilter& filter, float rs) const noexcept
{
    // The same Miller capacitances as the plain stage, driven by the loaded stage's gain.
    filter.setAnalog (0.0f, 1.0f, millerTau (rs, gain), 1.0f);
}
