/*
 * Adds fractional-delay combs and modulated taps to the engine's DelayLine, working directly on
 * its buffer, mask, read and write positions and gain. Both processCombToDelay overloads share
 * combToDelay, which takes the loop section as a functor: the identity, or a biquad whose state
 * lives in sectionState. The comb delay is held in 20.12 fixed point, ramped per sample and stored
 * as the target for the next block's start. The modulated taps clamp start and end to
 * DelayLine::addModulatedTap's range, step linearly and return where they stopped.
 * ExtendedModulatedDelayLine::processCombLinear ramps its LFO offset the same way.
 */
#include "dsp-library/delays/ExtendedDelayLine.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

namespace
{
    constexpr double fixed12 = 4096.0;
    constexpr double fixed16 = 65536.0;

    // Clamps in 64 bits, so positions and products beyond the int32 range are limited before they
    // are narrowed.
    std::int32_t clampPosition (std::int64_t position, std::int64_t lowest, std::int64_t highest) noexcept
    {
        return (std::int32_t) std::max (lowest, std::min (position, highest));
    }
}

// Converts samples to 20.12 and holds the result between 1 sample and size - 2 (at most 2^19 - 1);
// for example, 2.5 samples gives 10240.
std::int32_t ExtendedDelayLine::limitCombDelay (double samples) const noexcept
{
    // 20.12 holds up to 2^19 samples.
    const double highest = std::min (size - 2, (1 << 19) - 1) * fixed12;
    const double lowest = fixed12;
    // NaN or infinity falls back to the 1-sample minimum.
    const double value = std::isfinite (samples) ? samples * fixed12 : lowest;
    // The inner max keeps the range non-empty when size - 2 is below 1, giving 1 sample.
    return (std::int32_t) std::max (lowest, std::min (value, std::max (lowest, highest)));
}

void ExtendedDelayLine::setCombDelay (float samples) noexcept
{
    combDelay = limitCombDelay (samples);
}

void ExtendedDelayLine::clear() noexcept
{
    DelayLine::clear();
    // The biquad section's history is cleared along with the buffer.
    std::fill (std::begin (sectionState), std::end (sectionState), 0.0f);
}

template <typename Section>
void ExtendedDelayLine::combToDelay (float* out, const float* in, float targetDelay, Section section) noexcept
{
    // The round trip through samples is exact in double, so an in-range combDelay comes back
    // unchanged.
    const std::int32_t start = limitCombDelay (combDelay * (1.0 / fixed12));
    const std::int32_t target = limitCombDelay (targetDelay);
    // 64-bit, so difference x 32 cannot overflow.
    const std::int64_t difference = (std::int64_t) target - start;

    float* const b = buffer.data();
    const float g = gain;
    int w = writePosition;

    for (int k = 0; k < blockSize; ++k)
    {
        // The last sample of the block reads exactly at the target.
        const auto d = (std::int32_t) (start + difference * (k + 1) / blockSize);
        // Delay 1 reads the sample written just before w; at size - 2 the older neighbour is still
        // an already-written sample, never w itself.
        const int p = (w - (d >> 12)) & mask;
        const float t = (float) (d & 0xfff) * (1.0f / 4096.0f);
        const float delayed = b[p] + (b[(p - 1) & mask] - b[p]) * t;

        const float x = in[k];
        const float y = section (delayed);
        // Written after the read, so the section's output is fed back while the input enters
        // unfiltered.
        b[w] = g * y + x;
        out[k] = y;
        w = (w + 1) & mask;
    }

    combDelay = target;
    writePosition = w;
    // The read position advances by one block, as the write position does.
    readPosition = (readPosition + blockSize) & mask;
}

void ExtendedDelayLine::processCombToDelay (float* out, const float* in, float targetDelay) noexcept
{
    combToDelay (out, in, targetDelay, [] (float v) { return v; });
}

void ExtendedDelayLine::processCombToDelay (float* out, const float* in, float targetDelay,
                                            const BiquadFilter::Coefficients& c) noexcept
{
    // The lambda holds a pointer into sectionState, so the filter history carries across blocks.
    float* const s = sectionState;
    combToDelay (out, in, targetDelay, [s, c] (float x)
    {
        const float y = c.b0 * x + c.b1 * s[0] + c.b2 * s[1] + c.a1 * s[2] + c.a2 * s[3];
        s[1] = s[0];
        s[0] = x;
        s[3] = s[2];
        s[2] = y;
        return y;
    });
}

