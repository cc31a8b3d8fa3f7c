#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/ChannelLines.h"
#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/DelayLine.h"
#include "engine/dsp/FilterLanes.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/ModulatedDelayLine.h"
#include "engine/dsp/ReverbAlgorithm.h"
#include "engine/SourceReverbUnit.h"

// Two sound sources placed on an arc in one of ten modelled Spaces. Source L
// takes the left input, source R the right one (with one input only source L
// runs). Each source's SourceUnit makes its early sound; both feed one diffuse
// reverb: a tone filter, three input allpasses and seven feedback channels
// per output side, each channel an allpass, a delay and a one-pole decay.
//
// The output holds no dry signal. Instead the algorithm offers a dry matrix,
// four gains from the two radial positions, that the engine uses in place of
// its dry pans while this algorithm is current.
class SourceReverb final : public ReverbAlgorithm
{
public:
    enum Parameter
    {
        space, time, predelay, dryLevel, earlyLevel, reverbLevel,
        sourceLDist, sourceLRadial, sourceLLevel,
        sourceRDist, sourceRRadial, sourceRLevel,
        earlyLoColor, earlyHiColor, earlyStart, earlyStop, earlyDecrease,
        revSize, revDiffuse, loCut, loDump, hiCut, hiSoften,
        predelaySync, predelayBpm,
        numParameters
    };

    static constexpr int numChannels = 7;

    SourceReverb();
    ~SourceReverb() override;

    void reset() override;
    void restart() override;
    void prepare (float sampleRate, int numInputs, int numOutputs) override;
    const ParameterDescriptor* getParameterInfo (ParameterTableInfo* info) override;
    void setTempo (float bpm) override;
    void process (AudioBlock* output, const AudioBlock* input, int flag) override;
    void prefetch (int samples) noexcept override;

    // left-to-left, left-to-right, right-to-left, right-to-right
    const float* getDryMatrix() const noexcept override { return dryMatrix; }

    // Gains of one source's dry signal into the left and right outputs for a
    // radial position x in -1..1: full on its own side, fading on the other.
    static void radialPan (float x, float& toLeft, float& toRight) noexcept;

    const SourceUnit& getUnit (int source) const noexcept { return units[source]; }
    int getPredelaySamples() const noexcept { return predelaySamples; }

protected:
    void applyParameter (int index, float userValue, float normalValue) override;

private:
    void updatePredelay() noexcept;
    void updateDiffusion() noexcept;
    void updateReverbTone() noexcept;
    void updateDecay() noexcept;
    void setupNetwork() noexcept;
    void resetNetwork() noexcept;
    void setupModulation() noexcept;
    // The lines' kept blocks are made again before the next passes, the
    // lines first where the blocks moved them: before anything changes the
    // lines.
    void forgetLineBlocks() noexcept;
    auto channelLinesOf (int side) noexcept;

    // One side of the diffuse reverb: from the tone-filtered reverb input
    // into out, scaled by gain.
    void processSide (int side, const AudioBlock& reverbInput, float* out, float gain) noexcept;

    AudioBlock work;
    // Each source's predelayed, scaled and coloured block.
    AudioBlock sourceBlocks[2];

    // 0 until the first prepare, so that the constructor's prepare sets up
    // everything that depends on the rate.
    float sampleRate = 0;
    int numInputs = 2;
    int numOutputs = 2;

    SmoothedLevel earlyGain, reverbGain, sourceGains[2];

    SourceUnit units[2];
    float radials[2] = { 0, 0 };

    DelayLine predelayLines[2] { DelayLine (32768), DelayLine (32768) };
    int predelaySamples = 32;

    BiquadFilter tone;

    // The tone and the units' colour filters run side by side in lanes
    // (toneLane, then one colour lane per source; SourceKernels::filterLanes);
    // tone and the units' filters keep the designs.
    FilterLanes toneAndColour;
    void updateToneAndColourLanes() noexcept;

    // [side][stage]
    ChannelAllpass inputAllpasses[2][3] { { ChannelAllpass (16384), ChannelAllpass (16384), ChannelAllpass (16384) },
                                          { ChannelAllpass (16384), ChannelAllpass (16384), ChannelAllpass (16384) } };

    // [side][channel]
    ChannelAllpass channelAllpasses[2][numChannels] {
        { ChannelAllpass (4096), ChannelAllpass (4096), ChannelAllpass (4096), ChannelAllpass (4096),
          ChannelAllpass (4096), ChannelAllpass (4096), ChannelAllpass (4096) },
        { ChannelAllpass (4096), ChannelAllpass (4096), ChannelAllpass (4096), ChannelAllpass (4096),
          ChannelAllpass (4096), ChannelAllpass (4096), ChannelAllpass (4096) }
    };
    ChannelDelay channelDelays[2][numChannels] {
        { ChannelDelay (4096), ChannelDelay (4096), ChannelDelay (4096), ChannelDelay (4096),
          ChannelDelay (4096), ChannelDelay (4096), ChannelDelay (4096) },
        { ChannelDelay (4096), ChannelDelay (4096), ChannelDelay (4096), ChannelDelay (4096),
          ChannelDelay (4096), ChannelDelay (4096), ChannelDelay (4096) }
    };
    // Each side's input allpasses and channels as the passes take them,
    // kept from block to block (ChannelLines.h).
    KeptSideBlocks<3, numChannels> lineBlocks[2];

    FirstOrderFilter decayFilters[2][numChannels] {};
    AudioBlock loops[2][numChannels];

    // The decay filters run side by side in lanes (left channels, then
    // right); decayFilters keep the designs. A block's loops decay at the
    // start of the next one (decayPending until then; numLanes counts the
    // sides the block ran), or before a new design replaces the one in force.
    FilterLanes decayLanes;
    bool decayPending = false;
    void decayLoops() noexcept;

    PredelayTime predelayTime;
    float timeSeconds = 1.0f;
    int spaceIndex = 0;
    float revSizeNormal = 0.5f;
    float revDiffuseNormal = 0.5f;
    float loCutHz = 40.0f;
    float loDumpDb = 0.0f;
    float hiCutHz = 10000.0f;
    float hiSoftenHz = 10000.0f;

    RebuildFade fade;

    float dryMatrix[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
};
