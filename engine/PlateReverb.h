#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/ModulatedDelayLine.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/ReverbAlgorithm.h"
#include "engine/dsp/VectorKernels.h"

#include <cstring>

// A plate: a mono input through predelay and four diffusing allpasses into a
// figure-of-eight tank of two halves (modulated allpass, delay, damping,
// allpass, delay, decay shelf), read by seven output taps per channel. Line
// lengths are sample counts at 29800 Hz, scaled by the rate and by Size
// (the network is drawn above process).
class PlateReverb final : public ReverbAlgorithm
{
public:
    PlateReverb();

    void reset() override;
    void restart() override;
    void prepare (float sampleRate, int numInputs, int numOutputs) override;
    void setTempo (float bpm) override;
    void process (AudioBlock* output, const AudioBlock* input, int flag) override;
    void prefetch (int samples) noexcept override;

    // Stretches Time (used by hosts of several algorithms); Time times the
    // scale is limited at 20 s.
    void setTimeScale (float scale);

    static const ParameterDescriptor parameters[];
    static constexpr int numParameters = 17;

protected:
    void applyParameter (int index, float userValue, float normalValue) override;

private:
    // A delay line that hands its block to the plate's fused kernels: its
    // positions, and the place where the next block goes.
    class PlateLine : public DelayLine
    {
    public:
        PlateLine() = default;
        explicit PlateLine (int maximumLength) : DelayLine (maximumLength) {}

        LineBlock block() noexcept { return { buffer.data(), mask, readPosition, writePosition, gain }; }

        // Both positions one block on, for a block written by a fused kernel.
        using DelayLine::advance;

        // peek, inline where the block lies in one piece.
        void peekBlock (float* out) const noexcept
        {
            if (readPosition + blockSize <= size)
                std::memcpy (out, buffer.data() + readPosition, sizeof (float) * blockSize);
            else
                peek (out);
        }

        // What the block just written put out (outputRead): in place where
        // it lies in one piece, else copied into scratch.
        const float* outputBlock (float* scratch) const noexcept
        {
            const int start = outputRead (1.0f).start;
            if (start + blockSize <= size)
                return buffer.data() + start;
            copyOut (scratch, start);
            return scratch;
        }
    };

    // A modulated allpass fed with a mix by the plate's fused kernel.
    class PlateModulatedLine : public ModulatedDelayLine
    {
    public:
        // processAllpass fed with a + b * bGain, in one pass.
        void processAllpassMix (float* out, const float* a, const float* b, float bGain) noexcept;
    };

    void setupNetwork();
    void dampAndDiffuseHalf (int half, PlateLine& first, PlateLine& second) noexcept;
    void diffuseInput (const AudioBlock* input, float level);
    void runTank() noexcept;
    void shelveAndMixTaps (AudioBlock* output, const AudioBlock* input, float level);
    void updateDecay();
    void updateDiffusion();
    void updateModulation();
    void updatePredelay();

    float sampleRate = 0.0f;
    int numInputs = 2, numOutputs = 2;

    float sizeFactor = 0.8f;
    float diffusion = 0.5f, motion = 0.5f;
    float time = 1.5f, lowMultiplier = 0.9f, highMultiplier = 0.4f;
    float lowFrequency = 200.0f, highFrequency = 5000.0f, rollOff = 18000.0f;
    float timeScale = 1.0f, decay = 0.0f;
    float mixOffset = 0.0f;

    PredelayTime predelayTime;
    SmoothedLevel shape { 0.5f, 0.5f };
    SmoothedLevel wet, dry;
    RebuildFade fade;

    AudioBlock w, t, v, s;

    PlateLine predelay { 65536 };
    PlateLine diffusers[4];
    PlateModulatedLine modulatedAllpass[2];
    PlateLine tankDelay[4]; // left 1, left 2, right 1, right 2
    PlateLine tankAllpass[2];

    // The filters keep their designs and their state.
    FirstOrderFilter inputHighPass {};
    FirstOrderFilter damping[2] {};
    BiquadFilter decayShelf[2] {};
    PairStepCache decayShelfSteps; // both shelves' form for the fast kernels
    AudioBlock damped; // a first delay's output where it wraps

    // The output taps' delays, left then right (PlateKernels::taps).
    static constexpr int tapsPerSide = 7;
    int tapDelays[2][tapsPerSide] {};
};
