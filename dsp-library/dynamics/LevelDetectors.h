#pragma once

#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "dsp-library/dynamics/Waveshaper.h"

// A gate's gain from the level of each 32-sample block: above the threshold
// the gain rises towards 1 sample by sample; after the last loud block it
// keeps rising for the hold length, then falls by the release coefficient
// per sample and snaps to 0 below 1e-5.
//
// Coefficients: attack 1 - 10^(-2 / (rate attack)), release
// 10^(-2 / (rate release)); hold (int) (rate hold) samples. The hold counter
// stops growing at its ceiling, so hours of silence never wrap it round into
// a reopened gate.
class GateEnvelope
{
public:
    GateEnvelope() noexcept; // 44.1 kHz, -50 dB, 1 ms, 0.2 s, hold 0.1 s

    void setSampleRate (float rate) noexcept;
    void setThreshold (float dB) noexcept;
    void setAttack (float seconds) noexcept;
    void setRelease (float seconds) noexcept;
    void setHold (float seconds) noexcept;
    void reset() noexcept { envelope = 0.0f; holdCounter = 0; }

    float level() const noexcept { return envelope; }
    int getHoldLength() const noexcept { return holdLength; }
    int getHoldCounter() const noexcept { return holdCounter; }

    // Writes the 32 gains into gain (which may be the envelope's own block).
    void process (float* gain, const float* input) noexcept;

    const AudioBlock& getGainBlock() const noexcept { return gainBlock; }
    // process into the envelope's own block.
    const AudioBlock& process (const float* input) noexcept;

    static constexpr int holdCeiling = 0x7fffffff - AudioBlock::size;

private:
    void updateCoefficients() noexcept;

    float sampleRate = 44100.0f;
    float thresholdDb = -50.0f, attackSeconds = 0.001f, releaseSeconds = 0.2f, holdSeconds = 0.1f;
    float threshold = 0.0f, attack = 0.0f, release = 0.0f;
    int holdLength = 0;
    float envelope = 0.0f;
    int holdCounter = 0;
    AudioBlock gainBlock;
};

// A peak follower that holds each new peak for the hold length, then moves
// towards the input by the release coefficient 10^(-2 / (rate release))
// itself (not its complement: as designed, so the fall is nearly immediate
// and a longer release falls faster), and smooths its output with a one-pole
// low-pass of corner 1 / smoothing time in rad/s (plain bilinear).
class PeakHoldDetector
{
public:
    PeakHoldDetector() noexcept; // 44.1 kHz, hold 0.01 s, release 0.1 s, smoothing 0.01 s

    void setSampleRate (float rate) noexcept;
    void setHold (float seconds) noexcept;
    void setRelease (float seconds) noexcept;
    void setSmoothing (float seconds) noexcept;
    void reset() noexcept;

    int getHoldLength() const noexcept { return holdLength; }
    float getEnvelope() const noexcept { return envelope; }

    // 32 samples; out may equal in.
    void process (float* out, const float* in) noexcept;

private:
    void update() noexcept;

    float sampleRate = 44100.0f, holdSeconds = 0.01f, releaseSeconds = 0.1f, smoothingSeconds = 0.01f;
    int holdLength = 0;
    float release = 0.0f;
    float envelope = 0.0f;
    FirstOrderFilter smoother {};
    int holdCounter = 0;
};

// A saturator whose gain falls with its own output level: y = v e^(-12 env^3),
// the envelope following |y| (attack 0.3 s, release 0.07 s by default), then
// the output gain and a soft clipper (quadratic knees from 0.7 to the limits
// 1.4, by default).
class DynamicSaturator
{
public:
    DynamicSaturator() noexcept;

    // Attack and release at their default times, and the default clipper.
    void setSampleRate (float rate) noexcept;
    void setAttack (float seconds) noexcept;   // 1 - 10^(-2 / (rate t))
    void setRelease (float seconds) noexcept;  // 10^(-2 / (rate t))
    void setReleaseNatural (float seconds) noexcept; // 2.718^(-1 / (rate t))
    // Limits +-x, knees from +-x / 2.
    void setClipLevel (float x) noexcept;
    void setInputGain (float gain) noexcept { inputGain = gain; }
    void setOutputGain (float gain) noexcept { outputGain = gain; }
    void reset() noexcept { envelope = 0.0f; }

    float getEnvelope() const noexcept { return envelope; }

    // 32 samples in place.
    void process (float* samples, float drive) noexcept;

private:
    float sampleRate = 44100.0f;
    float inputGain = 1.0f, outputGain = 1.0f;
    float envelope = 0.0f;
    float attack = 0.0f, release = 0.0f;
    Waveshaper clipper;
};
