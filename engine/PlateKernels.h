#pragma once

#include "engine/dsp/VectorKernels.h"

#include <cstdint>

// The plate's fused passes: each does in one pass over a block what the
// building blocks of VectorKernels.h would do in turn. Built once per kernel
// set (PlateKernels.inl), chosen with the vector kernels.
struct PlateKernels
{
    // The most output taps per channel tapsWetDry sums.
    static constexpr int maxWetDryTaps = 8;
    // The count the plate uses, whose sums run unrolled.
    static constexpr int usualTaps = 7;

    // modulatedAllpass fed with a + b x bGain.
    std::int32_t (*modulatedAllpassMix) (float* buffer, int mask, int read, int write, std::int32_t offset,
                                         std::int32_t step, float gain, const float* a, const float* b, float bGain,
                                         float* out);

    // For each of channels (1 or 2) outputs: outs[ch] = the sum of its count
    // taps (at most eight; taps[ch count] on, as taps with overwrite) x
    // wetGain + dry[ch] x dryGain.
    void (*tapsWetDry) (float* const* outs, const TapRead* taps, int count, int channels, float wetGain,
                        const float* const* dry, float dryGain);

    // Two second-order sections side by side, each over its own block in
    // place (coefficients and state per section as biquad's), and then
    // tapsWetDry with at most eight taps per channel, in one pass. steps
    // keeps the pair's form as biquadPair's cache does.
    void (*shelvesAndTaps) (const float* const* coefficients, float* const* states, float* const* blocks,
                            PairStepCache* steps, float* const* outs, const TapRead* taps, int count, int channels,
                            float wetGain, const float* const* dry, float dryGain);

    // A first-order section (as firstOrder), then the allpass chain (as
    // VectorKernels::allpassChain), fed with a comb (as comb) fed with the
    // input's mono sum (left + right) x gain, or left x gain where right is
    // null.
    void (*monoCombFirstOrderAllpassChain) (const float* left, const float* right, float gain, const LineBlock& comb,
                                            const float* coefficients, float* state, const LineBlock* lines,
                                            int count, float* out);

    // The same first-order section and allpass chain fed with a block (in
    // and out may be the same).
    void (*firstOrderAllpassChain) (const float* in, const float* coefficients, float* state, const LineBlock* lines,
                                    int count, float* out);
};

namespace solavin2::baselineKernels { extern const PlateKernels plateKernelSet; }
namespace solavin2::avx2FmaKernels { extern const PlateKernels plateKernelSet; }

inline const PlateKernels& plateKernels() noexcept
{
    return kernelsForActiveLevel (solavin2::baselineKernels::plateKernelSet, solavin2::avx2FmaKernels::plateKernelSet);
}
