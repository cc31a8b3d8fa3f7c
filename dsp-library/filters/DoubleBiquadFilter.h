#pragma once

// Double-precision twins of the engine's BiquadFilter and FirstOrderFilter,
// for sections whose poles sit so close to the unit circle that float
// coefficients or state would move them (very low corners at high rates).
// Same conventions: direct form I over 32 samples, a1 and a2 stored negated,
// designs by the bilinear transform with k = 2 x sample rate.
//
// Plain values embedded in their owners, zero (silent) until designed.
class DoubleBiquadFilter
{
public:
    static constexpr int blockSize = 32;

    void setSampleRate (double rate) noexcept { sampleRate = rate; }
    double getSampleRate() const noexcept { return sampleRate; }
    void reset() noexcept { x1 = x2 = y1 = y2 = 0; }
    void setUnity() noexcept;
    void setCoefficients (double b0, double b1, double b2, double a1, double a2) noexcept;

    void processInPlace (double* buffer) noexcept;
    void process (double* out, const float* in) noexcept;
    void process (float* out, const double* in) noexcept;

    // (a s^2 + b s + c) / (d s^2 + e s + f), plain bilinear.
    void setAnalogBilinear (double a, double b, double c, double d, double e, double f) noexcept;

    // The product of two Nyquist-corrected first-order prototypes (a s + b) / (c s + d).
    void setFirstOrderPair (double a1, double b1, double c1, double d1,
                            double a2, double b2, double c2, double d2) noexcept;

    // As setAnalog (BiquadFilter&, ...) in FilterVariants.h.
    void setAnalog (double a, double b, double c, double d, double e, double f) noexcept;

    double magnitude (double frequency) const noexcept;

    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };
    Coefficients getCoefficients() const noexcept { return { b0, b1, b2, a1, a2 }; }

private:
    template <typename In, typename Out>
    void run (Out* out, const In* in) noexcept;

    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double sampleRate = 0;
};

class DoubleFirstOrderFilter
{
public:
    static constexpr int blockSize = 32;

    void setSampleRate (double rate) noexcept { sampleRate = rate; }
    double getSampleRate() const noexcept { return sampleRate; }
    void reset() noexcept { x1 = y1 = 0; }
    void setCoefficients (double b0, double b1, double a1) noexcept;

    void processInPlace (double* buffer) noexcept;
    void process (double* out, const float* in) noexcept;
    void process (float* out, const double* in) noexcept;

    // (a s + b) / (c s + d), plain bilinear; c = 0 gives unity.
    void setAnalogBilinear (double a, double b, double c, double d) noexcept;

    // (a s + b) / (c s + d) with the engine's Nyquist correction (FirstOrderFilter::setAnalog).
    void setAnalog (double a, double b, double c, double d) noexcept;

    double magnitude (double frequency) const noexcept;

    double getB0() const noexcept { return b0; }
    double getB1() const noexcept { return b1; }
    double getA1() const noexcept { return a1; }

private:
    template <typename In, typename Out>
    void run (Out* out, const In* in) noexcept;

    double sampleRate = 0;
    double x1 = 0, y1 = 0;
    double b0 = 0, b1 = 0, a1 = 0;
};
