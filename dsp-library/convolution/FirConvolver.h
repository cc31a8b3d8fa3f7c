#pragma once

#include "engine/dsp/AlignedMemory.h"

// A direct-form FIR over 32-sample blocks, for short kernels (up to a few
// hundred taps) where a transform would cost more than it saves.
//
//     out[i] = sum over k of taps[k] x in[i - k]
//
// The history of the last count - 1 inputs carries over from block to block.
// Besides the stored taps, a block can run with taps passed in, or crossfade
// from one set of taps to another across the block; the crossfade weights
// both sets by a window that is 1 over the middle half of the taps and fades
// as (cos + 1) / 2 over the first and last quarter (the plain forms are not
// windowed).
//
// Threads: setTaps with a new count allocates, so it belongs where allocation
// is allowed; with the same count, processing and clearing never allocate.
class FirConvolver
{
public:
    static constexpr int blockSize = 32;
    static constexpr int defaultTaps = 16;

    FirConvolver();

    FirConvolver (const FirConvolver&) = delete;
    FirConvolver& operator= (const FirConvolver&) = delete;

    // taps[0] weighs the newest sample. A new count (at least 1) reallocates,
    // rebuilds the window and clears the history.
    void setTaps (int count, const float* taps);

    int getNumTaps() const noexcept { return numTaps; }
    float getWindow (int tap) const noexcept { return window[tap]; }

    // Zeroes the history.
    void clear() noexcept;

    // With the stored taps; out may equal in.
    void process (float* out, const float* in) noexcept;

    // With getNumTaps() taps passed in, in the same order as setTaps takes them.
    void process (float* out, const float* in, const float* taps) noexcept;

    // From taps "from" at the first sample towards "to": sample i weighs "to"
    // by i / 32 and "from" by 1 - i / 32, both windowed.
    void processCrossfade (float* out, const float* in, const float* from, const float* to) noexcept;

private:
    void resize (int count);
    void appendInput (const float* in) noexcept;
    void shiftHistory() noexcept;
    void convolve (float* out, const float* reversedTaps) noexcept;

    int numTaps = 0;
    AlignedBuffer<float> reversed; // taps, newest-sample weight last
    AlignedBuffer<float> window;
    AlignedBuffer<float> history;  // numTaps - 1 older inputs, then the new block
    AlignedBuffer<float> scratch;  // taps reversed (and windowed) for the other forms
};
