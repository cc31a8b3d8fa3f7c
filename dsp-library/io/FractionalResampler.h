#pragma once

#include <cstdint>

// Resamples by any ratio with short interpolation kernels, for loading
// impulse responses and other material recorded at another rate; not a
// mastering-grade converter.
//
// step = input samples per output sample. Output k reads a window of four
// input samples s[w..w+3] at w = floor (position + k x step) with the
// fraction a = position + k x step - w, and interpolates between s[w+1] and
// s[w+2]; so output k sits at input time position + k x step + 1. After count
// outputs the window has moved consumed = floor (count x step + position)
// samples and the position keeps the fraction, so consecutive calls continue
// the stream without a seam.
//
// Kernels (all four have unity or near-unity DC gain):
//   cubic     Catmull-Rom between s1 and s2 (DC gain 1);
//   linear    s1 + (s2 - s1) a (1);
//   smoothed  a four-tap kernel that also low-passes, for steps of 1.25..2
//             (DC gain 1.0000694);
//   halving   a wider four-tap low-pass for steps of 2 and more (0.9999987).
//
// Input is read only inside the count given; samples beyond it read as 0, so
// asking for more output than the input covers cannot read past its end.
// Plain value; no allocation.
class FractionalResampler
{
public:
    enum class Kernel
    {
        cubic,
        linear,
        smoothed,
        halving
    };

    // Steps outside 1/64..64 are held there.
    void setStep (float inputPerOutput) noexcept;
    float getStep() const noexcept { return step; }

    // The fractional read position 0..1.
    void setPosition (float fraction) noexcept;
    float getPosition() const noexcept { return (float) position; }

    // Position 0, silent history, nothing consumed.
    void reset() noexcept;

    // floor (count x step + position): how far count outputs move the window.
    int inputNeeded (int count) const noexcept;
    int getConsumed() const noexcept { return consumed; }

    // count outputs from in[0..inputCount); the window starts at in[0].
    // Kernel by step: up to 1.25 cubic, 2 and more halving, above 1.5
    // smoothed, linear between. Returns the samples consumed.
    int process (float* out, int count, const float* in, int inputCount) noexcept;

    // The same for a stream cut into pieces: the four history samples stand in
    // front of in, and afterwards the history becomes the window where the
    // next output starts. Feed each call inputNeeded (count) new samples.
    // Kernel by step: below 1 cubic, 2 and more halving, above 1.25 smoothed,
    // linear between.
    int processWithHistory (float* out, int count, const float* in, int inputCount) noexcept;

    static Kernel kernelForProcess (float step) noexcept;
    static Kernel kernelForHistory (float step) noexcept;

    // One kernel, from in[0] as s[0], continuing the position. Return the
    // samples consumed.
    int interpolateCubic (float* out, int count, const float* in, int inputCount) noexcept;
    int interpolateLinear (float* out, int count, const float* in, int inputCount) noexcept;
    int interpolateSmoothed (float* out, int count, const float* in, int inputCount) noexcept;
    int interpolateHalving (float* out, int count, const float* in, int inputCount) noexcept;

    // The four weights of a kernel at fraction a (for tests and plots).
    static void weights (Kernel kernel, float a, float w[4]) noexcept;

private:
    int run (Kernel kernel, float* out, int count, const float* head, int headCount,
             const float* in, int inputCount) noexcept;

    double position = 0.0;
    float step = 1.0f;
    float history[4] = { 0, 0, 0, 0 };
    int consumed = 0;
};

// 128 outputs from 32 inputs by straight lines: out[4k + j] = s[k-1] +
// (s[k] - s[k-1]) j / 4, where s[-1] is the last input of the previous call
// (kept in previousLast). Exact on ramps, one input sample late.
void upsampleLinear4x (float* out128, const float* in32, float& previousLast) noexcept;

// out[i] = in[4i]: every fourth sample, no filtering.
void subsample4x (float* out32, const float* in128) noexcept;
