#include "engine/dsp/NoiseGate.h"

#include "engine/dsp/Levels.h"

#include <algorithm>
#include <cmath>

NoiseGate::NoiseGate() noexcept
{
    setAttackTime (0.002f);
    setReleaseTime (0.5f);
    setHoldTime (0.3f);
    updateCurve();
    // Until the owner sets a threshold the gate behaves as at its section's
    // default rather than at whatever levels happened to be there.
    updateThresholds();
}

void NoiseGate::reset() noexcept
{
    open = 0;
    holdCounter = 0;
    envelope = 0;
}

void NoiseGate::setThreshold (float decibels) noexcept
{
    threshold = decibels;
    updateThresholds();
}

void NoiseGate::updateThresholds() noexcept
{
    closeLevel = decibelsToGain (threshold - hysteresis * 0.5f);
    openLevel = decibelsToGain (threshold + hysteresis * 0.5f);

    // The level (sqrt a + sqrt b) / 2 lies between sqrt (a + b) / 2 and
    // sqrt ((a + b) / 2); the margin covers the roundings of the square
    // roots, the sums and these bounds (a few parts in 10^7).
    constexpr double margin = 1.0e-5;
    quietSums = (float) (2.0 * (double) openLevel * (double) openLevel * (1.0 - margin));
    loudSums = (float) (4.0 * (double) closeLevel * (double) closeLevel * (1.0 + margin));
}

void NoiseGate::setAttackTime (float seconds) noexcept
{
    attackTime = seconds;
    attackStep = AudioBlock::size / (sampleRate * seconds);
}

void NoiseGate::setReleaseTime (float seconds) noexcept
{
    releaseStep = AudioBlock::size / (sampleRate * seconds);
}

void NoiseGate::setHoldTime (float seconds) noexcept
{
    // The count must fit an int with room for the counter's last step.
    constexpr float longest = 1.0e9f;
    const float samples = (attackTime + seconds) * sampleRate;
    holdLength = samples >= longest ? static_cast<int> (longest)
               : samples > 0.0f     ? static_cast<int> (samples)
                                    : 0;
}

void NoiseGate::updateCurve() noexcept
{
    if (shape == powerLaw)
    {
        curveParameter = std::pow (6.0f, (slope - 0.5f) * 2.0f);
    }
    else if (shape == logistic)
    {
        // Rescale the logistic so that envelope 0 gives gain 0 and 1 gives 1.
        const float steepness = slope * 10.0f + 4.0f;
        curveParameter = steepness;
        logisticOffset = 1.0f / (1.0f + std::exp (steepness * 0.5f));
        logisticScale = 1.0f / (1.0f / (1.0f + std::exp (-steepness * 0.5f)) - logisticOffset);
    }
}

float NoiseGate::process (const AudioBlock* inputPair, float* gain) noexcept
{
    const float sums[2] = { blockSumOfSquares (inputPair[0].data()), blockSumOfSquares (inputPair[1].data()) };
    return process (sums, gain);
}

float NoiseGate::detectorLevel (const float* sumsOfSquares) noexcept
{
    return (std::sqrt (sumsOfSquares[0]) + std::sqrt (sumsOfSquares[1])) * 0.5f;
}

float NoiseGate::process (const float* sumsOfSquares, float* gain) noexcept
{
    const float level = detectorLevel (sumsOfSquares);
    decide (level);
    moveEnvelope (gain);
    return level;
}

void NoiseGate::follow (const float* sumsOfSquares, float* gain) noexcept
{
    // Not a number on either side fails both tests and takes the level.
    const float sums = sumsOfSquares[0] + sumsOfSquares[1];
    const bool keeps = open != 0 ? sums >= loudSums : sums < quietSums;
    if (! keeps)
        decide (detectorLevel (sumsOfSquares));
    moveEnvelope (gain);
}

void NoiseGate::decide (float level) noexcept
{
    if (open != 0 && closeLevel > level)
        open = 0;
    else if (open == 0 && level > openLevel)
        open = 1;
}

void NoiseGate::moveEnvelope (float* gain) noexcept
{
    bool attacking = true;
    if (open != 0)
        holdCounter = 0;
    else if (holdCounter < holdLength)
        holdCounter += AudioBlock::size;
    else
        attacking = false;

    if (attacking)
    {
        envelope = std::min (envelope + attackStep, 1.0f);
        if (gain != nullptr)
            *gain = envelope;
        return;
    }

    envelope = std::max (envelope - releaseStep, 0.0f);
    if (gain == nullptr)
        return;
    if (shape == powerLaw)
        *gain = std::pow (envelope, curveParameter);
    else if (shape == logistic)
        *gain = (1.0f / (1.0f + std::exp (curveParameter * (0.5f - envelope))) - logisticOffset) * logisticScale;
    else
        *gain = envelope;
}
