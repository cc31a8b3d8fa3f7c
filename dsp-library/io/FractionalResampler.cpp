/*
 * Every resampling entry point ends in run, which picks a templated kernel loop, writes count
 * outputs and then advances the stored fractional position by count × step. process and the
 * single-kernel interpolate forms start the window at in[0]. processWithHistory puts four saved
 * samples in front of the input, and afterwards refills them from wherever the window moved to.
 * Step, position and history carry over between calls until reset. Two fixed-size helpers, a 4x
 * linear upsampler and a plain 4x decimator, keep no state beyond the caller's previousLast.
 */
#include "dsp-library/io/FractionalResampler.h"

#include "engine/dsp/DelayLine.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace
{
    // setStep clamps every finite step into this range.
    constexpr float minimumStep = 1.0f / 64.0f;
    constexpr float maximumStep = 64.0f;

    // The smoothing kernels' weights as the library has always had them.
    constexpr float smoothOuter = 0.2037347f, smoothCentre = 0.5926f, smoothSlope = 0.3888653f;
    // In each four-tap kernel the slope terms and the outer × a terms cancel, so the taps sum to 2
    // × outer + centre at every a: 2 × 0.2037347 + 0.5926 = 1.0000694 for smoothed, and 2 ×
    // 0.24649934 + 0.507 = 0.9999987 for halving.
    constexpr float halveOuter = 0.24649934f, halveCentre = 0.507f, halveSlope = 0.26050067f;

    template <FractionalResampler::Kernel kernel>
    inline float interpolate (float s0, float s1, float s2, float s3, float a) noexcept
    {
        using K = FractionalResampler::Kernel;
        // The kernel is a template argument, so each instantiation compiles to one formula with no
        // per-sample branch; linear ignores s0 and s3.
        if constexpr (kernel == K::cubic)
            return DelayLine::interpolateCubic (s0, s1, s2, s3, a);
        else if constexpr (kernel == K::linear)
            return s1 + (s2 - s1) * a;
        else if constexpr (kernel == K::smoothed)
            return (smoothOuter - smoothOuter * a) * s0 + (smoothCentre - smoothSlope * a) * s1
                   + (smoothOuter + smoothSlope * a) * s2 + smoothOuter * a * s3;
        else
            return (halveOuter - halveOuter * a) * s0 + (halveCentre - halveSlope * a) * s1
                   + (halveOuter + halveSlope * a) * s2 + halveOuter * a * s3;
    }

    // Output k at window floor (p) and fraction p - floor (p), p = start + k step;
    // computed from k each time so that no rounding accumulates and the last
    // window agrees with floor (start + count step).
    template <FractionalResampler::Kernel kernel>
    void runKernel (float* out, int count, double start, double step, const float* head, int headCount,
                    const float* in, int inputCount) noexcept
    {
        // Maps a window index to the head samples first and then the input; anything at or past
        // inputCount reads as 0. The 64-bit index keeps w + 3 from overflowing.
        const auto at = [=] (std::int64_t i) noexcept
        {
            if (i < headCount)
                return head[i];
            i -= headCount;
            return i < inputCount ? in[i] : 0.0f;
        };

        for (int k = 0; k < count; ++k)
        {
            const double p = start + (double) k * step;
            const double whole = std::floor (p);
            const auto w = (std::int64_t) whole;
            // a lies in 0..1 because whole is the floor of p.
            const float a = (float) (p - whole);
            const std::int64_t j = w - headCount;

            // Fast path when the whole window lies inside in. Otherwise at() takes over: with
            // headCount 4 and w = 2, j = -2 and the window is head[2], head[3], in[0], in[1].
            if (j >= 0 && j + 3 < inputCount)
            {
                const float* s = in + j;
                out[k] = interpolate<kernel> (s[0], s[1], s[2], s[3], a);
            }
            else
            {
                out[k] = interpolate<kernel> (at (w), at (w + 1), at (w + 2), at (w + 3), a);
            }
        }
    }
}

void FractionalResampler::setStep (float inputPerOutput) noexcept
{
    // A NaN or infinite step becomes 1; setStep (100) stores 64.
    step = std::isfinite (inputPerOutput) ? std::clamp (inputPerOutput, minimumStep, maximumStep) : 1.0f;
}

void FractionalResampler::setPosition (float fraction) noexcept
{
    // Stored strictly below 1 so that the window start stays at floor (position + k × step)
    // without an extra whole sample; NaN or infinity gives 0.
    position = std::isfinite (fraction) ? std::clamp ((double) fraction, 0.0, 0.9999999) : 0.0;
}

void FractionalResampler::reset() noexcept
{
    position = 0.0;
    std::fill (std::begin (history), std::end (history), 0.0f);
    consumed = 0;
}

int FractionalResampler::inputNeeded (int count) const noexcept
{
    // With position 0.5, step 1.5 and count 3 this is floor (0.5 + 4.5) = 5.
    return count <= 0 ? 0 : (int) std::floor (position + (double) count * step);
}

// The two selectors differ at the boundaries: a step of 1.25 gives cubic here but linear in
// kernelForHistory, and 1.5 gives linear here but smoothed there.
FractionalResampler::Kernel FractionalResampler::kernelForProcess (float s) noexcept
{
    if (s <= 1.25f) return Kernel::cubic;
    if (s >= 2.0f) return Kernel::halving;
    if (s > 1.5f) return Kernel::smoothed;
    return Kernel::linear;
}

