#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/DelayLine.h"
#include "engine/dsp/Lfo.h"
#include "engine/TapPattern.h"

// The front of the room and the inverse reverbs: each input channel through a
// predelay and two diffusing allpasses into its early line, and the swept
// early pattern read from both lines into the two outputs.
class DiffusedEarlyPattern
{
public:
    explicit DiffusedEarlyPattern (int predelayLength);

    // The sweep's control rate follows the running rate.
    void setSampleRate (float sampleRate) noexcept;

    // Clears every line and the swept taps; the LFOs run on.
    void reset() noexcept;

    // Diffusion 0..1.
    void setDiffusion (float diffusion) noexcept;

    // The network's scale from a normal value (Size or Time): 0.2 to 2 times
    // the tables' factors at 44.1 kHz, at the running rate.
    static float scaleFor (float normal, float sampleRate) noexcept
    {
        return smallestScaleStep * (scaleSteps * normal + smallestScaleSteps) * sampleRate / referenceSampleRate;
    }

    // Diffuser lengths and tap positions for the network's scale.
    void setup (const TapTables& tables, float scale, int offset) noexcept;

    // Spin and Wander as the algorithm keeps them (0..1).
    void setSweep (float spin, float wander) noexcept;

    // Limited by the predelay lines' length.
    void setPredelay (int samples) noexcept;

    // One block: both inputs into their lines, then the early pattern over
    // both outputs.
    void process (const float* inLeft, const float* inRight, float* left, float* right) noexcept;

private:
    // scaleFor's steps of 0.05: 4 of them at 0, 40 at 1.
    static constexpr float smallestScaleStep = 0.05f;
    static constexpr float scaleSteps = 36.0f;
    static constexpr float smallestScaleSteps = 4.0f;

    void inputPath (int channel, const float* in) noexcept;

    DelayLine predelay[2];
    DelayLine diffusers[4]; // left 1, left 2, right 1, right 2
    DelayLine early[2] { DelayLine (32768), DelayLine (32768) };
    Lfo lfo[2] {};
    int depth = 0;
    EarlyTapPattern taps;
    AudioBlock w, t;
};
