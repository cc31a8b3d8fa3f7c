#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/DelayLine.h"
#include "engine/dsp/FilterLanes.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/ModulatedDelayLine.h"
#include "engine/dsp/ReverbAlgorithm.h"

// A dense, slowly modulated hall: per channel a predelay with its own
// feedback and two input diffusers, four feed delays that smear the input in
// time, and one long loop of four allpass-and-delay stages with two bridges,
// from which 25 taps build the two output channels (drawn above process).
//
// Everything is allocated in the constructor. Parameters are applied on the
// audio thread; a new Size or Spread fades the reverb out, rebuilds and
// clears the network inside process, and fades it in again. Shape only
// weights the output taps, whose gains glide to the new weights.
class HallReverb : public ReverbAlgorithm
{
public:
    enum Parameter
    {
        time = 0, size, diffusion, shape, high, wet, spread, predelay, feedbackLeft, feedbackRight,
        damping, spin, wander, low, lowFreq, highFreq, lowCut, dry, predelaySync, predelayBeats, mixOffset,
        numParameters
    };

    static const ParameterDescriptor parameterTable[numParameters];

    HallReverb();
    ~HallReverb() override;

    void reset() override;
    void restart() override;
    void prepare (float sampleRate, int numInputs, int numOutputs) override;
    void setTempo (float bpm) override;
    void process (AudioBlock* output, const AudioBlock* input, int flag) override;
    void prefetch (int samples) noexcept override;

    // Lengthens or shortens the decay of a container that embeds the hall.
    void setTimeScale (float scale);

    // The four input diffusers' gains from the stored Diffusion (-0.8 x its
    // normal value); applying Diffusion runs it.
    void updateDiffusion();

    // 0 idle, 1 fading out, 2 fading in.
    int getFadeState() const noexcept { return fade.getState(); }
    float getFadeLevel() const noexcept { return fade.getLevel(); }
    float getSampleRate() const noexcept { return sampleRate; }
    int getPredelaySamples() const noexcept { return predelayLeft.getDelay(); }

protected:
    void applyParameter (int index, float userValue, float normalValue) override;

private:
    static constexpr int numOutputTaps = 25;
    static constexpr int numTapLines = 8;

    void updateTime();
    void updateFilters();
    void setupNetwork();
    void updateTapGains();
    void weighTaps (float e, float f);
    void updatePredelay();
    void updateModulation();
    void updateLowCut();
    float clampedTimeNormal() const;

    // Every output tap into its channel, after the loop has run: the lines
    // each take one block per process, so the taps read what they would have
    // read right after their stage.
    void readOutputTaps (AudioBlock* pair) noexcept;

    // Predelay comb and two allpasses on the input, faded over the block from
    // fadeFrom to fadeTo, into the side's feed line.
    void diffuseInput (int side, const AudioBlock& in, float fadeFrom, float fadeTo, DelayLine& predelayLine,
                       DelayLine& first, DelayLine& second) noexcept;

    // A feed's output this block as one read of a multi-tap sum.
    TapRead feedRead (int feedIndex, float gain) const noexcept;

    // out = feed line * main gain + feed tap * tap gain + extra * extra gain,
    // in one pass; out may be extra.
    void feedInto (int feedIndex, float mainGain, float tapGain, const float* extra, float extraGain,
                   float* out) noexcept;

    // An allpass whose output goes straight into a delay line; through also
    // returns the delay's output (as process would give it) as one read of a
    // multi-tap sum.
    template <typename Allpass>
    void intoDelay (Allpass& allpass, DelayLine& delay, const float* in) noexcept;
    template <typename Allpass>
    TapRead throughDelay (Allpass& allpass, DelayLine& delay, const float* in, float gain) noexcept;

    // Both loop stages' re-injection into loopInput, side by side: the decay
    // shelves first in the block, the feeds and the damping once the input
    // is diffused.
    void shelveLoopInputs() noexcept;
    void feedAndDampLoopInputs() noexcept;

    // The loop state S the other side's bridge put out last, as one read of
    // a multi-tap sum.
    TapRead loopStateRead (const DelayLine& bridgeDelay, float gain) const noexcept;

