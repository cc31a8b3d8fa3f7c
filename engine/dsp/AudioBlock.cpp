/*
 * Implements the process-wide white-noise generator and the denormal-guard block built from it,
 * along with block copy and fill. It also holds the peak meter's reads and the gain-ramp kernels,
 * which step four SSE lanes at a time. Noise samples come from one shared seed, so every fill of
 * kind 2 takes the next 32 values of a single sequence.
 */
#include "engine/dsp/AudioBlock.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
    // Relaxed: instances on different threads simply interleave one sequence.
    std::atomic<std::uint32_t> noiseSeed { 1u };

    // Filled once from the shared generator, then scaled to 1e-10 so it stays far below audible
    // levels.
    AudioBlock& buildNoiseFloor() noexcept
    {
        static AudioBlock block;
        block.fill (2);
        blockScaleInPlace (block.data(), 1.0e-10f);
        return block;
    }

    // Built at load time so the noise floor always takes the first 32 values
    // of the sequence, whatever runs later.
    const AudioBlock& loadTimeNoiseFloor = noiseFloorBlock();
}

float nextNoiseSample() noexcept
{
    // One step of a linear congruential generator. The low 30 bits divided by 2^29 span [0, 2),
    // and shifting by 1 gives [-1, 1).
    std::uint32_t seed = noiseSeed.load (std::memory_order_relaxed) * 1103515245u + 12345u;
    noiseSeed.store (seed, std::memory_order_relaxed);
    return (float) (seed & 0x3fffffffu) * (1.0f / 536870912.0f) - 1.0f;
}

std::uint32_t getNoiseSeed() noexcept { return noiseSeed.load (std::memory_order_relaxed); }
void setNoiseSeed (std::uint32_t seed) noexcept { noiseSeed.store (seed, std::memory_order_relaxed); }

const AudioBlock& noiseFloorBlock() noexcept
{
    // The static reference is bound on the first call only, so the noise block is built once.
    static AudioBlock& block = buildNoiseFloor();
    return block;
}

void AudioBlock::copySamplesFrom (const float* source) noexcept
{
    std::memcpy (samples, source, sizeof samples);
}

AudioBlock& AudioBlock::copyFrom (const AudioBlock& source) noexcept
{
    // Copying onto itself is skipped; memcpy of overlapping regions is undefined.
    if (&source != this)
        std::memcpy (samples, source.samples, sizeof samples);
    return *this;
}

void AudioBlock::fill (int kind) noexcept
{
    if (kind == 2)
    {
        for (auto& s : samples)
            s = nextNoiseSample();
        return;
    }

    const float value = kind == 1 ? 1.0f : 0.0f;
    for (auto& s : samples)
        s = value;
}

void AudioBlock::setToSumWithScaled (const AudioBlock& a, const AudioBlock& b, float gain) noexcept
{
    blockMultiplyAdd (samples, a.samples, b.samples, gain);
}

float PeakMeter::getPeak() const noexcept { return peak.load (std::memory_order_relaxed); }
void PeakMeter::reset() noexcept { peak.store (0.0f, std::memory_order_relaxed); }

float PeakMeter::toDecibels (float peak) noexcept
{
    // Below 0.0001 (-80 dB) a sentinel is returned, which also keeps 0 out of log10.
    return peak < 0.0001f ? -10000.0f : 20.0f * std::log10 (peak);
}

float PeakMeter::readDecibelsAndReset() noexcept
{
    // Exchange reads and zeroes in one atomic step, so a peak written between a read and a reset
    // is never lost.
    return toDecibels (peak.exchange (0.0f, std::memory_order_relaxed));
}

namespace
{
    // from, from + step, ... for the four lanes starting at sample i.
    __m128 rampLanes (float from, float step, int i) noexcept
    {
        // _mm_set_ps lists lanes from high to low, so lane k holds from + (i + k) × step.
        const __m128 n = _mm_add_ps (_mm_set1_ps ((float) i), _mm_set_ps (3.0f, 2.0f, 1.0f, 0.0f));
        return _mm_add_ps (_mm_set1_ps (from), _mm_mul_ps (n, _mm_set1_ps (step)));
    }
}

void blockScaleRamp (float* out, const float* in, float from, float to) noexcept
{
    if (from == to)
    {
        blockScale (out, in, to);
        return;
    }

    // From 0 to 1, for example, the step is 1/32: sample 31 gets 0.96875 and the next block starts
    // at 1.
    const float step = (to - from) / (float) AudioBlock::size;
    for (int i = 0; i < AudioBlock::size; i += 4)
        _mm_store_ps (out + i, _mm_mul_ps (_mm_load_ps (in + i), rampLanes (from, step, i)));
}

void blockMultiplyAddRamp (float* out, const float* a, const float* b, float from, float to) noexcept
{
    if (from == to)
    {
        blockMultiplyAdd (out, a, b, to);
        return;
    }

    const float step = (to - from) / (float) AudioBlock::size;
    for (int i = 0; i < AudioBlock::size; i += 4)
        _mm_store_ps (out + i, _mm_add_ps (_mm_load_ps (a + i), _mm_mul_ps (_mm_load_ps (b + i), rampLanes (from, step, i))));
}