FractionalResampler::Kernel FractionalResampler::kernelForHistory (float s) noexcept
{
    if (s < 1.0f) return Kernel::cubic;
    if (s >= 2.0f) return Kernel::halving;
    if (s > 1.25f) return Kernel::smoothed;
    return Kernel::linear;
}

// Each tap's weight is the kernel's output for a unit impulse at that tap, which is exact because
// every kernel is linear in its four samples.
void FractionalResampler::weights (Kernel kernel, float a, float w[4]) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        float s[4] = { 0, 0, 0, 0 };
        s[i] = 1.0f;
        switch (kernel)
        {
            case Kernel::cubic:    w[i] = interpolate<Kernel::cubic> (s[0], s[1], s[2], s[3], a); break;
            case Kernel::linear:   w[i] = interpolate<Kernel::linear> (s[0], s[1], s[2], s[3], a); break;
            case Kernel::smoothed: w[i] = interpolate<Kernel::smoothed> (s[0], s[1], s[2], s[3], a); break;
            case Kernel::halving:  w[i] = interpolate<Kernel::halving> (s[0], s[1], s[2], s[3], a); break;
        }
    }
}

int FractionalResampler::run (Kernel kernel, float* out, int count, const float* head, int headCount,
                              const float* in, int inputCount) noexcept
{
    // No output leaves the position unchanged and reports nothing consumed.
    if (count <= 0)
    {
        consumed = 0;
        return 0;
    }

    // A null input reads as empty and a negative count as 0, so at() returns zeros instead of
    // touching in.
    inputCount = in != nullptr ? std::max (inputCount, 0) : 0;
    const double start = position;

    switch (kernel)
    {
        case Kernel::cubic:    runKernel<Kernel::cubic> (out, count, start, step, head, headCount, in, inputCount); break;
        case Kernel::linear:   runKernel<Kernel::linear> (out, count, start, step, head, headCount, in, inputCount); break;
        case Kernel::smoothed: runKernel<Kernel::smoothed> (out, count, start, step, head, headCount, in, inputCount); break;
        case Kernel::halving:  runKernel<Kernel::halving> (out, count, start, step, head, headCount, in, inputCount); break;
    }

    // Uses the same formula as the loop's p at k = count. From position 0.25 with step 1.5 and
    // count 2: end 3.25, consumed 3, position 0.25.
    const double end = start + (double) count * step;
    const double whole = std::floor (end);
    consumed = (int) whole;
    position = end - whole;
    return consumed;
}

int FractionalResampler::process (float* out, int count, const float* in, int inputCount) noexcept
{
    return run (kernelForProcess (step), out, count, nullptr, 0, in, inputCount);
}

int FractionalResampler::processWithHistory (float* out, int count, const float* in, int inputCount) noexcept
{
    // run reads this copy as its head, and the refill below reads from it while history is
    // overwritten.
    const float previous[4] = { history[0], history[1], history[2], history[3] };
    const int moved = run (kernelForHistory (step), out, count, previous, 4, in, inputCount);

    // The next call's first window: four samples from "moved" in history + input.
    for (int i = 0; i < 4; ++i)
    {
        // With moved = 2, the history becomes previous[2], previous[3], in[0], in[1]; with moved
        // of 4 or more it comes wholly from in[moved - 4...], with zeros past inputCount.
        const std::int64_t index = (std::int64_t) moved + i;
        if (index < 4)
            history[i] = previous[index];
        else
            history[i] = index - 4 < inputCount ? in[index - 4] : 0.0f;
    }
    return moved;
}

int FractionalResampler::interpolateCubic (float* out, int count, const float* in, int inputCount) noexcept
{
    return run (Kernel::cubic, out, count, nullptr, 0, in, inputCount);
}

int FractionalResampler::interpolateLinear (float* out, int count, const float* in, int inputCount) noexcept
{
    return run (Kernel::linear, out, count, nullptr, 0, in, inputCount);
}

int FractionalResampler::interpolateSmoothed (float* out, int count, const float* in, int inputCount) noexcept
{
    return run (Kernel::smoothed, out, count, nullptr, 0, in, inputCount);
}

int FractionalResampler::interpolateHalving (float* out, int count, const float* in, int inputCount) noexcept
{
    return run (Kernel::halving, out, count, nullptr, 0, in, inputCount);
}

//==============================================================================
void upsampleLinear4x (float* out, const float* in, float& previousLast) noexcept
{
    // Starting from the previous call's last sample makes out[4k] equal s[k - 1]; with before 0
    // and in[0] 1 the first four outputs are 0, 0.25, 0.5, 0.75.
    float before = previousLast;
    for (int k = 0; k < 32; ++k)
    {
        const float now = in[k];
        const float slope = now - before;
        out[4 * k] = before;
        out[4 * k + 1] = before + slope * 0.25f;
        out[4 * k + 2] = before + slope * 0.5f;
        out[4 * k + 3] = before + slope * 0.75f;
        before = now;
    }
    // Carried to the next call so that block boundaries join without a step; both sizes are fixed
    // at 32 inputs and 128 outputs.
    previousLast = before;
}

void subsample4x (float* out, const float* in) noexcept
{
    // Plain decimation; content above the new Nyquist frequency folds back unfiltered.
    for (int i = 0; i < 32; ++i)
        out[i] = in[4 * i];
}
