#pragma once

#include "engine/dsp/VectorKernels.h"

#include <cstdint>

// One feedback channel of the spaces and source reverbs as their fused pass
// takes it:
// the allpass (modulated where step or offset say so), the delay after it
// and the block the loop carries over.
struct SpacesChannelBlock
{
    LineBlock allpass;
    bool modulated;
    std::int32_t offset; // a modulated allpass's offset and step (16.16), as modulatedAllpass takes them
    std::int32_t step;
    LineBlock delay;     // its gain is not used
    float* loop;
};

// The spaces and source reverbs' fused passes: in one pass over a block what the building
// blocks of VectorKernels.h would do in turn. Built once per kernel set
// (SpacesKernels.inl), chosen with the vector kernels.
struct SpacesKernels
{
    // One side's feedback channels, each in order: loop += w, through its
    // allpass (allpass, or modulatedAllpass whose offset after the block
    // goes back into the channel) and its delay (as DelayLine::process; the
    // delay's output becomes the loop); then sum += loop x gain. The lines'
    // positions are left for the caller to move on.
    void (*channels) (const float* w, SpacesChannelBlock* channels, int count, float* sum, float gain);


    // out = the sum of count taps in their order from silence, tap i the 32
    // samples delays[i] behind the block starting at base in the line
    // (wrapping by mask) times gains[i]: as taps with the reads made from
    // those. (Not out += : a block cleared just before would be read back
    // in wider pieces than it was written, which stalls.) reach: no delay
    // is longer (where it is at most base and the newest block lies in one
    // piece, no tap wraps).
    void (*lineTaps) (float* out, const float* buffer, int mask, int base, const int* delays, const float* gains,
                      int count, int reach);

    // The two sides' sums onto the outputs: left += sumLeft x near, then
    // += sumRight x far; right += sumLeft x far, then += sumRight x near.
    void (*mix) (float* left, float* right, const float* sumLeft, const float* sumRight, float near, float far);
};

namespace solavin2::baselineKernels { extern const SpacesKernels spacesKernelSet; }
namespace solavin2::avx2FmaKernels { extern const SpacesKernels spacesKernelSet; }

inline const SpacesKernels& spacesKernels() noexcept
{
    return kernelsForActiveLevel (solavin2::baselineKernels::spacesKernelSet, solavin2::avx2FmaKernels::spacesKernelSet);
}
