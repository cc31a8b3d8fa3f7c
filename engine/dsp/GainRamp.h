#pragma once

#include "engine/dsp/AudioBlock.h"

// Turns a gain change into a linear 32-sample ramp, so that a gain that moves
// once per block never steps audibly. Holds the block it fills.
class GainRamp
{
public:
    // Designs the one-pole smoother of time constant t. The ramp itself does
    // not use it; it is kept for owners that smooth per sample.
    void setTimeConstant (float sampleRate, float seconds) noexcept;

    // Samples current + n (target - current) / 32, n = 0..31; the current gain
    // becomes the target.
    const AudioBlock& rampTo (float target) noexcept;

    // Current gain and smoother state back to 0.
    void reset() noexcept;

    float getCurrentGain() const noexcept { return currentGain; }

    // Where the next ramp starts: an owner that scaled the block by other
    // means until now hands over its last gain, so the ramp does not jump.
    void setCurrentGain (float gain) noexcept { currentGain = gain; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    float currentGain = 0;
    float sampleRate = 0;
    float smootherState[2] = { 0, 0 };
    float b0 = 0, b1 = 0, a1 = 0;
    AudioBlock ramp;
};
