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

    void reset() noexcept { s[0] = s[1] = 0; }
    void setUnity() noexcept;
    void copyCoefficientsFrom (const FirstOrderFilter& other) noexcept;

    float getB0() const noexcept { return c[0]; }
    float getB1() const noexcept { return c[1]; }
    float getA1() const noexcept { return c[2]; }

    // b0 = 1, b1 = a1 = 0: the section passes its input.
    bool isUnity() const noexcept { return c[0] == 1.0f && c[1] == 0.0f && c[2] == 0.0f; }

    // The state as two floats (x1, y1), for kernels that run several sections
    // side by side.
    float* stateArray() noexcept { return s; }

    // What running a unity section over the block would leave in its state.
    void passThrough (const float* block) noexcept { s[0] = s[1] = block[blockSize - 1]; }

    // For designs made elsewhere (a1 stored negated); the state stays.
    void setCoefficients (float newB0, float newB1, float newA1) noexcept
    {
        c[0] = newB0; c[1] = newB1; c[2] = newA1;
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
    float s[2] = {}; // x1, y1
    float c[3] = {}; // b0, b1, a1
};
