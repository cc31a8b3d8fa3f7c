/*
 * Implements a block-driven gate envelope, a per-sample peak-hold detector and a feedback
 * saturator, each of whose setters stores a parameter and recomputes the values derived from it.
 * The gate decides once per block, from the block peak, whether to attack, and then writes
 * per-sample gains. The detector follows |x| per sample and then smooths the whole block in place.
 * The saturator applies a gain that depends on its envelope to each sample, then clips the whole
 * block.
 */
#include "dsp-library/dynamics/LevelDetectors.h"

#include "dsp-library/filters/FilterVariants.h"
#include "engine/dsp/Levels.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int blockSize = AudioBlock::size;
    constexpr float silence = 1.0e-5f;

    float attackFor (float rate, float seconds) noexcept { return 1.0f - std::pow (10.0f, -2.0f / (rate * seconds)); }
    // A per-sample factor that multiplies a level down by 100 (40 dB) over rate x seconds samples;
    // 0.2 s at 44100 Hz is about 0.99948.
    float releaseFor (float rate, float seconds) noexcept { return std::pow (10.0f, -2.0f / (rate * seconds)); }

    int samplesFor (float rate, float seconds) noexcept
    {
        const float n = rate * seconds;
        // NaN and non-positive times give 0; the cap keeps the result inside an int.
        return n >= 1.0e9f ? 1000000000 : n > 0.0f ? (int) n : 0;
    }
}

//==============================================================================
GateEnvelope::GateEnvelope() noexcept
{
    updateCoefficients();
}

void GateEnvelope::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    updateCoefficients();
}

void GateEnvelope::setThreshold (float dB) noexcept
{
    thresholdDb = dB;
    updateCoefficients();
}

void GateEnvelope::setAttack (float seconds) noexcept
{
    attackSeconds = seconds;
    updateCoefficients();
}

void GateEnvelope::setRelease (float seconds) noexcept
{
    releaseSeconds = seconds;
    updateCoefficients();
}

void GateEnvelope::setHold (float seconds) noexcept
{
    holdSeconds = seconds;
    updateCoefficients();
}

void GateEnvelope::updateCoefficients() noexcept
{
    threshold = decibelsToGain (thresholdDb);
    attack = attackFor (sampleRate, attackSeconds);
    release = releaseFor (sampleRate, releaseSeconds);
    holdLength = samplesFor (sampleRate, holdSeconds);
}

void GateEnvelope::process (float* gain, const float* input) noexcept
{
    // The counter is the count of samples since the last loud block; with a 0.1 s hold (4410
    // samples), the 138th quiet block is the first to release.
    if (blockPeak (input) > threshold)
        holdCounter = 0;
    else if (holdCounter < holdCeiling)
        holdCounter += blockSize;

    float e = envelope;
    // Attack runs in loud blocks and in quiet blocks while the hold lasts.
    if (holdCounter < holdLength)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            e += (1.0f - e) * attack;
            gain[i] = e;
        }
    }
    else if (e == 0.0f)
    {
        std::fill (gain, gain + blockSize, 0.0f); // closed: nothing to release
    }
    else
    {
        for (int i = 0; i < blockSize; ++i)
        {
            e *= release;
            gain[i] = e;
        }
        // The snap to 0 happens after the block is written, so the next block takes the all-zero
        // branch.
        if (e < silence)
            e = 0.0f;
    }
    envelope = e;
}

const AudioBlock& GateEnvelope::process (const float* input) noexcept
{
    process (gainBlock.data(), input);
    // Returns the internal block, which the next call overwrites.
    return gainBlock;
}

//==============================================================================
PeakHoldDetector::PeakHoldDetector() noexcept
{
    update();
}

void PeakHoldDetector::setSampleRate (float rate) noexcept { sampleRate = rate; update(); }
void PeakHoldDetector::setHold (float seconds) noexcept { holdSeconds = seconds; update(); }
void PeakHoldDetector::setRelease (float seconds) noexcept { releaseSeconds = seconds; update(); }
void PeakHoldDetector::setSmoothing (float seconds) noexcept { smoothingSeconds = seconds; update(); }

void PeakHoldDetector::update() noexcept
{
    holdLength = samplesFor (sampleRate, holdSeconds);
    release = releaseFor (sampleRate, releaseSeconds);
    smoother.setSampleRate (sampleRate);
    setSimpleLowPassOmega (smoother, 1.0f / smoothingSeconds);
}

void PeakHoldDetector::reset() noexcept
{
    envelope = 0.0f;
    holdCounter = 0;
    smoother.reset();
}

void PeakHoldDetector::process (float* out, const float* in) noexcept
{
    for (int i = 0; i < blockSize; ++i)
    {
        const float x = std::abs (in[i]);
        // A new peak is taken at once, with no attack, and reloads the hold.
        if (x > envelope)
        {
            holdCounter = holdLength;
            envelope = x;
        }
        else if (holdCounter <= 0)
            envelope += (x - envelope) * release;
        else
            --holdCounter;
        out[i] = envelope;
    }
    // Each in[i] is read before out[i] is written, so the in-place smoothing also works when out
    // equals in.
    smoother.processInPlace (out);
}

//==============================================================================
DynamicSaturator::DynamicSaturator() noexcept
{
    setSampleRate (44100.0f);
}

void DynamicSaturator::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    // Resets attack, release and the clipper to their defaults, so custom settings must be applied
    // again after a rate change.
    setAttack (0.3f);
    setRelease (0.07f);
    clipper.configure (Waveshaper::quadraticKnees, 1.4f, -1.4f, 0.7f, -0.7f);
}

void DynamicSaturator::setAttack (float seconds) noexcept { attack = attackFor (sampleRate, seconds); }
void DynamicSaturator::setRelease (float seconds) noexcept { release = releaseFor (sampleRate, seconds); }

void DynamicSaturator::setReleaseNatural (float seconds) noexcept
{
    release = std::pow (2.718f, -1.0f / (sampleRate * seconds));
}

void DynamicSaturator::setClipLevel (float x) noexcept
{
    clipper.configure (Waveshaper::quadraticKnees, x, -x, x * 0.5f, -x * 0.5f);
}

void DynamicSaturator::process (float* samples, float drive) noexcept
{
    const float gain = inputGain * drive;
    float e = envelope;
    for (int i = 0; i < blockSize; ++i)
    {
        // Uses the envelope of the previous sample; at an envelope of 0.5 the gain factor is
        // e^-1.5, about 0.22.
        const float y = samples[i] * gain * std::exp (-12.0f * e * e * e);
        const float level = std::abs (y);
        // Attack moves towards the level; release only multiplies the envelope down.
        e = level >= e ? e + (level - e) * attack : e * release;
        samples[i] = y * outputGain;
    }
    envelope = e < silence ? 0.0f : e;
    // Clips after the output gain, over the whole block.
    clipper.process (samples, blockSize);
}
