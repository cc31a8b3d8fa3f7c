/*
 * Derives the oscillator's 32-bit increment from a rate or tempo and the control period. It also
 * fits the skewed triangle's two line segments to the symmetry and evaluates every shape but the
 * triangle. configure, setSampleRate and setSync all convert cycles per call through toIncrement.
 * nextOfShape reads the present phase before advancing it with a wrapping unsigned add.
 * setStartPosition places the phase directly.
 */
#include "engine/dsp/Lfo.h"

#include "engine/dsp/AudioBlock.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Truncates cycles-per-call times the full scale into a 32-bit increment,
    // wrapping like the phase does; rates above half the control rate alias.
    std::int32_t toIncrement (double cyclesPerCall) noexcept
    {
        // At 0.015 Hz and a control period of 32 / 44100 there are about 1.09e-5 cycles per call,
        // which scales to an increment of about 46,700.
        const double scaled = std::trunc (cyclesPerCall * Lfo::fullScale);
        // An infinite or NaN rate gives increment 0, so the phase stands still.
        if (! std::isfinite (scaled))
            return 0;
        // fmod keeps the sign. A negative value passes through int64 and wraps modulo 2^32 in
        // uint32, so a negative rate gives a negative increment.
        const double wrapped = std::fmod (scaled, 4294967296.0);
        return (std::int32_t) (std::uint32_t) (std::int64_t) wrapped;
    }

    std::int32_t advance (std::int32_t phase, std::int32_t step) noexcept
    {
        // The unsigned add wraps modulo 2^32 without signed overflow.
        return (std::int32_t) ((std::uint32_t) phase + (std::uint32_t) step);
    }
}

void Lfo::configure (int newShape, float rateHz, float symmetry) noexcept
{
    shape = newShape;
    rate = rateHz;
    // This takes rateHz alone, whatever sync says; a later setSync or setSampleRate recomputes the
    // increment through updateIncrement.
    increment = toIncrement ((double) controlPeriod * (double) rate);

    // NaN or infinite symmetry falls back to 0.5.
    const float s = std::isfinite (symmetry) ? std::max (0.001f, std::min (symmetry, 0.999f)) : 0.5f;
    const float c = 2.0f * s - 1.0f;
    // c mapped onto the phase scale: symmetry 0.5 gives 0, and 0.75 gives c = 0.5, about a quarter
    // turn past zero.
    skewPoint = (std::int32_t) (c * 2147450880.0f);
    // The rise runs through (-1, -1) and (c, +1). With c = 0 it is 2x + 1.
    riseSlope = 2.0f / (c + 1.0f);
    riseOffset = riseSlope - 1.0f;
    // The fall runs through (c, +1) and (1, -1). With c = 0 it is -2x + 1.
    fallSlope = -2.0f / (1.0f - c);
    fallOffset = 2.0f * c / (1.0f - c) + 1.0f;
}

// Every shape but the triangle, which next() steps itself.
float Lfo::nextOfShape() noexcept
{
    const float x = (float) phase * (1.0f / 2147483648.0f);
    const std::int32_t advanced = advance (phase, increment);
    float value = 0.0f;

    switch (shape)
    {
        case square:         value = phase < 0 ? -1.0f : 1.0f; break;
        case saw:            value = x; break;
        case sine:           value = std::sin ((float) phase * 1.4628749e-9f); break;
        case sampleAndHold:
            // A sign change between the present and the advanced phase covers both the zero
            // crossing and the wrap, so the new value is returned at once.
            if ((phase < 0) != (advanced < 0))
                heldValue = nextNoiseSample();
            value = heldValue;
            break;
        case skewedTriangle: value = phase < skewPoint ? riseSlope * x + riseOffset : fallSlope * x + fallOffset; break;
        // An unknown shape gives 0, but the phase still advances.
        default: break;
    }

    phase = advanced;
    return value;
}

void Lfo::setSampleRate (float sampleRate) noexcept
{
    // Zero, negative, NaN or infinite rates leave the previous control rate in place.
    if (! (sampleRate > 0.0f) || ! std::isfinite (sampleRate))
        return;

    // At 48000 Hz the control rate is 1500 calls per second.
    controlRate = sampleRate / 32.0f;
    controlPeriod = 32.0f / sampleRate;
    updateIncrement();
}

void Lfo::setSync (bool shouldSync, float newLengthFactor, float bpm) noexcept
{
    sync = shouldSync;
    if (newLengthFactor > 0.0f && std::isfinite (newLengthFactor))
        lengthFactor = newLengthFactor;
    if (bpm > 0.0f && std::isfinite (bpm))
        tempo = bpm;
    updateIncrement();
}

void Lfo::setStartPosition (float position) noexcept
{
    startPosition = std::isfinite (position) ? std::max (0.0f, std::min (position, 1.0f)) : 0.0f;
    // Position 0.5 gives phase 0; 0 and 1 give -2147450880 and +2147450880.
    phase = (std::int32_t) (((double) startPosition - 0.5) * fullScale);
}

void Lfo::updateIncrement() noexcept
{
    // One synced cycle lasts lengthFactor * 4 beats.
    const double hz = sync ? (double) tempo / ((double) lengthFactor * 240.0) : (double) rate;
    // At 120 bpm with lengthFactor 1 the rate is 0.5 Hz, one cycle in 2 s, which is 4 beats.
    increment = toIncrement (hz * (double) controlPeriod);
}
