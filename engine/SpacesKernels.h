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

// The tone's second-order recursion (BiquadFilter's design: y = b0 x + b1 x1
// + b2 x2 + a1 y1 + a2 y2) in closed form over eight samples: output k of
// eight is the sum of the eight feed-forward terms' weights fromInput[j][k]
// (the recursion's impulse response, k - j samples on), of the last output
// before the eight times fromLast[k] and of the step to it from the one
// before (y1 - y2) times fromStep[k]. The recursion then waits on its
// outputs once per eight samples rather than at every sample. Weighted as
// y1 and y2, two poles near one (a low Lo Cut and a low Hi Cut) would give
// weights near 8 and -7 whose sum cancels; the last output and its step
// keep the weights near 1 and the step small. Only the AVX2 set reads them.
struct ToneBlockForm
{
    static constexpr int span = 8;
    alignas (32) float fromInput[span][span] {};
    alignas (32) float fromLast[span] {};
    alignas (32) float fromStep[span] {};

    // From a design's five floats (b0, b1, b2, a1, a2), in double.
    void derive (const float* design) noexcept
    {
        const double a1 = design[3], a2 = design[4];
        double response[span + 1];
        response[0] = 1.0;
        response[1] = a1;
        for (int k = 2; k <= span; ++k)
            response[k] = a1 * response[k - 1] + a2 * response[k - 2];
        for (int j = 0; j < span; ++j)
            for (int k = 0; k < span; ++k)
                fromInput[j][k] = k >= j ? (float) response[k - j] : 0.0f;
        // y1 response[k + 1] + y2 a2 response[k], with y2 = y1 - step.
        for (int k = 0; k < span; ++k)
        {
            fromLast[k] = (float) (response[k + 1] + a2 * response[k]);
            fromStep[k] = (float) (-a2 * response[k]);
        }
    }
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

    // The same for a side whose channels' paths were decided when their
    // blocks were kept (KeptSideBlocks, ChannelLines.h): the odd channels
    // alone modulated, each plain allpass's write none or a block or more
    // after its read, each delay's write and read a block or more apart
    // both ways, and every plain allpass's and every delay's read on a
    // multiple of the block (never across the ring's end): only where their
    // writes lie is checked.
    void (*channelsDecided) (const float* w, SpacesChannelBlock* channels, int count, float* sum, float gain);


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

    // The tone over a block (in may be out): as BiquadFilter::process with
    // the design and state given (x1, x2, y1, y2); the AVX2 set in eights
    // through form, which must be derived from design.
    void (*tone) (const float* design, float* state, const ToneBlockForm& form, const float* in, float* out);
};

namespace solavin2::baselineKernels { extern const SpacesKernels spacesKernelSet; }
namespace solavin2::avx2FmaKernels { extern const SpacesKernels spacesKernelSet; }

inline const SpacesKernels& spacesKernels() noexcept
{
    return kernelsForActiveLevel (solavin2::baselineKernels::spacesKernelSet, solavin2::avx2FmaKernels::spacesKernelSet);
}
