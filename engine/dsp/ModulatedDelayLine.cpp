/*
 * Sets up the modulated line's LFO and turns a depth in samples into a 16.16 amplitude, growing
 * the reach beyond the delay when a swing needs it. Resetting restarts the offset at the LFO's
 * first value. processAllpass first sets the offset's per-sample step towards the next LFO value.
 * It then lets the vector kernel run the allpass, which returns the offset it reached.
 */
#include "engine/dsp/ModulatedDelayLine.h"

#include "engine/dsp/VectorKernels.h"

#include <algorithm>

ModulatedDelayLine::ModulatedDelayLine (int maximumLength)
    : DelayLine (maximumLength)
{
    // Defaults that hold until setSampleRate and setModulation are called.
    lfo.setSampleRate (44100.0f);
    lfo.configure (Lfo::triangle, 0.015f, 0.5f);
}

void ModulatedDelayLine::setModulation (int depthSamples, float rateHz) noexcept
{
    const int samples = std::max (0, std::min (depthSamples, deepestSwing));
    // A depth of 10 samples becomes 655360 in 16.16.
    depth = (float) samples * 65536.0f;
    scaledDepth = Lfo::triangleAmplitude (depth);
    lfo.configure (Lfo::triangle, rateHz, 0.5f);
    // The reach only grows here and never shrinks.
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
    // The offset starts at the LFO's value, so the first block has no jump; this call also moves
    // the LFO one block on.
    currentOffset = (std::int32_t) (depth * lfo.next());
    offsetStep = 0;
}

void ModulatedDelayLine::processAllpass (float* out, const float* in) noexcept
{
    // The step must be set before the kernel reads it, and the offset the kernel returns is the
    // start of the next block.
    stepModulation();
    currentOffset = vectorKernels().modulatedAllpass (buffer.data(), mask, readPosition, writePosition, currentOffset,
                                                       offsetStep, gain, in, out);
    advance();
}
