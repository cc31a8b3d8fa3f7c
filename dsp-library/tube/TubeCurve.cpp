/*
 * Runs tube waveshapers on the shared cubic-segment tables. TubeCurve keeps its own copy of a
 * table, shifted so the operating point maps to 0, and runs it with a grid-current bias drift and
 * a DC-blocking one-pole. TubeStage reads the shared table in place, adding the shift at
 * evaluation, and gives each channel an upper and a lower drift threshold. TubeMorph blends two
 * settings into a TubeCurve built on the control thread and handed to process through three banks.
 * TubeStageFilters only derives coefficients. A TubeCurve has to be built before it processes,
 * since its segment copy starts all zero.
 */
#include "dsp-library/tube/TubeCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float driftThreshold = 150.0f;
    constexpr float biasSnap = 1.0e-8f;
    constexpr int middlePosition = (tubeBiasPoints - 1) / 2;

    // floor ((b + 7.36) / 0.115), kept within int range for any input.
    int segmentOffset (float b) noexcept
    {
        // The clamp keeps the conversion within int range for huge or infinite inputs; for
        // example, b = 1 gives floor (8.36 / 0.115) = 72.
        const float s = std::floor ((b - tubeCurveStart) * tubeSegmentsPerUnit);
        return s < -1.0e6f ? -1000000 : s > 1.0e6f ? 1000000 : (int) s;
    }

    float cubic (const float* p, float x) noexcept
    {
        // Horner's rule with the coefficients in x^3, x^2, x, 1 order.
        return ((p[0] * x + p[1]) * x + p[2]) * x + p[3];
    }
}

int TubeCurve::mapPosition (float low, float bias, float high) noexcept
{
    const float range = high - low;
    // A zero, infinite or not-a-number range, or a bias that is not finite, gives the middle map
    // position.
    if (! (range != 0.0f) || ! std::isfinite (range) || ! std::isfinite (bias))
        return middlePosition;
    // With low 100, bias 130 and high 250: 30 / 150 x 32 = 6.4, truncated to 6.
    const float position = (bias - low) / range * (float) (tubeBiasPoints - 1);
    // Negative positions and not-a-number positions go to 0.
    if (! (position > 0.0f))
        return 0;
    return std::min ((int) position, tubeBiasPoints - 1);
}

void TubeCurve::shiftSegment (const float* p, float f, float* q) noexcept
{
    // Binomial expansion of p (x + s), worked in double before rounding back to float.
    const double p3 = p[0], p2 = p[1], p1 = p[2], p0 = p[3], s = f;
    q[0] = (float) p3;
    q[1] = (float) (3.0 * p3 * s + p2);
    q[2] = (float) ((3.0 * p3 * s + 2.0 * p2) * s + p1);
    q[3] = (float) (((p3 * s + p2) * s + p1) * s + p0);
}

void TubeCurve::build (float low, float biasPoint, float high, int curve) noexcept
{
    // Any curve number outside the tables is clamped to the nearest one.
    const auto& table = tubeCurveTables[std::clamp (curve, 0, numTubeCurves - 1)];
    const int n = table.biasMap[mapPosition (low, biasPoint, high)];
    offset = n - tubeCentreSegment;
    base = offset;
    const float shift = (float) offset * tubeCurveStep;

    for (int k = 0; k < tubeCurveSegments; ++k)
        shiftSegment (table.segments[k], shift, segments[k]);

    // The shifted curve at 0 lies at the start of segment n (counted from 1).
    dcOffset = segments[n - 1][3];
    for (auto& s : segments)
        s[3] -= dcOffset;

    const float range = high - low;
    const bool usable = range != 0.0f && std::isfinite (range);
    // An unusable range stores 0 in both values; this class only hands them out through its
    // getters.
    inverseRange = usable ? 1.0f / range : 0.0f;
    negativeRange = usable ? -range : 0.0f;
}

void TubeCurve::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        bias[ch] = previousCurve[ch] = previousOut[ch] = 0.0f;
}

float TubeCurve::evaluate (float b) const noexcept
{
    // The segments are already shifted, so the unshifted input b is evaluated directly in them.
    const int c = base + segmentOffset (b);
    if (c < 0)
        return -dcOffset;
    if (c >= tubeCurveSegments)
        return 1.0f - dcOffset;
    return cubic (segments[c], b);
}

