#include "engine/dsp/ModulatedDelayLine.h"

#include "engine/dsp/VectorKernels.h"

#include <algorithm>

ModulatedDelayLine::ModulatedDelayLine (int maximumLength)
    : DelayLine (maximumLength)
{
    lfo.setSampleRate (44100.0f);
    lfo.configure (Lfo::triangle, 0.015f, 0.5f);
}

namespace
{
    // The cubic read's neighbours lie up to this far beyond its position.
    constexpr int interpolationReach = 4;
    // 16.16 positions hold at most this many samples.
    constexpr int deepestSwing = 32767;
}

void ModulatedDelayLine::setModulation (int depthSamples, float rateHz) noexcept
{
    const int samples = std::max (0, std::min (depthSamples, deepestSwing));
    depth = (float) samples * 65536.0f;
    lfo.configure (Lfo::triangle, rateHz, 0.5f);
    if (samples + interpolationReach > beyondDelay)
        setReachBeyondDelay (samples + interpolationReach);
}

void ModulatedDelayLine::limitSwing (int depthSamples) noexcept
{
    setReachBeyondDelay (std::max (0, std::min (depthSamples, deepestSwing)) + interpolationReach);
}

void ModulatedDelayLine::reset (float startPosition) noexcept
{
    clear();
    lfo.setStartPosition (startPosition);
    currentOffset = (std::int32_t) (depth * lfo.next());
    offsetStep = 0;
}

void ModulatedDelayLine::stepModulation() noexcept
{
    // The total delay (line delay + offset) stays within the samples already
    // written: at least two behind the write position so that the newest
    // interpolation neighbour is never a whole buffer old, and the oldest
    // neighbour no older than the buffer.
    const std::int64_t lowest = (std::int64_t) (minimumModulatedDelay - delay) * 65536;
    const std::int64_t highest = std::max (lowest, (std::int64_t) (size - 3 - delay) * 65536);
    const auto limit = [lowest, highest] (std::int64_t offset)
    {
        return (std::int32_t) std::max (lowest, std::min (offset, highest));
    };

    const std::int32_t target = limit ((std::int64_t) (lfo.next() * depth));
    currentOffset = limit (currentOffset);
    offsetStep = (std::int32_t) (((std::int64_t) target - currentOffset) / blockSize);
}

void ModulatedDelayLine::processAllpass (float* out, const float* in) noexcept
{
    stepModulation();
    currentOffset = vectorKernels().modulatedAllpass (buffer.data(), mask, readPosition, writePosition, currentOffset,
                                                       offsetStep, gain, in, out);
    advance();
}
