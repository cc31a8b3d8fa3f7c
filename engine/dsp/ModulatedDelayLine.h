#pragma once

#include "engine/dsp/DelayLine.h"
#include "engine/dsp/Lfo.h"

#include <algorithm>
#include <cstdint>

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
    // The cubic read's neighbours lie up to this far beyond its position.
    static constexpr int interpolationReach = 4;

    // Where the offset (16.16) may lie: the total delay (line delay +
    // offset) stays within the samples already written, at least two behind
    // the write position so that the newest interpolation neighbour is never
    // a whole buffer old, and the oldest neighbour no older than the buffer.
    // Set by the delay and the ring alone.
    struct OffsetLimits
    {
        std::int64_t lowest, highest;
    };

    OffsetLimits offsetLimits() const noexcept
    {
        const std::int64_t lowest = (std::int64_t) (minimumModulatedDelay - delay) * 65536;
        return { lowest, std::max (lowest, (std::int64_t) (size - 3 - delay) * 65536) };
    }

    // Moves the LFO one block on and sets the offset's step towards it.
    // Here where it is called: a few operations per line per block, which
    // a call's overhead matched.
    void stepModulation() noexcept { stepModulationWithin (offsetLimits()); }

    // The same with the limits taken before (offsetLimits, for as long as
    // neither the delay nor the ring changed).
    void stepModulationWithin (const OffsetLimits& limits) noexcept
    {
        const auto limit = [limits] (std::int64_t offset)
        {
            return (std::int32_t) std::max (limits.lowest, std::min (offset, limits.highest));
        };

        const std::int32_t target = limit ((std::int64_t) (lfo.next() * depth));
        currentOffset = limit (currentOffset);
        offsetStep = (std::int32_t) (((std::int64_t) target - currentOffset) / blockSize);
    }

    Lfo lfo;
    std::int32_t currentOffset = 0;
    std::int32_t offsetStep = 0;
    float depth = 0.0f;
};
