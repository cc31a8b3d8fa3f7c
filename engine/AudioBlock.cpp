/*
 * Fixed-size sample blocks, a shared linear congruential noise source, a faint noise-floor block
 * drawn from it once, and a lock-free peak meter. The floor is built during static initialization,
 * so it takes the sequence's earliest values before any caller draws noise.
 */
#include "AudioBlock.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
    // Relaxed: instances on different threads simply interleave one sequence.
    std::atomic<std::uint32_t> noiseSeed { 1u };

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
    std::uint32_t seed = noiseSeed.load (std::memory_order_relaxed) * 1103515245u + 12345u;
    noiseSeed.store (seed, std::memory_order_relaxed);
    // The low 30 bits scaled by 2^-29 span [0, 2), so the sample lies in [-1, 1); bits equal to
    // 2^29 give 0.
    return (float) (seed & 0x3fffffffu) * (1.0f / 536870912.0f) - 1.0f;
}

std::uint32_t getNoiseSeed() noexcept { return noiseSeed.load (std::memory_order_relaxed); }
void setNoiseSeed (std::uint32_t seed) noexcept { noiseSeed.store (seed, std::memory_order_relaxed); }

const AudioBlock& noiseFloorBlock() noexcept
{
    static AudioBlock& block = buildNoiseFloor();
    return block;
}

void AudioBlock::copySamplesFrom (const float* source) noexcept
{
    std::memcpy (samples, source, sizeof samples);
}

AudioBlock& AudioBlock::copyFrom (const AudioBlock& source) noexcept
{
    // Skips self-copy, since memcpy on overlapping memory is undefined.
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

void PeakMeter::update (float value) noexcept
{
    auto current = peak.load (std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop ends once the stored peak is at least value.
    while (value > current && ! peak.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

float PeakMeter::getPeak() const noexcept { return peak.load (std::memory_order_relaxed); }
void PeakMeter::reset() noexcept { peak.store (0.0f, std::memory_order_relaxed); }

float PeakMeter::toDecibels (float peak) noexcept
{
    // Below 0.0001, which is -80 dB, returns -10000 rather than a log that reaches minus infinity
    // at zero.
    return peak < 0.0001f ? -10000.0f : 20.0f * std::log10 (peak);
}

float PeakMeter::readDecibelsAndReset() noexcept
{
    // The exchange reads and clears in one step, so no update between the read and the reset is
    // lost.
    return toDecibels (peak.exchange (0.0f, std::memory_order_relaxed));
}