float TubeCurve::processSample (int ch, float v) noexcept
{
    const float d = v - bias[ch];
    const float b = 2.0f * inputScale * d;
    // The new bias only applies from the next sample, since this sample's d already used the old
    // one; with drift gain 0.01 and d = 200 the bias grows by 0.5 before the decay.
    bias[ch] = (driftGain * std::max (d - driftThreshold, 0.0f) + bias[ch]) * driftDecay;

    const float y = evaluate (b) * outputScale;
    // A constant y is removed: the output decays by the pole every sample, by 0.999 by default.
    const float out = previousOut[ch] * filterPole + (y - previousCurve[ch]);
    previousCurve[ch] = y;
    previousOut[ch] = out;
    return out;
}

void TubeCurve::process (float* left, float* right, int count) noexcept
{
    float* channels[2] = { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        if (channels[ch] == nullptr)
            continue;
        for (int i = 0; i < count; ++i)
            channels[ch][i] = processSample (ch, channels[ch][i]);
        // A small leftover bias is zeroed once per call, not per sample.
        if (std::abs (bias[ch]) < biasSnap)
            bias[ch] = 0.0f;
    }
}

//==============================================================================
void TubeStage::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    // The drift falls to 0.01 over rate x 0.05 samples, i.e. 50 ms: at 44.1 kHz, 0.01^(1 / 2205),
    // about 0.99791 per sample.
    driftDecay = std::pow (0.01f, 1.0f / (rate * 0.05f));
}

void TubeStage::setLogLevels (int channel, float a, float b, float c) noexcept
{
    // The floor turns a level at or below 0 into about -69 rather than an infinite or undefined
    // logarithm.
    const auto safeLog = [] (float v) { return std::log (std::max (v, 1.0e-30f)); };
    // Masking with 1 folds any channel number onto 0 or 1.
    auto& ch = channels[channel & 1];
    ch.logs[0] = safeLog (c);
    ch.logs[1] = safeLog (c - a);
    ch.logs[2] = safeLog (c - b);
}

void TubeStage::place (Channel& c, int baseSegment, int curve) noexcept
{
    c.table = &tubeCurveTables[std::clamp (curve, 0, numTubeCurves - 1)];
    c.base = std::clamp (baseSegment, -tubeCurveSegments, tubeCurveSegments);
    c.shift = (float) c.base * tubeCurveStep;

    // The operating point (input 0) maps to 0.
    const int k = std::clamp (c.base + segmentOffset (0.0f), 0, tubeCurveSegments - 1);
    c.dc = cubic (c.table->segments[k], c.shift);
}

void TubeStage::configureA (int channel, int baseSegment, int curve, float a, float b, float c) noexcept
{
    auto& ch = channels[channel & 1];
    place (ch, baseSegment, curve);
    // With a = 220000 at 44.1 kHz the denominator is 2 x 0.003 x 44100 = 264.6, so the drift gain
    // is about 0.00378.
    const float denominator = (a / 220000.0f + 1.0f) * 0.003f * sampleRate;
    ch.driftGain = denominator != 0.0f ? 1.0f / denominator : 0.0f;
    ch.lower = -10000.0f;
    ch.inputScale = b * c;
    // e^(ln c) gives back c for c > 0, and 1e-30 for c at or below 0.
    ch.upper = std::exp (ch.logs[0]);
}

void TubeStage::configureB (int channel, int baseSegment, float a, float b, float c, float d) noexcept
{
    auto& ch = channels[channel & 1];
    place (ch, baseSegment, 1);
    const float level = std::exp (ch.logs[0]);
    ch.upper = level;
    // For c and c - a both positive this comes to -a: c = 10 and a = 4 put the lower threshold at
    // -4.
    ch.lower = -(level - std::exp (ch.logs[1]));
    const float denominator = sampleRate * a * b;
    ch.driftGain = denominator != 0.0f ? 1.0f / denominator : 0.0f;
    ch.inputScale = c * d;
}

void TubeStage::reset() noexcept
{
    for (auto& c : channels)
        c.bias = c.previousCurve = c.previousOut = 0.0f;
}

