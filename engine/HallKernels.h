#pragma once

#include "engine/dsp/VectorKernels.h"

// The hall's fused passes: taps summed in one pass with gains that glide,
// and taps placed on a few lines by position. Built once per kernel set
// (HallKernels.inl), chosen with the vector kernels.
struct HallKernels
{
    // The most taps tapsAllpass sums.
    static constexpr int maxAllpassTaps = 4;

    // taps with gains that move: tap i's from taps[i].gain at the block's
    // first sample towards endGains[i] (a constant gain where the two are
    // equal; constant gains without endGains), as blockScaleRamp and
    // blockMultiplyAddRamp ramp. Like taps, out may be one of the taps.
    void (*rampedTaps) (float* out, const TapRead* taps, const float* endGains, int count, bool overwrite);

    // Taps on a few lines, over out: lines[l] reads line l's block last
    // written (its gain unused), and tap i the samples positions[i] further
    // back in line lineOf[i], at gains[i] (moving to endGains[i], as
    // rampedTaps, when endGains is given).
    void (*lineTaps) (float* out, const TapRead* lines, const int* lineOf, const int* positions, const float* gains,
                      const float* endGains, int count);

    // An allpass (as VectorKernels::allpass on line's block) fed with the sum
    // of count taps (as taps with overwrite, 1 to maxAllpassTaps), into
    // out, in one pass: the sum stays in registers. out may be one of the
    // taps; the line's positions are left for the caller to move on.
    void (*tapsAllpass) (float* out, const TapRead* taps, int count, const LineBlock& line);
};

namespace solavin2::baselineKernels { extern const HallKernels hallKernelSet; }
namespace solavin2::avx2FmaKernels { extern const HallKernels hallKernelSet; }

inline const HallKernels& hallKernels() noexcept
{
    return kernelsForActiveLevel (solavin2::baselineKernels::hallKernelSet, solavin2::avx2FmaKernels::hallKernelSet);
}
