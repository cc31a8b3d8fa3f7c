#pragma once

#include "engine/dsp/VectorKernels.h"

#include <cstdint>

// The plate's fused passes: each does in one pass over a block what the
// building blocks of VectorKernels.h would do in turn. Built once per kernel
// set (PlateKernels.inl), chosen with the vector kernels.
struct PlateKernels
{
    // The plate's tank lines, in the order outputTaps takes them.
    enum TankLine { leftFirst, leftSecond, rightFirst, rightSecond, leftAllpass, rightAllpass, tankLines };

    // The plate's output taps, seven a channel (left, then right): the line
    // each reads, how far back (samples at the plate's reference rate, before
    // the size scales them), and its gain: added or taken away, and weighted
    // by Shape or not. The kernels unroll this table, so that a tap of unit
    // gain costs an add instead of a multiply-add.
    struct OutputTap
    {
        TankLine line;
        int length;
        bool subtracted;
        bool weighted;
    };
    static constexpr int tapsPerChannel = 7;
    static constexpr OutputTap taps[2][tapsPerChannel] = {
        { { leftFirst, 266, false, false }, { leftFirst, 2974, false, false }, { leftAllpass, 1913, true, false },
          { leftSecond, 1996, false, true }, { rightFirst, 1990, true, false }, { rightAllpass, 187, true, true },
          { rightSecond, 1066, true, true } },
        { { rightFirst, 353, false, false }, { rightFirst, 3627, false, false }, { rightAllpass, 1228, true, true },
          { rightSecond, 2673, false, true }, { leftFirst, 2111, true, false }, { leftAllpass, 335, true, true },
          { leftSecond, 121, true, false } }
    };

    // modulatedAllpass fed with a + b x bGain.
    std::int32_t (*modulatedAllpassMix) (float* buffer, int mask, int read, int write, std::int32_t offset,
                                         std::int32_t step, float gain, const float* a, const float* b, float bGain,
                                         float* out);

    // For each of channels (1 or 2) outputs: outs[ch] = the sum of its
    // taps x wetGain + dry[ch] x dryGain. lines[line] holds the block
    // each line wrote last (a tap read at no delay); tap i of channel ch reads
    // delays[ch x tapsPerChannel + i] samples behind it, weighted taps
    // x weight.
    void (*outputTaps) (float* const* outs, const TapRead* lines, const int* delays, float weight, int channels,
                        float wetGain, const float* const* dry, float dryGain);

    // Two second-order sections side by side, each over its own block in
    // place (coefficients and state per section as biquad's), then
    // outputTaps. steps keeps the pair's form as biquadPair's cache does.
    void (*shelvesAndOutputTaps) (const float* const* coefficients, float* const* states, float* const* blocks,
                                  PairStepCache* steps, float* const* outs, const TapRead* lines, const int* delays,
                                  float weight, int channels, float wetGain, const float* const* dry, float dryGain);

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
