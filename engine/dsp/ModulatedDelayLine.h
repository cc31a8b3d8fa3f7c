#pragma once

#include "engine/dsp/DelayLine.h"
#include "engine/dsp/Lfo.h"

#include <algorithm>
#include <cstdint>
#include <limits>

// A delay line whose allpass delay follows a triangle LFO: the extra delay is
// kept in 16.16 fixed point, moves linearly from one LFO value to the next
// within each block and is read with cubic interpolation.
class ModulatedDelayLine : public DelayLine
{
public:
    ModulatedDelayLine() : ModulatedDelayLine (defaultLength) {}
    explicit ModulatedDelayLine (int maximumLength);

    // lengthReaching for a delay whose read swings up to depthSamples further.
    static constexpr int lengthSwinging (int delaySamples, int depthSamples) noexcept
    {
        return lengthReaching (delaySamples + depthSamples + interpolationReach);
    }

    // The LFO's control rate becomes sampleRate / 32.
    void setSampleRate (float sampleRate) noexcept { lfo.setSampleRate (sampleRate); }

    // A symmetric triangle at rateHz swinging the delay by +-depthSamples.
    void setModulation (int depthSamples, float rateHz) noexcept;

    // The deepest swing setModulation will be given until the line is next
    // cleared, so that its ring holds it from the start (a deeper one grows
    // the ring when it comes).
    void limitSwing (int depthSamples) noexcept;

    // Clears the line and starts the LFO at startPosition (0..1 over a cycle).
    void reset (float startPosition) noexcept;

    // The allpass of DelayLine::processAllpass with the modulated delay.
    // The delay never falls below two samples, whatever the depth.
    void processAllpass (float* out, const float* in) noexcept;

    std::int32_t getCurrentOffset() const noexcept { return currentOffset; }
    float getDepth() const noexcept { return depth; }
    const Lfo& getLfo() const noexcept { return lfo; }

protected:
    // 16.16 offsets hold at most this many samples.
    static constexpr int deepestSwing = 32767;

    // The cubic read's neighbours lie up to this far beyond its position.
    static constexpr int interpolationReach = 4;

    // Where the offset (16.16) may lie: the total delay (line delay +
    // offset) stays within the samples already written, at least two behind
    // the write position so that the newest interpolation neighbour is never
    // a whole buffer old, and the oldest neighbour no older than the buffer.
    // Set by the delay and the ring alone.
    //
    // Held in 32 bits, each limit saturated there: while the ring holds the
    // delay (0..size-1, on every line that processes) the lowest is at most
    // 2 * 65536 and the highest at least -2 * 65536, so a 32-bit value
    // clamped between them never leaves the 32 bits; saturation keeps the
    // order of limits and values, so the clamp gives what the exact limits
    // give.
    struct OffsetLimits
    {
        std::int32_t lowest, highest;
    };

    OffsetLimits offsetLimits() const noexcept
    {
        // The highest never below the lowest, taken on the samples.
        return { saturatedOffset (minimumModulatedDelay - delay),
                 saturatedOffset (std::max (minimumModulatedDelay, size - 3) - delay) };
    }

    // samples * 65536 saturated to 32 bits (-32768 * 65536 is the lowest
    // 32-bit value itself).
    static std::int32_t saturatedOffset (int samples) noexcept
    {
        return samples > deepestSwing ? std::numeric_limits<std::int32_t>::max()
                                      : std::max (samples, -deepestSwing - 1) * 65536;
    }

    // Moves the LFO one block on and sets the offset's step towards it.
    // Here where it is called: a few operations per line per block, which
    // a call's overhead matched. The limits stay in 64 bits here: cheaper
    // than saturating them at every step. The swing's target lies within
    // +-depth (the triangle within +-1, depth at most 32767 * 65536, the
    // product rounded no further out), so it converts to 32 bits; the step
    // is taken from the 64-bit difference, which two offsets far apart can
    // take beyond 32 bits.
    void stepModulation() noexcept
    {
        const std::int64_t lowest = (std::int64_t) (minimumModulatedDelay - delay) * 65536;
        const std::int64_t highest = std::max (lowest, (std::int64_t) (size - 3 - delay) * 65536);
        const auto limit = [lowest, highest] (std::int64_t offset)
        {
            return (std::int32_t) std::max (lowest, std::min (offset, highest));
        };

        const std::int32_t target = limit ((std::int32_t) lfo.nextTriangleTimes (scaledDepth));
        currentOffset = limit (currentOffset);
        offsetStep = (std::int32_t) (((std::int64_t) target - currentOffset) / blockSize);
    }

    Lfo lfo;
    std::int32_t currentOffset = 0;
    std::int32_t offsetStep = 0;
    float depth = 0.0f;
    float scaledDepth = 0.0f;  // Lfo::triangleAmplitude (depth)
};
