#pragma once

#include "engine/dsp/AlignedMemory.h"

// One transform length with its tables, for the convolution stages. The
// forward transform and the scaled inverse come whole or in steps; a staged
// transform gives exactly the same values as the whole one.
//
// Thread contract: built on a loading thread; the transforms then only read
// the plan, so a loading thread may transform with it while the audio thread does.
class RealFftPlan
{
public:
    RealFftPlan() noexcept = default;
    RealFftPlan (const RealFftPlan&) = delete;
    RealFftPlan& operator= (const RealFftPlan&) = delete;

    // Allocates the tables for length n (a power of two, at least 4) and
    // fills them with one forward transform of a scratch buffer. Throws
    // std::bad_alloc; false (and nothing built) for an unsupported length.
    bool build (int n);

    int size() const noexcept { return n; }
    int stepCount() const noexcept { return steps; }

    void forward (float* a) noexcept;
    // The inverse of forward: the unscaled inverse times 2/n.
    void inverseScaled (float* a) noexcept;

    // One step of each; true when the step finished the transform. The
    // inverse takes the 2/n in at step 0; 2/n is a power of two, so scaling
    // before, during or after the transform gives the same bits.
    bool forwardStep (float* a, int step) noexcept;
    bool inverseStep (float* a, int step) noexcept;

private:
    int n = 0;
    int steps = 0;
    AlignedBuffer<int> ip;
    float scale = 0.0f;
    AlignedBuffer<float> w;
};

// Products of spectra in the packing of RealFft (bin 0 holds the two real
// values R[0] and R[n/2]; bins 1.. are complex).
//
// out = x y over a whole spectrum of n floats.
void spectrumMultiply (float* out, const float* x, const float* y, int n) noexcept;
// out += x y for bins 0 .. bins-1, bin 0 being the two real values.
void spectrumMultiplyAdd (float* out, const float* x, const float* y, int bins) noexcept;
// out += x y as plain complex products for bins 0 .. bins-1 of the pointers
// given (for ranges inside a spectrum: no real-bin special case).
void spectrumMultiplyAddRange (float* out, const float* x, const float* y, int bins) noexcept;
