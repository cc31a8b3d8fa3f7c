#pragma once

#include "engine/dsp/VectorKernels.h"

#include <cstdint>

// One block of a swept tap: its cubic read lies start (16.16) behind the
// block's first sample and moves by step per sample, as modulatedTap reads.
struct SweptTapRead
{
    std::int32_t start;
    std::int32_t step;
    float gain;
};

// The room's and the inverse's tap patterns: every tap of one line into one
// output in a single pass, the sum held in registers, instead of a call per
// run of taps with the output stored and loaded between them. Built once
// per kernel set (TapPatternKernels.inl), chosen with the vector kernels.
struct TapPatternKernels
{
    // Sums into out, in this order: fixed tap 0 over out with overwrite
    // (else out itself), the swept taps (as modulatedTap), then the other
    // fixed taps (as taps). Fixed tap i reads the 32 samples positions[i]
    // behind the block starting at base in the line (buffer, mask), at
    // gains[i] x gain.
    void (*patternTaps) (float* out, const float* buffer, int mask, int base, const int* positions,
                         const float* gains, float gain, int numFixed, const SweptTapRead* swept, int numSwept,
                         bool overwrite);
};

namespace solavin2::baselineKernels { extern const TapPatternKernels tapPatternKernelSet; }
namespace solavin2::avx2FmaKernels { extern const TapPatternKernels tapPatternKernelSet; }

inline const TapPatternKernels& tapPatternKernels() noexcept
{
    return kernelsForActiveLevel (solavin2::baselineKernels::tapPatternKernelSet,
                                  solavin2::avx2FmaKernels::tapPatternKernelSet);
}
