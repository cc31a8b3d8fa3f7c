#pragma once

#include "engine/dsp/VectorKernels.h"

struct FilterLanes;

// One list of early-reflection taps of the source reverb's units as their
// fused pass takes it: the taps on the source line (by delay behind the
// block last written) and the diffusers, one or two, after their sum.
struct SourceTapList
{
    const int* delays;
    const float* gains;
    int count;
    int numDiffusers;
    LineBlock diffusers[2];
};

// The source reverb's fused passes: in one pass over a block what the
// building blocks of VectorKernels.h would do in turn. Built once per kernel
// set (SourceKernels.inl), chosen with the vector kernels.
struct SourceKernels
{
    // One output side of a unit's early sound: out += count taps on the line
    // (buffer, mask, the block last written starting at base) in their order,
    // as SpacesKernels::lineTaps; then for each list in turn: its taps summed
    // from zero, through its diffusers in turn (as DelayLine::processAllpass),
    // added to out. The diffusers' positions are left for the caller to move on.
    // reach: no delay, direct or in a list, is longer (where it is at most
    // base and the newest block lies in one piece, no tap wraps).
    void (*earlySide) (float* out, const float* buffer, int mask, int base, const int* delays, const float* gains,
                       int count, const SourceTapList* lists, int numLists, int reach);


    // As FilterLanes::process. In the fast set up to three lanes of a single
    // second-order section run as stereo pairs (biquadPair's forms; an odd
    // last lane beside a copy of itself where its form is factored, else on
    // its own), rather than side by side: no turning of the blocks, shorter
    // chains.
    void (*filterLanes) (FilterLanes& lanes, float* const* blocks);

    // As FilterLanes::process where every lane has lane 0's design (the
    // source's decays). In the fast set lanes of a single first-order section
    // run each along its own block, eight samples at a time, on the one scan
    // made from lane 0's design: no turning of the blocks, and no comparing
    // of the lanes' designs block after block.
    void (*sharedFirstOrderLanes) (FilterLanes& lanes, float* const* blocks);
};

namespace solavin2::baselineKernels { extern const SourceKernels sourceKernelSet; }
namespace solavin2::avx2FmaKernels { extern const SourceKernels sourceKernelSet; }

inline const SourceKernels& sourceKernels() noexcept
{
    return kernelsForActiveLevel (solavin2::baselineKernels::sourceKernelSet, solavin2::avx2FmaKernels::sourceKernelSet);
}
