/*
 * Turns one gain change per block into a linear ramp and designs one-pole smoother coefficients.
 */
#include "engine/dsp/GainRamp.h"

void GainRamp::setTimeConstant (float rate, float seconds) noexcept
{
    sampleRate = rate;
    const long double omega = 6.2831855L / (6.283L * seconds);
    const long double k = 2.0L * rate;
    b0 = b1 = static_cast<float> (omega / (k + omega));
    a1 = static_cast<float> ((k - omega) / (k + omega));
}

const AudioBlock& GainRamp::rampTo (float target) noexcept
{
    // The ramp stops one step short of the target: 0 to 1 gives 0 .. 0.96875, and the next block
    // starts at 1.
    const float step = (target - currentGain) / AudioBlock::size;
    for (int n = 0; n < AudioBlock::size; ++n)
        ramp[n] = currentGain + static_cast<float> (n) * step;

    currentGain += static_cast<float> (AudioBlock::size) * step;
    return ramp;
}

void GainRamp::reset() noexcept
{
    currentGain = 0;
    smootherState[0] = smootherState[1] = 0;
}
