/*
 * Derives the follower's coefficients from the stored times and sample rate and runs the three
 * detection modes over shared state: envelope, the hold counter and the smoother. Each setter
 * stores its time and recomputes only its own coefficients, while setSampleRate recomputes all of
 * them. processBlockPeak and processPeakHold both pass through smooth, so they share its history.
 */
#include "dsp-library/dynamics/EnvelopeFollower.h"

#include "engine/dsp/AudioBlock.h"

#include <algorithm>
#include <cmath>

namespace
{
    // e and 2 pi as the follower has always written them.
    constexpr double e = 2.7185;
    constexpr double twoPi = 6.2831855;

    // Rejects NaN, infinities, zero and negative values.
    bool usable (float x) noexcept { return std::isfinite (x) && x > 0.0f; }
}

EnvelopeFollower::EnvelopeFollower() noexcept
{
    setSampleRate (44100.0f, 1);
}

float EnvelopeFollower::coefficientFor (float seconds, float samples, float rate) noexcept
{
    // A coefficient of 1 moves the envelope straight to its target.
    if (! usable (seconds) || ! usable (rate))
        return 1.0f; // no time: follow at once
    // For 1 ms at 44100 Hz per sample: 1 - e^(-1/44.1), about 0.0224.
    return (float) (1.0 - std::pow (e, -(double) samples / ((double) rate * seconds)));
}

void EnvelopeFollower::setSampleRate (float rate, int channels) noexcept
{
    // An unusable rate keeps the previous one, but the channel count and every coefficient are
    // still updated.
    if (usable (rate))
        sampleRate = rate;
    numChannels = channels >= 2 ? 2 : 1;
    controlRate = sampleRate / (float) blockSize;
    updateAttack();
    updateRelease();
    updateHold();
}

void EnvelopeFollower::setTime (float seconds) noexcept
{
    attackTime = seconds;
    updateAttack();
}

void EnvelopeFollower::setReleaseTime (float seconds) noexcept
{
    releaseTime = seconds;
    updateRelease();
}

void EnvelopeFollower::setHoldTime (float seconds) noexcept
{
    holdTime = seconds;
    updateHold();
}

void EnvelopeFollower::applyPreset (Preset preset) noexcept
{
    setTime (preset == Preset::fast ? 0.0014f : 0.023f);
    setReleaseTime (0.67f);
}

void EnvelopeFollower::updateAttack() noexcept
{
    attackPerSample = coefficientFor (attackTime, 1.0f, sampleRate);
    attackPerBlock = coefficientFor (attackTime, (float) blockSize, sampleRate);

    // One-pole low-pass at the control rate by the plain bilinear transform;
    // without an attack time, the mean of the last two values.
    if (! usable (attackTime))
    {
        // b0 = 0.5 with a1 = 0 outputs (x + previous x) / 2.
        smootherB0 = 0.5f;
        smootherA1 = 0.0f;
        return;
    }
    // For 0.023 s at 44100 Hz: omega is about 109.3, k is 2756.25, b0 is about 0.0381 and a1 is
    // about 0.924.
    const double omega = twoPi / (2.5 * attackTime);
    const double k = 2.0 * controlRate;
    smootherB0 = (float) (omega / (k + omega));
    smootherA1 = (float) ((k - omega) / (k + omega));
}

void EnvelopeFollower::updateRelease() noexcept
{
    releasePerSample = coefficientFor (releaseTime, 1.0f, sampleRate);
    releasePerBlock = coefficientFor (releaseTime, (float) blockSize, sampleRate);
}

void EnvelopeFollower::updateHold() noexcept
{
    // Truncated to whole samples; non-finite or non-positive times give 0, and the result is
    // capped at 1e9 to fit an int.
    const double samples = std::isfinite (holdTime) && holdTime > 0.0f ? std::trunc ((double) sampleRate * holdTime) : 0.0;
    holdLength = samples > 1.0e9 ? 1000000000 : (int) samples;
}

void EnvelopeFollower::reset() noexcept
{
    envelope = 0.0f;
    holdCounter = 0;
    smootherX1 = smootherY1 = 0.0f;
}

float EnvelopeFollower::smooth (float x) noexcept
{
    // b1 equals b0, so the input pair is summed once; a1 is stored negated and is therefore added.
    const float y = smootherB0 * (x + smootherX1) + smootherA1 * smootherY1;
    smootherX1 = x;
    smootherY1 = y;
    return y;
}

float EnvelopeFollower::processBlockPeak (const float* const* channels) noexcept
{
    float level = blockPeak (channels[0]);
    if (numChannels == 2)
        level = 0.5f * (level + blockPeak (channels[1]));

    // Attack when the block level is above the envelope, release otherwise.
    envelope += (level - envelope) * (level > envelope ? attackPerBlock : releasePerBlock);
    return smooth (envelope);
}

void EnvelopeFollower::processSamples (float* envelopeOut, const float* in) noexcept
{
    float env = envelope;
    for (int i = 0; i < blockSize; ++i)
    {
        const float x = std::fabs (in[i]);
        env += (x - env) * (x > env ? attackPerSample : releasePerSample);
        envelopeOut[i] = env;
    }
    envelope = env;
}

float EnvelopeFollower::processPeakHold (const float* in) noexcept
{
    float env = envelope;
    int counter = holdCounter;
    // During release, the envelope decays by this factor instead of moving towards |x|.
    const float fall = 1.0f - releasePerSample;

    for (int i = 0; i < blockSize; ++i)
    {
        const float x = std::fabs (in[i]);
        if (x > env)
        {
            env += (x - env) * attackPerSample;
            // Each rise reloads the hold, so the fall starts only after holdLength samples with no
            // rise.
            counter = holdLength;
        }
        else if (counter > 0)
            --counter;
        else
            env *= fall;

        env = std::max (env, peakHoldFloor);
    }

    envelope = env;
    holdCounter = counter;
    // Only the block's last value is smoothed, once per block.
    return smooth (env);
}
