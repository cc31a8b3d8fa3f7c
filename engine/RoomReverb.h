#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/FilterLanes.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/ReverbAlgorithm.h"
#include "engine/DiffusedEarlyPattern.h"

// A room: each input band-limited, predelayed and diffused into an early line;
// tables of taps (some swept by two slow sines) make the early reflections,
// which feed a two-line cross-coupled late loop whose taps add the tail.
class RoomReverb final : public ReverbAlgorithm
{
public:
    RoomReverb();

    void reset() override;
    void restart() override;
    void prepare (float sampleRate, int numInputs, int numOutputs) override;
    void setTempo (float bpm) override;
    void process (AudioBlock* output, const AudioBlock* input, int flag) override;
    void prefetch (int samples) noexcept override;

    // Stretches Time (used by hosts of several algorithms); Time times the
    // scale is limited at 5 s, and a product of 0 or less stops the late loop.
    void setTimeScale (float scale);

    static const ParameterDescriptor parameters[];
    static constexpr int numParameters = 15;

protected:
    void applyParameter (int index, float userValue, float normalValue) override;

private:
    void updateFilters();
    void setupNetwork();
    void updateDecay();
    void updateDiffusion();
    void updateModulation();
    void updatePredelay();

    float sampleRate = 0.0f;
    int numInputs = 2, numOutputs = 2;

    float time = 1.0f, size = 0.5f, diffusion = 0.7f, spin = 0.2f, wander = 0.2f;
    float high = 8000.0f, low = 50.0f, dampingFrequency = 4200.0f;
    float timeScale = 1.0f;
    float loopGain = 0.0f;
    int loopTap = 0;
    float mixOffset = 0.0f;

    PredelayTime predelayTime;
    SmoothedLevel lateLevel, wet, dry;
    RebuildFade fade;

    AudioBlock w, t, u, v;

    DiffusedEarlyPattern front { 65536 };

    // Large enough that the whole late pattern fits at 48 kHz and Size 100 %.
    DelayLine late[2] { DelayLine (65536), DelayLine (65536) };

    // One design each; both channels run side by side in the lanes.
    BiquadFilter bandPass {};
    FirstOrderFilter damping {};
    FilterLanes bandPassLanes, dampingLanes;

    TapPattern lateTaps[4]; // line 1 to left, line 2 to left, line 1 to right, line 2 to right
    TapPrefetch lateFetches[2];
};
