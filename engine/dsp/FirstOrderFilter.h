#pragma once

// First-order section over 32-sample blocks: y = b0 x + b1 x1 + a1 y1 (the
// feedback coefficient stored negated).
//
// Designs map an analog prototype (a s + b) / (c s + d) by the bilinear
// transform with k = 2 x sample rate after rewriting the prototype so that the
// digital filter keeps its DC gain and reaches, at the Nyquist frequency, the
// gain the prototype has there; the plain transform would pull every shelf
// and low-pass to its s -> infinity value at Nyquist instead.
//
// A plain value embedded in its owner, zero until designed.
class FirstOrderFilter
{
public:
    static constexpr int blockSize = 32;

    // Digital coefficients of a design, in the stored-negated form.
    struct Design
    {
        long double b0, b1, a1;
    };

    // Prototype (a s + b) / (c s + d).
    struct Prototype
    {
        long double a, b, c, d;
    };

    void setSampleRate (float rate) noexcept { sampleRate = rate; }
    float getSampleRate() const noexcept { return sampleRate; }

    void reset() noexcept { x1 = y1 = 0; }
    void setUnity() noexcept;
    void copyCoefficientsFrom (const FirstOrderFilter& other) noexcept;

    float getB0() const noexcept { return b0; }
    float getB1() const noexcept { return b1; }
    float getA1() const noexcept { return a1; }

    // For designs made elsewhere (a1 stored negated); the state stays.
    void setCoefficients (float newB0, float newB1, float newA1) noexcept
    {
        b0 = newB0; b1 = newB1; a1 = newA1;
    }

    void processInPlace (float* buffer) noexcept;

    // (a s + b) / (c s + d), Nyquist-corrected.
    void setAnalog (float a, float b, float c, float d) noexcept;

    // w / (s + w)
    void setLowPass (float frequency) noexcept;

    // (gain s + w) / (s + w): 1 at DC, gain at high frequencies. A cut moves the
    // pole down by the gain so that the zero stays at the corner.
    void setHighShelf (float frequency, float gain) noexcept;

    // s / (s + w) by the plain transform, without the correction.
    void setSimpleHighPass (float frequency) noexcept;

    // The prototype rewritten for the corrected transform at sampleRate.
    static Prototype matchNyquist (Prototype p, long double sampleRate) noexcept;

    // Corrected design at sampleRate (unity when the rewritten c is 0).
    static Design designAnalog (Prototype p, long double sampleRate) noexcept;

private:
    void store (const Design& d) noexcept;

    float sampleRate = 0;
    float x1 = 0, y1 = 0;
    float b0 = 0, b1 = 0, a1 = 0;
};
