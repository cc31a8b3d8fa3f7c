#pragma once

#include "engine/dsp/VectorKernels.h"

// The engine's full-rate spine, one 32-sample block of a stereo pair, in
// fused passes: the input pass and the output mix. Built once per kernel set
// (SpineKernels.inl), chosen with the vector kernels.
struct SpineKernels
{
    // The input pass: out[ch] = (host[ch] + noise) x gain (host at any
    // alignment, out and noise 16-byte aligned), with each channel's peak
    // magnitude and sum of squares, reduced as blockPeak and
    // blockSumOfSquares reduce them in both sets (so the gate decides alike).
    // Returns a bit per channel (1 left, 2 right) that has a sample beyond
    // limit or not a number.
    int (*input) (float* const* out, const float* const* host, const float* noise, float gain, float limit,
                  float* peaks, float* sumsOfSquares);

    // The stereo mix of gains that stay: with w the wet pair (scaled first by
    // wetGain when scaleWet) and d the dry pair,
    //     out[0] = w0 pan[0] + w1 pan[2] + d0 dry[0] + d1 dry[2],
    //     out[1] = w0 pan[1] + w1 pan[3] + d0 dry[1] + d1 dry[3],
    // summed in that order (the fast set fuses); peaks gets each output's
    // peak magnitude. Every block 16-byte aligned.
    void (*mix) (float* const* out, const float* const* wet, const float* const* dry, const float* pan,
                 const float* dry4, float wetGain, bool scaleWet, float* peaks);

    // The wet lanes (lanes.process on wet, both channels) and then the mix
    // above with the wet gain applied, in one pass where the lanes are a
    // stereo first-order section followed by unity ones (the wet shelf with
    // the EQ off); the wet pair is then left as it was. Otherwise the two in turn.
    // With pan null (the source reverb's dry matrix in place of the pans),
    // each wet channel goes to its own output and dry4 is the matrix:
    //     out[c] = w_c wetGain + d0 dry4[c] + d1 dry4[2 + c], summed in that order.
    // With the mix, the wet pair's energy (pairEnergy) is checked: when it
    // is not below runawayEnergy the call returns false and leaves the lanes
    // and the wet pair as they were (out and peaks then hold anything).
    bool (*lanesAndMix) (FilterLanes& lanes, float* const* out, float* const* wet, const float* const* dry,
                         const float* pan, const float* dry4, float wetGain, float runawayEnergy, float* peaks);
};

// The energy of a stereo block: both channels' sums of squares, each summed
// as blockSumOfSquares sums it. Out of line (SpineKernels.cpp), built
// without the fast set's flags, so that every set sums it alike.
float pairEnergy (const float* left, const float* right) noexcept;

namespace solavin2::baselineKernels { extern const SpineKernels spineKernelSet; }
namespace solavin2::avx2FmaKernels { extern const SpineKernels spineKernelSet; }

inline const SpineKernels& spineKernels() noexcept
{
    return kernelsForActiveLevel (solavin2::baselineKernels::spineKernelSet, solavin2::avx2FmaKernels::spineKernelSet);
}
