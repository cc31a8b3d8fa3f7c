#pragma once

// A level detector with attack, release, an optional hold and a smoothed
// result, in three modes:
//  - processBlockPeak: once per 32-sample block from the block's peak (the
//    mean of both channels' peaks in stereo), with per-block coefficients;
//    returns the result of a one-pole smoother at the control rate (rate / 32);
//  - processSamples: per sample, towards |x| by the attack or the release
//    coefficient; writes the 32 envelope values;
//  - processPeakHold: per sample, rising like processSamples, holding for the
//    hold length after each rise, then falling by the factor
//    (1 - release coefficient), never below 1e-6; returns the control-rate
//    smoother's result for the block's last value.
//
// Coefficients for a time t: 1 - e^(-1 / (rate t)) per sample and
// 1 - e^(-32 / (rate t)) per block, with e written as 2.7185. The smoother is
// a plain-bilinear one-pole low-pass at w = 6.2831855 / (2.5 t), t the attack time.
//
// Plain value; no allocation. Setters belong to the thread that processes.
class EnvelopeFollower
{
public:
    static constexpr int blockSize = 32;
    static constexpr float peakHoldFloor = 0.000001f;

    enum class Preset
    {
        fast, // attack 0.0014 s
        slow  // attack 0.023 s
    };

    EnvelopeFollower() noexcept;

    // Channels 1 or 2; recomputes every coefficient.
    void setSampleRate (float sampleRate, int numChannels) noexcept;
    void setTime (float attackSeconds) noexcept;
    void setReleaseTime (float seconds) noexcept;
    void setHoldTime (float seconds) noexcept;

    // Either attack with a release of 0.67 s.
    void applyPreset (Preset preset) noexcept;

    // Envelope and smoother back to 0.
    void reset() noexcept;

    // channels points at numChannels blocks of 32 samples.
    float processBlockPeak (const float* const* channels) noexcept;
    void processSamples (float* envelopeOut, const float* in) noexcept;
    float processPeakHold (const float* in) noexcept;

    float getEnvelope() const noexcept { return envelope; }
    float getAttackCoefficient() const noexcept { return attackPerSample; }
    float getAttackBlockCoefficient() const noexcept { return attackPerBlock; }
    float getReleaseCoefficient() const noexcept { return releasePerSample; }
    float getReleaseBlockCoefficient() const noexcept { return releasePerBlock; }
    int getHoldLength() const noexcept { return holdLength; }
    float getControlRate() const noexcept { return controlRate; }

    // The smoother's stored-negated coefficients (b0 = b1).
    float getSmootherB0() const noexcept { return smootherB0; }
    float getSmootherA1() const noexcept { return smootherA1; }

    static float coefficientFor (float seconds, float samples, float rate) noexcept;

private:
    float smooth (float x) noexcept;
    void updateAttack() noexcept;
    void updateRelease() noexcept;
    void updateHold() noexcept;

    float sampleRate = 44100.0f;
    int numChannels = 1;
    float attackTime = 0.001f, attackPerSample = 0.0f, attackPerBlock = 0.0f;
    float releaseTime = 0.1f, releasePerSample = 0.0f, releasePerBlock = 0.0f;
    float holdTime = 0.0f;
    int holdLength = 0;
    int holdCounter = 0;
    float controlRate = 44100.0f / 32.0f;
    float smootherB0 = 0.0f, smootherA1 = 0.0f;
    float smootherX1 = 0.0f, smootherY1 = 0.0f;
    float envelope = 0.0f;
};
