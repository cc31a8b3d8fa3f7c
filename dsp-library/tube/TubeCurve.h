#pragma once

#include "dsp-library/tube/TubeCurveTables.h"

#include <atomic>

// A stage's copy of a tube curve, shifted to its operating point, run per
// sample with a grid-current bias drift and a DC-blocking one-pole.
//
// build (low, bias, high): the operating point's place in the plate swing,
// (bias - low) / (high - low) x 32, clamped to 0..32 (a swing of 0, or one
// that is not a number, counts as the middle, 16), picks a segment number n
// from the curve's bias map; the curve is shifted by f = (n - 65) 0.115, every
// segment p becoming q (x) = p (x + f), and the shifted curve's value at 0 is
// subtracted, so that the operating point maps to 0. The segment for an input
// b is then base + floor ((b + 7.36) / 0.115) with base = n - 65; below the
// first segment the output is -DC, from the 129th on 1 - DC.
//
// process, per channel and sample v: d = v - bias; b = 2 (input scale) d;
// the bias charges by drift gain x (d - 150) only while d > 150, and decays by
// the drift decay every sample; y = curve (b) x output scale; out = previous
// out x pole + (y - previous y). After each call a bias below 1e-8 in
// magnitude becomes 0.
class TubeCurve
{
public:
    void build (float low, float bias, float high, int curve = 0) noexcept;
    void reset() noexcept;
    // count samples of each channel in place; right may be null.
    void process (float* left, float* right, int count) noexcept;

    void setInputScale (float scale) noexcept { inputScale = scale; }
    void setOutputScale (float scale) noexcept { outputScale = scale; }
    void setFilterPole (float pole) noexcept { filterPole = pole; }
    void setBiasDrift (float gain, float decay) noexcept { driftGain = gain; driftDecay = decay; }

    int getOffset() const noexcept { return offset; }
    int getBaseSegment() const noexcept { return base; }
    float getDcOffset() const noexcept { return dcOffset; }
    float getInverseRange() const noexcept { return inverseRange; }
    float getNegativeRange() const noexcept { return negativeRange; }
    float getBias (int channel) const noexcept { return bias[channel & 1]; }
    const float* getSegment (int k) const noexcept { return segments[k]; }

    // The shifted curve less its DC at input b, before the output scale.
    float evaluate (float b) const noexcept;

    // The operating point's map position for a range, clamped to 0..32.
    static int mapPosition (float low, float bias, float high) noexcept;

    // q (x) = p (x + shift) for one segment (x^3, x^2, x, 1 order).
    static void shiftSegment (const float* p, float shift, float* q) noexcept;

private:
    float processSample (int channel, float v) noexcept;

    float segments[tubeCurveSegments][4] = {};
    int offset = 0, base = 0;
    float dcOffset = 0.0f, inverseRange = 0.0f, negativeRange = 0.0f;
    float bias[2] = {}, previousCurve[2] = {}, previousOut[2] = {};
    float inputScale = 1.0f, outputScale = 1.0f, filterPole = 0.999f;
    float driftGain = 0.0f, driftDecay = 1.0f;
};

// The general curve stage: per channel a curve (0 or 1) at its own base
// segment, with an upper and a lower drift threshold (the bias charges by
// d - upper above the upper one and by d - lower below the lower one).
//
// setLogLevels (channel, a, b, c) stores ln c, ln (c - a) and ln (c - b)
// (arguments at or below 0 are taken as 1e-30). configureA and configureB set
// the channel from them:
//  A: the given curve; drift gain 1 / ((a / 220000 + 1) 0.003 rate); lower
//     threshold -10000; input scale b c; upper threshold e^(ln c);
//  B: curve 1; upper threshold e^(ln c); lower threshold
//     -(e^(ln c) - e^(ln (c - a))); drift gain 1 / (rate a b) (0 when a b = 0);
//     input scale c d.
// The drift decays by 0.01^(1 / (rate 0.05)) per sample.
class TubeStage
{
public:
    void setSampleRate (float rate) noexcept;
    void setLogLevels (int channel, float a, float b, float c) noexcept;
    void configureA (int channel, int baseSegment, int curve, float a, float b, float c) noexcept;
    void configureB (int channel, int baseSegment, float a, float b, float c, float d) noexcept;
    void process (float* left, float* right, int count) noexcept;
    void reset() noexcept;

    float getBias (int channel) const noexcept { return channels[channel & 1].bias; }

private:
    struct Channel
    {
        const TubeCurveTable* table = &tubeCurveTables[0];
        int base = 0;
        float shift = 0.0f, dc = 0.0f;
        float logs[3] = {};
        float upper = 10000.0f, lower = -10000.0f;
        float driftGain = 0.0f, inputScale = 1.0f;
        float bias = 0.0f, previousCurve = 0.0f, previousOut = 0.0f;
    };

    void place (Channel& c, int baseSegment, int curve) noexcept;

    Channel channels[2];
    float sampleRate = 44100.0f;
    float driftDecay = 1.0f;
    float filterPole = 0.999f;
};

// A morph between two tube configurations: below 0.5 the first one's curve,
// from 0.5 the second's; the operating range's three levels interpolated
// geometrically, output level, drive and the filter time constant linearly.
//
// Threads: setPosition may run on any one thread beside process. It builds the
// shifted curve into a free bank of three and hands it over through an
// atomic; process takes the newest bank at the start of each call, so it
// never reads a bank that is being written.
class TubeMorph
{
public:
    struct Setting
    {
        int curve;
        float low, bias, high;
        float outputLevel, drive, timeConstant;
    };

    TubeMorph() noexcept;

    void setSampleRate (float rate) noexcept { sampleRate = rate; }
    void setSettings (const Setting& first, const Setting& second) noexcept;
    void setPosition (float x) noexcept;

    // Audio thread.
    void process (float* left, float* right, int count) noexcept;
    void reset() noexcept;

    float getDecayCoefficient() const noexcept;
    // The newest bank's values (audio thread, after process).
    float getActiveOutputLevel() const noexcept { return banks[front].outputLevel; }
    float getActiveDcOffset() const noexcept { return banks[front].curve.getDcOffset(); }
    float getActiveFilterCoefficient() const noexcept { return banks[front].filterCoefficient; }

private:
    struct Bank
    {
        TubeCurve curve;
        float outputLevel = 1.0f, drive = 1.0f, filterCoefficient = 0.0f;
    };

    Bank banks[3];
    int back = 0, front = 1;
    std::atomic<int> middle { 2 };   // bank index, with freshBit when newer than front
    static constexpr int freshBit = 4;

    Setting settings[2];
    float sampleRate = 44100.0f;
    float state[2] = {};
};

// Coefficients of a stage's coupling and grid filters: the stored b, the
// coefficient 1 / ((a / 220000 + 1) 0.001 rate b), the decay
// 0.01^(1 / (rate 0.01)) and, when c d is not 0, the one-pole
// (2 rate c d - 1) / (2 rate c d + 1) (else 0). A fresh record runs at
// 44.1 kHz in stereo.
struct TubeStageFilters
{
    void setFormat (float rate, int channels) noexcept { sampleRate = rate; numChannels = channels; }
    void configure (float a, float b, float c, float d) noexcept;

    float sampleRate = 44100.0f;
    int numChannels = 2;
    float state = 0.0f;
    float level = 0.0f, coefficient = 0.0f, decay = 0.0f, pole = 0.0f;
};
