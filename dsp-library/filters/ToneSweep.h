#pragma once

#include "engine/dsp/FirstOrderFilter.h"

// A one-pole low-pass that rises at its corner frequency and falls at six
// times it: the rising and falling designs share one state, and each sample
// takes the design of its direction. Identity until a frequency is set.
class SlewLowPass
{
public:
    SlewLowPass() noexcept { setIdentity(); }

    void setSampleRate (float rate) noexcept;
    // Rising design FirstOrderFilter::setLowPass (f), falling setLowPass (6 f).
    void setFrequency (float frequency) noexcept;
    void setIdentity() noexcept;
    void reset() noexcept { previousInput = previousOutput = 0.0f; }

    // 32 samples in place.
    void process (float* samples) noexcept;

private:
    FirstOrderFilter rising {}, falling {};
    float previousInput = 0.0f, previousOutput = 0.0f;
};

// A swept slew low-pass for one or two channels between two end frequencies
// (kept as base-10 logarithms). A position whose frequency reaches 20 kHz
// bypasses the filters: audio passes unchanged. Starts bypassed (both ends
// 30 kHz).
class ToneSweep
{
public:
    ToneSweep() noexcept;

    void setFormat (float sampleRate, int numChannels) noexcept;
    void setPosition (float x) noexcept;
    // Stores log10 of the frequency (at least 1 Hz), then reapplies the position.
    void setEndpoint (int index, float frequency) noexcept;
    void reset() noexcept;

    // 32 samples per channel in place; right is used with two channels.
    void process (float* left, float* right) noexcept;

    bool isBypassed() const noexcept { return bypass; }

    static constexpr float bypassFrequency = 20000.0f;

private:
    SlewLowPass channels[2];
    float ends[2];
    float position = 0.0f;
    bool bypass = true;
    int numChannels = 2;
    float sampleRate = 44100.0f;
};
