#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/FilterLanes.h"
#include "engine/DiffusedEarlyPattern.h"
#include "engine/dsp/ReverbAlgorithm.h"

// A reverse-envelope reverb without feedback: each input predelayed and
// diffused into an early line, whose taps (the room's early pattern mirrored
// in time) are band-limited and written into a late line whose taps rise in
// gain towards the end, so that the sound swells and then stops. Time
// stretches the whole pattern.
class InverseReverb final : public ReverbAlgorithm
{
public:
    InverseReverb();

    void reset() override;
    void restart() override;
    void prepare (float sampleRate, int numInputs, int numOutputs) override;
    void setTempo (float bpm) override;
    void process (AudioBlock* output, const AudioBlock* input, int flag) override;
    void prefetch (int samples) noexcept override;

    static const ParameterDescriptor parameters[];
    static constexpr int numParameters = 12;

protected:
    void applyParameter (int index, float userValue, float normalValue) override;

private:
    void updateFilters();
    void setupNetwork();
    void updateDiffusion();
    void updateModulation();
    void updatePredelay();

    float sampleRate = 0.0f;
    int numInputs = 2, numOutputs = 2;

    float time = 0.5f, diffusion = 0.7f, spin = 0.2f, wander = 0.2f;
    float high = 8000.0f, low = 50.0f;
    float mixOffset = 0.0f;

    PredelayTime predelayTime;
    SmoothedLevel wet, dry;
    RebuildFade fade;

    AudioBlock w, t;

    // Short predelay lines: longer predelays are cut at 16383 samples.
    DiffusedEarlyPattern front { 16384 };

    // Large enough that the last, loudest taps fit at 48 kHz and the longest Time.
    DelayLine late[2] { DelayLine (65536), DelayLine (65536) };

    // One design; both channels run side by side in the lanes.
    BiquadFilter bandPass {};
    FilterLanes bandPassLanes;

    TapPattern lateTaps[4]; // line 1 to left, line 2 to left, line 1 to right, line 2 to right
    TapPrefetch lateFetches[2];
};