void ExtendedDelayLine::processCombVariable (float* out, const float* in, const float* delays) noexcept
{
    float* const b = buffer.data();
    const float g = gain;
    int w = writePosition;

    const float highest = (float) std::max (1, size - 2);

    for (int k = 0; k < blockSize; ++k)
    {
        // Each sample is clamped on its own; a non-finite delay reads at 1 sample.
        const float d = std::isfinite (delays[k]) ? std::clamp (delays[k], 1.0f, highest) : 1.0f;
        // d is at least 1, so truncation is the floor.
        const int whole = (int) d;
        const float t = d - (float) whole;
        const int p = (w - whole) & mask;
        const float y = b[p] + (b[(p - 1) & mask] - b[p]) * t;

        const float x = in[k];
        b[w] = g * y + x;
        out[k] = y;
        w = (w + 1) & mask;
    }

    writePosition = w;
    readPosition = (readPosition + blockSize) & mask;
}

std::int32_t ExtendedDelayLine::readModulatedTap (float* out, std::int32_t startOffset, float endDelay,
                                                  float tapGain) const noexcept
{
    std::memset (out, 0, sizeof (float) * blockSize);
    // Zeroes out first, then adds through the inherited addModulatedTap and returns its end
    // position.
    return addModulatedTap (out, startOffset, endDelay, tapGain);
}

template <bool overwrite>
std::int32_t ExtendedDelayLine::modulatedTapLinear (float* out, std::int32_t startOffset, float endDelay,
                                                    float tapGain) const noexcept
{
    // The limits of DelayLine::addModulatedTap, so both reads move alike.
    const std::int64_t lowest = (std::int64_t) minimumModulatedDelay * 65536;
    const std::int64_t highest = std::max (lowest, (std::int64_t) std::min (size - blockSize - 3, 32767) * 65536);

    // Non-finite gives 0, later raised to the lowest limit; the clamp to the int32 range makes the
    // cast to int64 well defined.
    double end = std::isfinite (endDelay) ? (double) endDelay * fixed16 : 0.0;
    end = std::max (-2147483648.0, std::min (end, 2147483647.0));

    const std::int32_t start = clampPosition (startOffset, lowest, highest);
    const std::int32_t target = clampPosition ((std::int64_t) end, lowest, highest);
    // Truncated, so the tap can stop short of the target: from 65536 to 65636 the step is 3 and
    // the position ends at 65632.
    const auto step = (std::int32_t) (((std::int64_t) target - start) / blockSize);

    // Sample k of the tap reads relative to sample k of the block last written.
    const int base = writePosition - blockSize;
    std::int32_t position = start;

    for (int k = 0; k < blockSize; ++k)
    {
        const float value = linearAt (base + k, position) * tapGain;
        out[k] = overwrite ? value : out[k] + value;
        position += step;
    }

    // start + 32 x step, to be passed back as the next block's startOffset.
    return position;
}

std::int32_t ExtendedDelayLine::readModulatedTapLinear (float* out, std::int32_t startOffset, float endDelay,
                                                        float tapGain) const noexcept
{
    return modulatedTapLinear<true> (out, startOffset, endDelay, tapGain);
}

std::int32_t ExtendedDelayLine::addModulatedTapLinear (float* out, std::int32_t startOffset, float endDelay,
                                                       float tapGain) const noexcept
{
    return modulatedTapLinear<false> (out, startOffset, endDelay, tapGain);
}

//==============================================================================
void ExtendedModulatedDelayLine::processCombLinear (float* out, const float* in) noexcept
{
    // The allpass's limits: at least two samples behind the write position,
    // the older neighbour no older than the buffer.
    const std::int64_t lowest = (std::int64_t) (minimumModulatedDelay - delay) * 65536;
    const std::int64_t highest = std::max (lowest, (std::int64_t) (size - 3 - delay) * 65536);

    // The target is depth x the LFO's next value, truncated and clamped.
    const std::int32_t target = clampPosition ((std::int64_t) (lfo.next() * depth), lowest, highest);
    // The present offset is re-clamped so the ramp starts inside the present limits.
    currentOffset = clampPosition (currentOffset, lowest, highest);
    offsetStep = (std::int32_t) (((std::int64_t) target - currentOffset) / blockSize);

    float* const b = buffer.data();
    const float g = gain;
    int r = readPosition;
    int w = writePosition;

    for (int k = 0; k < blockSize; ++k)
    {
        // Reads behind the read position rather than the write position; the two advance together.
        const int p = (r - (currentOffset >> 16)) & mask;
        const float t = (float) (currentOffset & 0xffff) * (1.0f / 65536.0f);
        const float y = b[p] + (b[(p - 1) & mask] - b[p]) * t;

        const float x = in[k];
        b[w] = g * y + x;
        out[k] = y;
        currentOffset += offsetStep;
        r = (r + 1) & mask;
        w = (w + 1) & mask;
    }

    readPosition = r;
    writePosition = w;
}
