#pragma once

// Second-order section over 32-sample blocks, direct form I.
//
// Designs come from analog prototypes H(s) by the bilinear transform with
// k = 2 x sample rate and no prewarping, so a corner at f lands at
// (fs / pi) atan (pi f / fs). They are computed in long double and stored as
// float; the feedback coefficients are stored negated:
//     y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2
//
// A plain value embedded in its owner: everything starts at zero (silent until
// designed), designs touch only coefficients, so a design while running takes
// effect at the next sample and the state carries over.
class BiquadFilter
{
public:
    static constexpr int blockSize = 32;

    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };

    void setSampleRate (float rate) noexcept { sampleRate = rate; }
    float getSampleRate() const noexcept { return sampleRate; }

    // Clears the last two inputs and outputs; the design stays.
    void reset() noexcept;

    // b0 = 1, all other coefficients 0.
    void setUnity() noexcept;

    // Takes the other section's coefficients and sample rate; the state stays
    // this filter's own (one design, one section per channel).
    void copyCoefficientsFrom (const BiquadFilter& other) noexcept;

    Coefficients getCoefficients() const noexcept { return { c[0], c[1], c[2], c[3], c[4] }; }

    // b0 = 1 and every other coefficient 0: the section passes its input.
    bool isUnity() const noexcept { return c[0] == 1.0f && c[1] == 0.0f && c[2] == 0.0f && c[3] == 0.0f && c[4] == 0.0f; }

    // The design as five floats (b0, b1, b2, a1, a2) and the state as four
    // (x1, x2, y1, y2), for kernels that run several sections side by side.
    const float* coefficientArray() const noexcept { return c; }
    float* stateArray() noexcept { return s; }

    // What running a unity section over the block would leave in its state.
    void passThrough (const float* block) noexcept;

    // For designs made elsewhere (the stored-negated form above); the state stays.
    void setCoefficients (const Coefficients& design) noexcept
    {
        c[0] = design.b0; c[1] = design.b1; c[2] = design.b2; c[3] = design.a1; c[4] = design.a2;
    }

    void process (float* output, const float* input) noexcept;
    void processInPlace (float* buffer) noexcept;

    // H(s) = (a s^2 + b s + c) / (d s^2 + e s + f)
    void setAnalogBilinear (float a, float b, float c, float d, float e, float f) noexcept;

    // damping is 1 / Q
    void setLowPass (float frequency, float damping) noexcept;
    void setHighPass (float frequency, float damping) noexcept;

    // Boost or cut of gainDb at frequency; below 0.01 dB the section is unity.
    void setPeak (float gainDb, float frequency, float q) noexcept;

    // Gain gainDb below (low shelf) or above (high shelf) the corner, 1 on the
    // other side; q1 damps the root pair that moves with the gain, q2 the
    // pair that stays at the corner.
    void setLowShelf (float gainDb, float frequency, float q1, float q2) noexcept;
    void setHighShelf (float gainDb, float frequency, float q1, float q2) noexcept;

    // Linear gain g1 at DC and g2 at high frequencies, 1 between the corners.
    // The bilinear transform places the corners as given (prewarp them); with
    // nyquistMatched the shelf is instead two first-order sections, each with
    // the first-order Nyquist correction, for corners near or above Nyquist.
    void setTwoFrequencyShelf (float f1, float g1, float f2, float g2, bool nyquistMatched = false) noexcept;

    // Product of two first-order prototypes (a s + b) / (c s + d), each with
    // the first-order Nyquist correction, at this filter's sample rate.
    void setFirstOrderPair (float a1, float b1, float c1, float d1,
                            float a2, float b2, float c2, float d2) noexcept;

private:
    void design (long double a, long double b, long double c,
                 long double d, long double e, long double f) noexcept;

    void store (long double b0, long double b1, long double b2, long double a1, long double a2) noexcept;

    float s[4] = {};  // x1, x2, y1, y2
    float c[5] = {};  // b0, b1, b2, a1, a2
    float sampleRate = 0;
};
