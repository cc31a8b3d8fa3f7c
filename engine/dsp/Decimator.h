#pragma once

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/VectorKernels.h"

// Reduces 64 or 128 full-rate samples to 32 for a reverb that runs at half or
// a quarter of the rate: a fixed anti-alias low-pass, then a symmetric FIR
// evaluated only at the kept samples.
//
// The FIRs are linear-phase with a delay of 11.5 (2x) or 31.5 (4x) full-rate
// samples; the low-pass adds under two samples more at low frequencies.
// The designs are fixed for 88.2 and 176.4 kHz; at 96 and 192 kHz everything
// scales with the rate.
class Decimator
{
public:
    Decimator() noexcept;

    // Clears the FIR history and the low-pass state.
    void reset() noexcept;

    void decimate2x (float* out32, const float* in64) noexcept;
    void decimate4x (float* out32, const float* in128) noexcept;

    // Both channels' decimators at once, their anti-alias filters side by
    // side: the same result as each one's own call (with the fast kernels,
    // within their rounding).
    static void decimate2x (Decimator* pair, float* const* out32, const float* const* in64) noexcept;
    static void decimate4x (Decimator* pair, float* const* out32, const float* const* in128) noexcept;

    // decimate2x for half a block: two calls give what one decimate2x gives
    // for the same 64 samples, for callers that work in 32-sample blocks.
    void decimate2xHalfBlock (float* out16, const float* in32) noexcept;

    static constexpr int history4x = 63;
    static constexpr int history2x = 23;

private:
    static void antiAliasPair (Decimator* pair, BiquadFilter Decimator::* filter, PairStepCache Decimator::* steps,
                               int history, int blocks, const float* const* in) noexcept;
    void decimate2xFrom (float* out, const float* in, int numInputs) noexcept;

    // FIR history of the previous call followed by the newly filtered block.
    float buffer[history4x + 128] = {};
    BiquadFilter antiAlias4x;
    BiquadFilter antiAlias2x;

    // The pair's anti-alias filters as the fast kernels run them side by
    // side (the designs never change); the first of a pair keeps them.
    PairStepCache antiAlias4xSteps;
    PairStepCache antiAlias2xSteps;
};
