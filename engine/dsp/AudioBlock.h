#pragma once

#include <atomic>
#include <cstdint>
#include <emmintrin.h>

// The engine's unit of work: 32 float samples at a 16-byte boundary, embedded
// by value in whoever owns it. Two consecutive blocks (an array of two) form
// a stereo pair, left then right.
//
// Blocks cannot be copied or moved: copy the samples with copyFrom instead, so
// that no object ever ends up reading another object's storage.
class AudioBlock
{
public:
    static constexpr int size = 32;

    AudioBlock() noexcept { fill (0); }
    AudioBlock (const AudioBlock&) = delete;
    AudioBlock& operator= (const AudioBlock&) = delete;

    float* data() noexcept { return samples; }
    const float* data() const noexcept { return samples; }

    float& operator[] (int i) noexcept { return samples[i]; }
    float operator[] (int i) const noexcept { return samples[i]; }

    void copySamplesFrom (const float* source) noexcept;
    AudioBlock& copyFrom (const AudioBlock& source) noexcept;

    // 1: every sample 1; 2: white noise from the shared generator; else 0.
    void fill (int kind) noexcept;
    void clear() noexcept { fill (0); }

    // this = a + b * gain
    void setToSumWithScaled (const AudioBlock& a, const AudioBlock& b, float gain) noexcept;

private:
    alignas (16) float samples[size];
};

static_assert (alignof (AudioBlock) == 16, "blocks must be 16-byte aligned");
static_assert (sizeof (AudioBlock) == AudioBlock::size * sizeof (float), "no padding inside a block");

// Six blocks in one object: 0-1 output pair, 2-3 input pair, 4-5 spare pair.
struct AudioBlockSet
{
    AudioBlock blocks[6];

    AudioBlock* outputPair() noexcept { return blocks; }
    AudioBlock* inputPair() noexcept { return blocks + 2; }
    AudioBlock* sparePair() noexcept { return blocks + 4; }
};

// Running linear peak, written by the audio thread and read and reset by
// another thread; a relaxed atomic is enough since only the value matters.
class PeakMeter
{
public:
    PeakMeter() noexcept = default;
    PeakMeter (const PeakMeter&) = delete;
    PeakMeter& operator= (const PeakMeter&) = delete;

    // Inline: four meters take a block's peak every block; a value that
    // does not raise the peak costs one load.
    void update (float blockPeakValue) noexcept
    {
        auto current = peak.load (std::memory_order_relaxed);
        while (blockPeakValue > current && ! peak.compare_exchange_weak (current, blockPeakValue, std::memory_order_relaxed))
        {
        }
    }
    float getPeak() const noexcept;
    void reset() noexcept;

    // 20 log10 (peak), or -10000 below 0.0001; the peak becomes 0.
    float readDecibelsAndReset() noexcept;

    static float toDecibels (float peak) noexcept;

private:
    std::atomic<float> peak { 0.0f };
};

// White noise in [-1, 1) from the process-wide seed (starts at 1, never reset).
float nextNoiseSample() noexcept;
std::uint32_t getNoiseSeed() noexcept;
void setNoiseSeed (std::uint32_t seed) noexcept;

// White noise at 1e-10, added to every input block to keep denormals away.
// Built once when the library loads, before any engine exists.
const AudioBlock& noiseFloorBlock() noexcept;

// Kernels over 32 samples at 16-byte boundaries; "io" is read and written.
// Kernels whose output is one of their inputs are safe in place. Inline:
// they are called many times per block, each a few instructions.
inline void blockAdd (float* out, const float* a, const float* b) noexcept
{
    for (int i = 0; i < AudioBlock::size; i += 4)
        _mm_store_ps (out + i, _mm_add_ps (_mm_load_ps (a + i), _mm_load_ps (b + i)));
}

// blockAdd with a first operand at any alignment: copying a host's samples
// in and adding to them in one pass.
inline void blockAddUnaligned (float* out, const float* anyA, const float* b) noexcept
{
    for (int i = 0; i < AudioBlock::size; i += 4)
        _mm_store_ps (out + i, _mm_add_ps (_mm_loadu_ps (anyA + i), _mm_load_ps (b + i)));
}

inline void blockScale (float* out, const float* in, float gain) noexcept
{
    const __m128 g = _mm_set1_ps (gain);
    for (int i = 0; i < AudioBlock::size; i += 4)
        _mm_store_ps (out + i, _mm_mul_ps (_mm_load_ps (in + i), g));
}

inline void blockMultiplyAdd (float* out, const float* a, const float* b, float gain) noexcept
{
    const __m128 g = _mm_set1_ps (gain);
    for (int i = 0; i < AudioBlock::size; i += 4)
        _mm_store_ps (out + i, _mm_add_ps (_mm_load_ps (a + i), _mm_mul_ps (_mm_load_ps (b + i), g)));
}

inline void blockAccumulate (float* io, const float* in) noexcept
{
    blockAdd (io, io, in);
}

inline void blockAccumulateScaled (float* io, const float* in, float gain) noexcept
{
    blockMultiplyAdd (io, io, in, gain);
}

inline void blockSubtractInPlace (float* io, const float* in) noexcept
{
    for (int i = 0; i < AudioBlock::size; i += 4)
        _mm_store_ps (io + i, _mm_sub_ps (_mm_load_ps (io + i), _mm_load_ps (in + i)));
}

inline void blockMultiplyInPlace (float* io, const float* in) noexcept
{
    for (int i = 0; i < AudioBlock::size; i += 4)
        _mm_store_ps (io + i, _mm_mul_ps (_mm_load_ps (io + i), _mm_load_ps (in + i)));
}

inline void blockScaleInPlace (float* io, float gain) noexcept
{
    blockScale (io, io, gain);
}

inline float blockPeak (const float* in) noexcept
{
    const __m128 mask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 peak = _mm_setzero_ps();
    for (int i = 0; i < AudioBlock::size; i += 4)
        peak = _mm_max_ps (peak, _mm_and_ps (_mm_load_ps (in + i), mask));

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peak);
    float result = lanes[0];
    for (int i = 1; i < 4; ++i)
        result = lanes[i] > result ? lanes[i] : result;
    return result;
}

inline float blockSumOfSquares (const float* in) noexcept
{
    __m128 sum = _mm_setzero_ps();
    for (int i = 0; i < AudioBlock::size; i += 4)
    {
        const __m128 x = _mm_load_ps (in + i);
        sum = _mm_add_ps (sum, _mm_mul_ps (x, x));
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, sum);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// The same with a gain that moves linearly over the block, sample n taking
// from + (to - from) * n / 32, so that the next block starts at to: a gain
// that changes once per block then never steps. Equal ends give exactly the
// constant kernels above.
void blockScaleRamp (float* out, const float* in, float from, float to) noexcept;
void blockMultiplyAddRamp (float* out, const float* a, const float* b, float from, float to) noexcept;