void TubeStage::process (float* left, float* right, int count) noexcept
{
    float* buffers[2] = { left, right };
    for (int n = 0; n < 2; ++n)
    {
        if (buffers[n] == nullptr)
            continue;
        auto& c = channels[n];
        for (int i = 0; i < count; ++i)
        {
            const float d = buffers[n][i] - c.bias;
            const float b = 2.0f * c.inputScale * d;
            const float drive = d > c.upper ? d - c.upper : d < c.lower ? d - c.lower : 0.0f;
            c.bias = (c.driftGain * drive + c.bias) * driftDecay;

            const int k = c.base + segmentOffset (b);
            // Unlike TubeCurve, the shared table is read at b + shift, with the ends at 0 and 1
            // before the dc is taken off.
            const float y = (k < 0 ? 0.0f : k >= tubeCurveSegments ? 1.0f : cubic (c.table->segments[k], b + c.shift)) - c.dc;
            const float out = c.previousOut * filterPole + (y - c.previousCurve);
            c.previousCurve = y;
            c.previousOut = out;
            buffers[n][i] = out;
        }
        if (std::abs (c.bias) < biasSnap)
            c.bias = 0.0f;
    }
}

//==============================================================================
TubeMorph::TubeMorph() noexcept
{
    // Low 0 sends geometric to its linear fallback, and time constant 0 leaves the filter
    // coefficient at 0, so the output is not smoothed.
    const Setting plain { 0, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f };
    settings[0] = settings[1] = plain;
    // The bank built here is left with the fresh bit set, so the first process call takes it up.
    setPosition (0.0f);
}

void TubeMorph::setSettings (const Setting& first, const Setting& second) noexcept
{
    settings[0] = first;
    settings[1] = second;
}

void TubeMorph::setPosition (float x) noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);
    const Setting& a = settings[0];
    const Setting& b = settings[1];
    const auto geometric = [x] (float p, float q) {
        if (! (p > 0.0f) || ! (q > 0.0f))
            return p + x * (q - p); // no logarithm of a level at or below 0
        // Halfway between levels 100 and 400 this gives 200, not 250.
        return std::exp ((1.0f - x) * std::log (p) + x * std::log (q));
    };
    const auto linear = [x] (float p, float q) { return p + x * (q - p); };

    Bank& bank = banks[back];
    bank.curve.build (geometric (a.low, b.low), geometric (a.bias, b.bias), geometric (a.high, b.high),
                      x < 0.5f ? a.curve : b.curve);
    bank.outputLevel = linear (a.outputLevel, b.outputLevel);
    bank.drive = linear (a.drive, b.drive);
    const float u = linear (a.timeConstant, b.timeConstant);
    // Bilinear one-pole: a 1 ms time constant at 44.1 kHz gives 87.2 / 89.2, about 0.978.
    bank.filterCoefficient = u == 0.0f ? 0.0f : (2.0f * sampleRate * u - 1.0f) / (2.0f * sampleRate * u + 1.0f);

    // Publishes the written bank with the fresh bit and takes back whatever index was in middle as
    // the next bank to write; masking with 3 strips the bit, and back, front and middle stay three
    // different banks.
    back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & 3;
}

void TubeMorph::process (float* left, float* right, int count) noexcept
{
    if ((middle.load (std::memory_order_relaxed) & freshBit) != 0)
        front = middle.exchange (front, std::memory_order_acq_rel) & 3;

    const Bank& bank = banks[front];
    float* buffers[2] = { left, right };
    for (int n = 0; n < 2; ++n)
    {
        if (buffers[n] == nullptr)
            continue;
        for (int i = 0; i < count; ++i)
        {
            const float y = bank.curve.evaluate (bank.drive * buffers[n][i]) * bank.outputLevel;
            // The state moves towards y by (1 - coefficient) each sample, so coefficient 0 passes
            // y straight through.
            state[n] = y + bank.filterCoefficient * (state[n] - y);
            buffers[n][i] = state[n];
        }
    }
}

void TubeMorph::reset() noexcept
{
    state[0] = state[1] = 0.0f;
}

float TubeMorph::getDecayCoefficient() const noexcept
{
    // The same 50 ms fall to 0.01 as TubeStage's drift decay, worked out from the current rate.
    return std::pow (0.01f, 1.0f / (sampleRate * 0.05f));
}

//==============================================================================
void TubeStageFilters::configure (float a, float b, float c, float d) noexcept
{
    level = b;
    const float denominator = (a / 220000.0f + 1.0f) * 0.001f * sampleRate * b;
    coefficient = denominator != 0.0f ? 1.0f / denominator : 0.0f;
    // Here the decay reaches 0.01 in 10 ms: 441 samples at 44.1 kHz.
    decay = std::pow (0.01f, 1.0f / (sampleRate * 0.01f));
    const float u = c * d;
    pole = u != 0.0f ? (2.0f * sampleRate * u - 1.0f) / (2.0f * sampleRate * u + 1.0f) : 0.0f;
}
