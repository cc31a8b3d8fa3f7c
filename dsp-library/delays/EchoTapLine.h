#pragma once

#include "engine/dsp/AlignedMemory.h"

#include <cstdint>

// A delay line read by up to 32 fixed taps: the spring reverb's train of
// echoes. The size is a power of two and a multiple of the 32-sample block,
// so a written block never wraps. Read positions wrap by masking an unsigned
// index, so no delay can read outside the buffer; delays are limited to
// 0..size-32 (a longer one would reach samples the block has just written
// over), and every delay in that range reads the sample exactly that far
// behind each output sample, also across the wrap.
//
// The buffer is allocated in the constructor; nothing allocates afterwards.
// Plain value, one owner thread (the audio thread).
class EchoTapLine
{
public:
    static constexpr int blockSize = 32;
    static constexpr int maxTaps = 32;

    // size is rounded up to a power of two of at least one block.
    explicit EchoTapLine (int size);

    EchoTapLine (const EchoTapLine&) = delete;
    EchoTapLine& operator= (const EchoTapLine&) = delete;

    // Zeroes the buffer and the write index.
    void clear() noexcept;

    // Copies count (limited to 0..32) delays in samples and gains; delays are
    // limited to 0..getLongestDelay(). Taps beyond count are silent. A tap
    // that keeps its delay glides to its new gain over the next block (no
    // step in the echoes); a tap with a new delay starts at its new gain.
    void setTaps (int count, const int* delays, const float* gains) noexcept;

    // Writes the 32 input samples, then out[n] = sum of gain x the sample
    // lying delay behind input n, for every tap.
    void process (float* out, const float* in) noexcept;

    // The 32 samples lying delay behind the block last written.
    void readTap (float* out, int delay) const noexcept;

    int getSize() const noexcept { return (int) (mask + 1); }
    int getLongestDelay() const noexcept { return (int) (mask + 1) - blockSize; }
    int getTapCount() const noexcept { return count; }
    int getTapDelay (int tap) const noexcept { return delays[tap]; }
    float getTapGain (int tap) const noexcept { return gains[tap]; }

private:
    // Adds gain x 32 samples from start on (wrapping) into out; with a step,
    // the gain of sample n is gain + step (n + 1).
    void addRun (float* out, std::uint32_t start, float gain, float step = 0.0f) const noexcept;

    AlignedBuffer<float> buffer;
    std::uint32_t mask = 0;
    std::uint32_t writeIndex = 0;
    int count = 0;
    int delays[maxTaps] = {};
    float gains[maxTaps] = {};
    float startGains[maxTaps] = {}; // where each gain glides from in the next block
};