    // The first and third stages (side 0 and 1): feed minus the loop state
    // from otherBridge, allpass, delay, in one pass.
    void runOpenStage (int side, DelayLine& allpass, DelayLine& delay, const DelayLine& otherBridge) noexcept;

    // The second and fourth stages with their bridges, where the loop decays.
    void runLoopStage (int side, ModulatedDelayLine& allpass, DelayLine& delay,
                       DelayLine& bridgeAllpass, DelayLine& bridgeDelay) noexcept;

    // The output's low cut and the wet and dry mix.
    void mixOutput (AudioBlock* output, const AudioBlock* const* dry, float fadeLevel) noexcept;

    float sampleRate = 0.0f;
    int numInputs = 2;
    int numOutputs = 2;

    float timeNormal = 1.0f, sizeNormal = 0.5f, diffusionNormal = 0.7f, spreadNormal = 0.5f, shapeNormal = 0.5f;
    float spinNormal = 0.2f, wanderInternal = 0.2f, lowNormal = 0.5f, highNormal = 0.5f;
    float dampingHz = 18000.0f, lowCutHz = 20.0f, lowFreqHz = 200.0f, highFreqHz = 5000.0f;
    float timeScale = 1.0f;

    float loopGain = 0.0f;        // g: re-injection into the loop
    float loopAttenuation = 0.0f; // a: after each half of the loop
    float feedGain = 0.0f;        // k

    PredelayTime predelayTime;
    SmoothedLevel wetLevel, dryLevel;
    float mixOffsetValue = 0.0f;

    // The hall fades to just above silence before it rebuilds.
    RebuildFade fade { 1.0e-4f };
    float wetGainApplied = 0.5f; // the output's gain as the last block ended

    // Shape's tap weights: e for the taps of stages 1 and 3, f for 2 and 4.
    GlidingGain tapWeightE, tapWeightF;

    AudioBlock work, temp, spare, loopState, dryLeft, dryRight;

    DelayLine predelayLeft { 65536 }, predelayRight { 65536 };
    // The diffusers and the loop's lines are sized in the constructor, for
    // the longest lengths Size asks of them.
    DelayLine diffuserLeft1, diffuserLeft2, diffuserRight1, diffuserRight2;
    // Each side's two feeds carry the same signal at their own delays: one
    // line per side holds it, and both feeds read it.
    static constexpr int numFeeds = 4;
    DelayLine feed[2] = { DelayLine (32768), DelayLine (32768) };
    int feedDelay[numFeeds] = {};
    int feedTapPosition[numFeeds] = {};
    AudioBlock feedOutput[numFeeds]; // a feed's output, when the write would overwrite it

    DelayLine& feedLine (int feedIndex) noexcept { return feed[feedIndex / 2]; }
    const DelayLine& feedLine (int feedIndex) const noexcept { return feed[feedIndex / 2]; }
    bool feedReadableAfterWrite (int feedIndex) const noexcept
    {
        return feedLine (feedIndex).tapReadableAfterWrite (feedDelay[feedIndex]);
    }

    DelayLine stage1Allpass, stage1Delay;
    ModulatedDelayLine stage2Allpass;
    DelayLine stage2Delay, bridge2Allpass, bridge2Delay;
    DelayLine stage3Allpass, stage3Delay;
    ModulatedDelayLine stage4Allpass;
    DelayLine stage4Delay, bridge4Allpass, bridge4Delay;

    FirstOrderFilter dampingFilter[2] {};
    BiquadFilter decayShelf[2] {};
    FirstOrderFilter outputLowCut[2] {};
    // Both sides' filters side by side; the filter objects keep the designs.
    FilterLanes lowCutLanes, dampingLanes, shelfLanes;
    AudioBlock loopInput[2];

    // The lines the output taps read, and each channel's taps in the order
    // they are summed.
    DelayLine* tapLines[numTapLines] {};
    struct ChannelTaps
    {
        int count = 0;
        int spec[numOutputTaps] {}; // the row of the tap table
        int line[numOutputTaps] {}; // into tapLines
        int position[numOutputTaps] {};
        float gain[numOutputTaps] {};
        float gainApplied[numOutputTaps] {}; // where the last block ended: a new gain ramps from here
    };
    ChannelTaps channelTaps[2];
    bool tapGainsMoved = false;
};
