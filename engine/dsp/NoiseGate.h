#pragma once

#include "engine/dsp/AudioBlock.h"

// Decides once per 32-sample block how much of the wet signal passes.
//
// The detector level is the mean of the two channels' block norms
// (sqrt of the sum of squares over 32 samples, not divided by the length).
// Above the open level the gate opens; below the close level it closes, and
// between the two it keeps its state. After closing, the envelope keeps rising
// for the hold length (which includes the attack time), then falls by the
// release step through the gain curve. The gate computes a gain only.
class NoiseGate
{
public:
    enum Shape
    {
        powerLaw = 0,
        logistic = 1
    };

    NoiseGate() noexcept;

    // Stores the rate only: steps and hold length keep the old rate's scaling
    // until the times are set again.
    void setSampleRate (float rate) noexcept { sampleRate = rate; }
    float getSampleRate() const noexcept { return sampleRate; }

    // Closed, hold counter and envelope 0.
    void reset() noexcept;

    void setThreshold (float decibels) noexcept;
    float getThreshold() const noexcept { return threshold; }
    void setHysteresis (float decibels) noexcept { hysteresis = decibels; }

    // Open and close levels from the threshold and the hysteresis around it.
    void updateThresholds() noexcept;

    void setAttackTime (float seconds) noexcept;
    float getAttackTime() const noexcept { return attackTime; }
    void setReleaseTime (float seconds) noexcept;
    void setHoldTime (float seconds) noexcept;

    // Shape 0 power law, 1 logistic, anything else: the envelope as it is.
    // Slope 0..1 sets the curve's exponent or steepness (updateCurve).
    void setShape (int newShape) noexcept { shape = newShape; }
    void setSlope (float newSlope) noexcept { slope = newSlope; }
    void updateCurve() noexcept;

    // Follows one block of the input pair (two consecutive blocks); writes
    // this block's gain and returns the detector level. With gain null (a
    // gate that is off) the state still follows, so that it is where it
    // would be when the gate is switched on, but no gain curve is computed.
    float process (const AudioBlock* inputPair, float* gain) noexcept;

    // The same from the blocks' sums of squares (blockSumOfSquares), for a
    // caller that has them from a pass of its own.
    float process (const float* sumsOfSquares, float* gain) noexcept;

    // process without the detector level: the same state and gain, but a
    // block whose sums lie clearly on the side of the threshold that keeps
    // the gate as it is decides without taking their square roots.
    void follow (const float* sumsOfSquares, float* gain) noexcept;

    bool isOpen() const noexcept { return open != 0; }
    float getEnvelope() const noexcept { return envelope; }
    float getOpenLevel() const noexcept { return openLevel; }
    float getCloseLevel() const noexcept { return closeLevel; }
    int getHoldLength() const noexcept { return holdLength; }
    float getAttackStep() const noexcept { return attackStep; }
    float getReleaseStep() const noexcept { return releaseStep; }

    // The threshold a gate has before its owner sets one: the gate section's
    // default.
    static constexpr float defaultThreshold = -10.0f;

private:
    static float detectorLevel (const float* sumsOfSquares) noexcept;
    void decide (float level) noexcept;
    void moveEnvelope (float* gain) noexcept;

    float sampleRate = 44100.0f;
    int open = 0;
    int holdCounter = 0;
    int holdLength = 0;
    float envelope = 0;
    float closeLevel = 0;
    float openLevel = 0;
    // Bounds on the sum of both channels' sums of squares: below quietSums
    // the level is at most the open level, from loudSums on at least the
    // close level, whatever the roundings (updateThresholds).
    float quietSums = 0;
    float loudSums = 0;
    float attackStep = 0;
    float releaseStep = 0;
    int shape = powerLaw;
    float slope = 0.5f;
    float curveParameter = 1;
    float logisticOffset = 0, logisticScale = 1;
    float attackTime = 0.002f;
    float threshold = defaultThreshold;
    float hysteresis = 3.0f;
};
