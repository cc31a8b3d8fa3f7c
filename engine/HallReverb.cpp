#include "engine/HallReverb.h"

#include "engine/dsp/BalanceTable.h"
#include "engine/HallKernels.h"
#include "engine/dsp/Prewarp.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using Curve = ParameterDescriptor::Curve;

const ParameterDescriptor HallReverb::parameterTable[HallReverb::numParameters] = {
    { Curve::exponential, 0.6f, 20.0f, "Time", "Sec" },
    { Curve::linear, 0.0f, 100.0f, "Size", "%" },
    { Curve::linear, 0.0f, 100.0f, "Diffusion", "%" },
    { Curve::linear, 0.0f, 100.0f, "Shape", "%" },
    { Curve::exponential, 0.25f, 4.0f, "High", "x" },
    { Curve::linear, 0.0f, 100.0f, "Wet", "%" },
    { Curve::linear, 0.0f, 100.0f, "Spread", "%" },
    { Curve::linear, 0.0f, 0.5f, "Predelay", "S" },
    { Curve::linear, 0.0f, 100.0f, "FB Left", "%" },
    { Curve::linear, 0.0f, 100.0f, "FB Right", "%" },
    { Curve::exponential, 800.0f, 18000.0f, "Damping", "Hz" },
    { Curve::linear, 0.0f, 100.0f, "Spin", "%" },
    { Curve::linear, 0.0f, 100.0f, "Wander", "%" },
    { Curve::exponential, 0.25f, 4.0f, "Low", "x" },
    { Curve::exponential, 30.0f, 960.0f, "Low Freq", "Hz" },
    { Curve::exponential, 1100.0f, 18000.0f, "High Freq", "Hz" },
    { Curve::exponential, 20.0f, 1000.0f, "Low Cut", "Hz" },
    { Curve::linear, 0.0f, 100.0f, "Dry", "%" },
    { Curve::roundedLinear, 0.0f, 1.0f, "Predelay Sync", nullptr },
    { Curve::roundedLinear, 0.0f, 8.0f, "Predelay BPM", nullptr },
    { Curve::linear, -1.0f, 1.0f, "Mix Offset", nullptr },
};

namespace
{
    constexpr float dampingBypassHz = 17999.0f;
    constexpr int longestFeed = 32767;

    // Lengths are samples at 44.1 kHz, scaled by the rate and by Size (s) or
    // Spread (d): s = (9 Size + 1) r, d = 16 (Spread + 0.01) r.
    constexpr float referenceRate = 44100.0f;
    constexpr float sizeSpan = 9.0f;
    constexpr float spreadScale = 16.0f, spreadFloor = 0.01f;

    // The input side: the diffusers' lengths (left 1, left 2, right 1, right
    // 2) and each feed line's tap position and the rest of its length.
    constexpr int diffuserLengths[4] = { 38, 89, 45, 74 };
    constexpr float feedTapLengths[4] = { 0, 150, 55, 281 };
    constexpr float feedRestLengths[4] = { 509.625f, 878.375f, 788.125f, 1015 };

    // Each stage's allpass and delay, and what the design adds to the delay.
    struct StageLengths
    {
        int allpass, delay, delayOffset;
    };
    constexpr StageLengths stage1Lengths { 428, 423, 0 }, stage2Lengths { 129, 761, 0 }, bridge2Lengths { 228, 581, 2 },
                           stage3Lengths { 285, 443, -1 }, stage4Lengths { 269, 837, 0 }, bridge4Lengths { 226, 547, -32 };

    // The loop's allpasses all have this gain, their signs alternating.
    constexpr float loopAllpassGain = 0.56f;

    // Diffusion at 100 % gives the input diffusers this gain.
    constexpr float diffuserGainPerDiffusion = -0.8f;

    // FB Left and FB Right at 100 % keep the predelay comb short of ringing on.
    constexpr float predelayFeedbackScale = 0.85f;

    // Wander at 0 still wanders a little.
    constexpr float wanderSpan = 0.85f, wanderFloor = 0.15f;

    // The two modulated allpasses sweep at slightly different rates, so that
    // their sweeps never line up.
    constexpr float stage2RateRatio = 0.95f, stage4RateRatio = 1.05f;

    // Time: the loop's re-injection gain g = span u^curve + floor at Time's
    // position u (the same curve at Low's and High's positions sets the
    // decay shelf); a time scale of 10 moves u by timeScaleReach.
    constexpr float reinjectionSpan = 7.9f, reinjectionCurve = 0.4f, reinjectionFloor = 1.8f;
    constexpr float timeScaleReach = 0.7f;

    // The attenuation a after each half of the loop (from Time itself, not
    // its scaled position), and the feed gain k = 38 a + 1 that makes up for it.
    constexpr float attenuationSpan = 0.099f, attenuationCurve = 0.2f, attenuationFloor = 0.002f;
    constexpr float feedGainPerAttenuation = 38.0f;

    // The open stages (1 and 3) take their feed at unity with a faint tap;
    // the loop stages (2 and 4) theirs at k with the tap at 3.2 k.
    constexpr float openFeedTapGain = 0.118f;
    constexpr float loopFeedTapRatio = 3.2f;

    // Shape picks one of the balance table's pairs 0 to 127.
    constexpr int lastShapePair = 127;

    // The taps' sum goes out at half level.
    constexpr float outputGain = 0.5f;

    constexpr float rebuildFadeSeconds = 0.1f;

    // The predelay until the Predelay row sets one.
    constexpr float freePredelaySeconds = 0.002f;

    // In double, as std::pow gives it: the shelf's ratios divide it unrounded.
    double reinjectionGain (float position)
    {
        return reinjectionSpan * std::pow (position, reinjectionCurve) + reinjectionFloor;
    }

    // Where each output tap sits: constant + trunc (c0 s) + trunc (c1 s) +
    // trunc (c2 s), s being the size scale; weighted by the Shape's e or f.
    enum TapLine { s1Delay, s2Allpass, s2Delay, b2Delay, s3Allpass, s3Delay, s4Delay, b4Delay };
    enum Weight { none, weightE, weightF };

    struct TapSpec
    {
        int line;
        int channel;
        int constant;
        float c[3];
        float gain;
        int weight;
    };

    const TapSpec tapSpecs[] = {
        // after stage 1
        { s1Delay, 0, 0, { 15 }, -0.172f, weightE },
        { s1Delay, 1, 0, { 4 }, -0.222f, weightE },
        { s1Delay, 1, 0, { 4, 279 }, 0.19092f, weightE },
        // after stage 2
        { s2Allpass, 0, 0, {}, 0.06f, weightF },
        { s2Delay, 0, 0, { 160 }, 0.0182f, weightF },
        { s2Delay, 0, 0, { 160, 433 }, 0.016f, weightF },
        { s2Delay, 1, 0, { 42 }, 0.0444f, weightF },
        { s2Delay, 1, 0, { 42, 432 }, -0.017094f, weightF },
        // after bridge 2
        { b2Delay, 0, 2, {}, 0.325f, none },
        { b2Delay, 0, 2, { 431 }, -0.13f, none },
        { b2Delay, 1, 2, { 91 }, -0.396825f, none },
        { b2Delay, 1, 2, { 192 }, -0.238095f, none },
        // after stage 3
        { s3Allpass, 0, 0, { 25 }, 0.67f, weightE },
        { s3Delay, 0, 0, { 25, 183 }, -0.195f, weightE },
        { s3Delay, 0, 0, { 25, 183, 175 }, -0.17f, weightE },
        { s3Delay, 1, 0, { 61 }, 0.50616f, weightE },
        { s3Delay, 1, 0, { 61, 237 }, 0.18981f, weightE },
        // after stage 4
        { s4Delay, 0, 0, { 356 }, -0.0167f, weightF },
        { s4Delay, 0, 0, { 356, 398 }, 0.0144f, weightF },
        { s4Delay, 1, 0, { 166 }, -0.018537f, weightF },
        { s4Delay, 1, 0, { 166, 374 }, 0.015984f, weightF },
        // after bridge 4
        { b4Delay, 0, 0, {}, -0.325f, none },
        { b4Delay, 0, 0, { 431 }, 0.195f, none },
        { b4Delay, 1, 0, { 126 }, -0.1443f, none },
        { b4Delay, 1, 0, { 265 }, 0.1443f, none },
    };

    int scaled (float length, float scale) { return (int) (length * scale); }

    int stageDelay (const StageLengths& lengths, float s) { return lengths.delayOffset + scaled ((float) lengths.delay, s); }

    int tapPosition (const TapSpec& spec, float s)
    {
        return spec.constant + scaled (spec.c[0], s) + scaled (spec.c[1], s) + scaled (spec.c[2], s);
    }

    // The hall runs at 96 kHz at most (a container's quarter rate at 384
    // kHz; the engine's reduced rate stays below 88.2 kHz). The diffusers and
    // the loop's lines hold what Size at 100 % asks of them there and no
    // more: an engine's delay-line arena is sized for its longest algorithm.
    constexpr float highestRate = 96000.0f;
    constexpr float largestSizeScale = (sizeSpan + 1.0f) * (highestRate / referenceRate);

    constexpr int noTaps = -1;

    // A line's length for its longest delay and the farthest of its output taps.
    int lineLength (int longestDelay, int tapLine = noTaps)
    {
        int longest = longestDelay;
        for (const auto& spec : tapSpecs)
            if (spec.line == tapLine)
                longest = std::max (longest, tapPosition (spec, largestSizeScale));
        return DelayLine::lengthReaching (longest);
    }

    int allpassLength (const StageLengths& lengths, int tapLine = noTaps)
    {
        return lineLength (scaled ((float) lengths.allpass, largestSizeScale), tapLine);
    }

    int modulatedAllpassLength (const StageLengths& lengths)
    {
        return ModulatedDelayLine::lengthSwinging (scaled ((float) lengths.allpass, largestSizeScale), Sweep::deepest);
    }

    int delayLength (const StageLengths& lengths, int tapLine)
    {
        return lineLength (stageDelay (lengths, largestSizeScale), tapLine);
    }

    int diffuserLength (int index) { return lineLength (scaled ((float) diffuserLengths[index], largestSizeScale)); }

    // A block as one read of a multi-tap sum.
    TapRead blockRead (const float* block, float gain) noexcept { return { block, AudioBlock::size - 1, 0, gain }; }
}

HallReverb::HallReverb()
    : diffuserLeft1 (diffuserLength (0)), diffuserLeft2 (diffuserLength (1)),
      diffuserRight1 (diffuserLength (2)), diffuserRight2 (diffuserLength (3)),
      stage1Allpass (allpassLength (stage1Lengths)), stage1Delay (delayLength (stage1Lengths, s1Delay)),
      stage2Allpass (modulatedAllpassLength (stage2Lengths)), stage2Delay (delayLength (stage2Lengths, s2Delay)),
      bridge2Allpass (allpassLength (bridge2Lengths)), bridge2Delay (delayLength (bridge2Lengths, b2Delay)),
      stage3Allpass (allpassLength (stage3Lengths, s3Allpass)), stage3Delay (delayLength (stage3Lengths, s3Delay)),
      stage4Allpass (modulatedAllpassLength (stage4Lengths)), stage4Delay (delayLength (stage4Lengths, s4Delay)),
      bridge4Allpass (allpassLength (bridge4Lengths)), bridge4Delay (delayLength (bridge4Lengths, b4Delay))
{
    setParameterTable (parameterTable, numParameters);

    const FilterLanes::Kind firstOrder = FilterLanes::firstOrder, secondOrder = FilterLanes::secondOrder;
    lowCutLanes.configure (2, 1, &firstOrder);
    dampingLanes.configure (2, 1, &firstOrder);
    shelfLanes.configure (2, 1, &secondOrder);

    static_assert (sizeof (tapSpecs) / sizeof (tapSpecs[0]) == numOutputTaps, "one spec per tap");
    DelayLine* const lines[] = { &stage1Delay, &stage2Allpass, &stage2Delay, &bridge2Delay,
                                 &stage3Allpass, &stage3Delay, &stage4Delay, &bridge4Delay };
    static_assert (sizeof (lines) / sizeof (lines[0]) == numTapLines, "one line per TapLine");
    std::copy (std::begin (lines), std::end (lines), tapLines);
    for (int i = 0; i < numOutputTaps; ++i)
    {
        auto& taps = channelTaps[tapSpecs[i].channel];
        taps.spec[taps.count] = i;
        taps.line[taps.count] = tapSpecs[i].line;
        ++taps.count;
    }

    // Every line is read within its own delay (the modulated ones within
    // their swing too), but for the output taps, which setupNetwork reserves.
    for (auto* line : { &predelayLeft, &predelayRight, &diffuserLeft1, &diffuserLeft2, &diffuserRight1, &diffuserRight2,
                        &feed[0], &feed[1], &stage1Allpass, &stage1Delay, &stage2Delay,
                        &bridge2Allpass, &bridge2Delay, &stage3Allpass, &stage3Delay, &stage4Delay, &bridge4Allpass,
                        &bridge4Delay })
        line->reserveReach (0);
    for (auto* line : { &stage2Allpass, &stage4Allpass })
    {
        line->reserveReach (0);
        line->limitSwing (Sweep::deepest);
    }

    // No predelay feedback until FB Left or FB Right asks for it.
    predelayLeft.setGain (0.0f);
    predelayRight.setGain (0.0f);

    // A short free predelay until the Predelay row sets one.
    predelayTime.setSeconds (freePredelaySeconds);

    updateTime();
    prepare (44100.0f, 2, 2);
    restart();
}

HallReverb::~HallReverb() = default;

void HallReverb::reset()
{
    loopState.clear();
    predelayLeft.clear();
    predelayRight.clear();
    for (auto* line : { &diffuserLeft1, &diffuserLeft2, &diffuserRight1, &diffuserRight2 })
        line->clear();
    for (auto& line : feed)
        line.clear();
    for (auto* line : { &stage1Allpass, &stage1Delay, &stage2Delay, &bridge2Allpass, &bridge2Delay,
                        &stage3Allpass, &stage3Delay, &stage4Delay, &bridge4Allpass, &bridge4Delay })
        line->clear();
    stage2Allpass.reset (0.0f);
    stage4Allpass.reset (0.0f);

    for (int c = 0; c < 2; ++c)
    {
        dampingFilter[c].reset();
        decayShelf[c].reset();
        outputLowCut[c].reset();
    }
    lowCutLanes.reset();
    dampingLanes.reset();
    shelfLanes.reset();
}

void HallReverb::restart()
{
    fade.finish();
    setupNetwork();
    tapWeightE.jumpTo (tapWeightE.target);
    tapWeightF.jumpTo (tapWeightF.target);
    weighTaps (tapWeightE.current, tapWeightF.current);
    for (auto& taps : channelTaps)
        std::copy (taps.gain, taps.gain + taps.count, taps.gainApplied);
    tapGainsMoved = false;
    reset();
}

void HallReverb::prepare (float newSampleRate, int inputs, int outputs)
{
    numInputs = inputs;
    numOutputs = outputs;

    if (! (newSampleRate > 0.0f) || ! std::isfinite (newSampleRate) || std::fabs (newSampleRate - sampleRate) <= 1.0f)
        return;

    sampleRate = newSampleRate;
    for (int c = 0; c < 2; ++c)
    {
        dampingFilter[c].setSampleRate (sampleRate);
        decayShelf[c].setSampleRate (sampleRate);
        outputLowCut[c].setSampleRate (sampleRate);
    }
    stage2Allpass.setSampleRate (sampleRate);
    stage4Allpass.setSampleRate (sampleRate);

    updateDiffusion();
    setupNetwork();
    updateFilters();
    updatePredelay();
    updateModulation();
    updateLowCut();
    fade.setFadeTime (rebuildFadeSeconds, sampleRate);
}

void HallReverb::setTempo (float bpm)
{
    if (predelayTime.setTempo (bpm))
        updatePredelay();
}

void HallReverb::setTimeScale (float scale)
{
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return;

    timeScale = scale;
    updateTime();
}

void HallReverb::applyParameter (int index, float user, float normal)
{
    switch (index)
    {
        case time:          timeNormal = normal; updateTime(); break;
        case size:
            if (normal != sizeNormal)
            {
                // Heard after the fade-out, when process rebuilds the network.
                sizeNormal = normal;
                fade.start();
            }
            break;
        case diffusion:     diffusionNormal = normal; updateDiffusion(); break;
        case shape:         shapeNormal = normal; updateTapGains(); break;
        case high:          highNormal = normal; updateFilters(); break;
        case wet:           wetLevel.target = normal; break;
        case spread:
            // Spread moves the feed delays: heard after the fade-out, like Size.
            if (normal != spreadNormal)
            {
                spreadNormal = normal;
                fade.start();
            }
            break;
        case predelay:      predelayTime.setSeconds (user); updatePredelay(); break;
        case feedbackLeft:  predelayLeft.setGain (predelayFeedbackScale * normal); break;
        case feedbackRight: predelayRight.setGain (predelayFeedbackScale * normal); break;
        case damping:       dampingHz = user; updateFilters(); break;
        case spin:          spinNormal = normal; updateModulation(); break;
        case wander:        wanderInternal = wanderSpan * normal + wanderFloor; updateModulation(); break;
        case low:           lowNormal = normal; updateFilters(); break;
        case lowFreq:       lowFreqHz = user; updateFilters(); break;
        case highFreq:      highFreqHz = user; updateFilters(); break;
        case lowCut:        lowCutHz = user; updateLowCut(); break;
        case dry:           dryLevel.target = normal; break;
        case predelaySync:  predelayTime.setSync ((int) user); updatePredelay(); break;
        case predelayBeats: predelayTime.setNoteIndex ((int) user); updatePredelay(); break;
        case mixOffset:     mixOffsetValue = user; break;
        default: break;
    }
}

float HallReverb::clampedTimeNormal() const
{
    return std::clamp (timeNormal + timeScaleReach * std::log10 (timeScale), 0.0f, 1.0f);
}

void HallReverb::updateTime()
{
    loopGain = reinjectionGain (clampedTimeNormal());
    loopAttenuation = attenuationSpan * std::pow (timeNormal, attenuationCurve) + attenuationFloor;
    feedGain = feedGainPerAttenuation * loopAttenuation + 1.0f;
    updateFilters();
}

void HallReverb::updateFilters()
{
    if (sampleRate <= 0.0f)
        return;

    if (dampingHz < dampingBypassHz)
        dampingFilter[0].setLowPass (dampingHz);
    else
        dampingFilter[0].setUnity();

    const float u = clampedTimeNormal();
    const auto ratio = [this, u] (float bandNormal)
    {
        return reinjectionGain (std::clamp (bandNormal - 0.5f + u, 0.0f, 1.0f)) / loopGain;
    };

    // Corners are prewarped so that they land where they are asked for.
    decayShelf[0].setTwoFrequencyShelf (prewarpedFrequency (lowFreqHz, sampleRate), ratio (lowNormal),
                                        prewarpedFrequency (highFreqHz, sampleRate), ratio (highNormal));

    dampingFilter[1].copyCoefficientsFrom (dampingFilter[0]);
    decayShelf[1].copyCoefficientsFrom (decayShelf[0]);
    for (int side = 0; side < 2; ++side)
    {
        dampingLanes.setDesign (0, side, dampingFilter[side]);
        shelfLanes.setDesign (0, side, decayShelf[side]);
    }
}

void HallReverb::updateLowCut()
{
    if (sampleRate <= 0.0f)
        return;

    outputLowCut[0].setSimpleHighPass (lowCutHz);
    outputLowCut[1].copyCoefficientsFrom (outputLowCut[0]);
    lowCutLanes.setDesign (0, 0, outputLowCut[0]);
    lowCutLanes.setDesign (0, 1, outputLowCut[1]);
}

void HallReverb::updateDiffusion()
{
    for (auto* line : { &diffuserLeft1, &diffuserLeft2, &diffuserRight1, &diffuserRight2 })
        line->setGain (diffuserGainPerDiffusion * diffusionNormal);
}

void HallReverb::updatePredelay()
{
    if (sampleRate <= 0.0f)
        return;

    const int length = predelayTime.lengthInSamples (sampleRate);
    predelayLeft.setDelay (length);
    predelayRight.setDelay (length);
}

void HallReverb::updateModulation()
{
    const Sweep sweep = sweepFromSpinAndWander (spinNormal, wanderInternal);
    stage2Allpass.setModulation (sweep.depth, stage2RateRatio * sweep.rate);
    stage4Allpass.setModulation (sweep.depth, stage4RateRatio * sweep.rate);
}

void HallReverb::setupNetwork()
{
    if (sampleRate <= 0.0f)
        return;

    const float r = sampleRate / referenceRate;
    const float s = (sizeSpan * sizeNormal + 1.0f) * r;
    const float d = spreadScale * (spreadNormal + spreadFloor) * r;

    DelayLine* const diffusers[4] = { &diffuserLeft1, &diffuserLeft2, &diffuserRight1, &diffuserRight2 };
    for (int i = 0; i < numFeeds; ++i)
    {
        diffusers[i]->setDelay (scaled ((float) diffuserLengths[i], s));
        feedTapPosition[i] = scaled (feedTapLengths[i], d);
        feedDelay[i] = std::min (feedTapPosition[i] + scaled (feedRestLengths[i], d), longestFeed);
    }
    // A side's line is as long as its longer feed.
    for (int side = 0; side < 2; ++side)
        feed[side].setDelay (std::max (feedDelay[2 * side], feedDelay[2 * side + 1]));

    // The decay shelves read a block of the open stages' delays ahead (see
    // process): those two are a block at least, which the lengths give from
    // 3.4 kHz up.
    const auto setStage = [s] (auto& allpass, DelayLine& delay, const StageLengths& lengths, float gain, bool readAhead)
    {
        allpass.setDelay (scaled ((float) lengths.allpass, s));
        allpass.setGain (gain);
        const int length = stageDelay (lengths, s);
        delay.setDelay (readAhead ? std::max (length, DelayLine::blockSize) : length);
    };
    setStage (stage1Allpass, stage1Delay, stage1Lengths, -loopAllpassGain, true);
    setStage (stage2Allpass, stage2Delay, stage2Lengths, loopAllpassGain, false);
    setStage (bridge2Allpass, bridge2Delay, bridge2Lengths, -loopAllpassGain, false);
    setStage (stage3Allpass, stage3Delay, stage3Lengths, loopAllpassGain, true);
    setStage (stage4Allpass, stage4Delay, stage4Lengths, -loopAllpassGain, false);
    setStage (bridge4Allpass, bridge4Delay, bridge4Lengths, loopAllpassGain, false);

    int tapReach[numTapLines] {};
    for (auto& taps : channelTaps)
        for (int k = 0; k < taps.count; ++k)
        {
            const auto& spec = tapSpecs[taps.spec[k]];
            taps.position[k] = tapPosition (spec, s);
            tapReach[taps.line[k]] = std::max (tapReach[taps.line[k]], taps.position[k]);
        }
    for (int l = 0; l < numTapLines; ++l)
        tapLines[l]->reserveReach (tapReach[l]);
    updateTapGains();
}

// Shape weights the taps of stages 1 and 3 by e and those of stages 2 and 4
// by f; the lengths stay, so a new Shape needs no rebuild. The weights glide
// to the new pair (see process).
void HallReverb::updateTapGains()
{
    const int pair = std::clamp ((int) ((float) lastShapePair * shapeNormal), 0, lastShapePair);
    tapWeightE.target = balanceTable[pair].left;
    tapWeightF.target = balanceTable[pair].right;
}

void HallReverb::weighTaps (float e, float f)
{
    for (auto& taps : channelTaps)
        for (int k = 0; k < taps.count; ++k)
        {
            const auto& spec = tapSpecs[taps.spec[k]];
            taps.gain[k] = spec.gain * (spec.weight == weightE ? e : spec.weight == weightF ? f : 1.0f);
        }
    tapGainsMoved = true;
}

void HallReverb::readOutputTaps (AudioBlock* pair) noexcept
{
    // Where each line's block last written starts; a tap lies its position
    // further back.
    TapRead lines[numTapLines];
    for (int l = 0; l < numTapLines; ++l)
        lines[l] = tapLines[l]->tapRead (0, 0.0f);

    // Each channel's taps in their order summed in one pass; taps whose
    // weight has moved glide from their last gains to the new ones.
    for (int channel = 0; channel < 2; ++channel)
    {
        auto& taps = channelTaps[channel];
        if (tapGainsMoved)
        {
            hallKernels().lineTaps (pair[channel].data(), lines, taps.line, taps.position, taps.gainApplied,
                                    taps.gain, taps.count);
            std::copy (taps.gain, taps.gain + taps.count, taps.gainApplied);
        }
        else
            hallKernels().lineTaps (pair[channel].data(), lines, taps.line, taps.position, taps.gain, nullptr,
                                    taps.count);
    }
    tapGainsMoved = false;
}

void HallReverb::diffuseInput (int side, const AudioBlock& in, float fadeFrom, float fadeTo, DelayLine& predelayLine,
                               DelayLine& first, DelayLine& second) noexcept
{
    // At full level the input goes in as it is: the comb only adds it to its
    // feedback, where a product by one would change nothing.
    const float* x = in.data();
    if (fadeFrom != 1.0f || fadeTo != 1.0f)
    {
        blockScaleRamp (work.data(), x, fadeFrom, fadeTo);
        x = work.data();
    }
    predelayLine.processComb (work.data(), x);

    // The two allpasses in one chain feed the side's feed line. A feed whose
    // output the write would overwrite gives it up first.
    DelayLine& line = feed[side];
    for (int i : { 2 * side, 2 * side + 1 })
        if (! feedReadableAfterWrite (i))
            line.readTap (feedOutput[i].data(), feedDelay[i] - DelayLine::blockSize);

    float* const target = line.writeTarget (temp.data());
    const LineBlock chain[2] = { first.passBlock(), second.passBlock() };
    vectorKernels().allpassChain (chain, 2, work.data(), target);
    first.passed();
    second.passed();
    line.commitWrite (target);
}

TapRead HallReverb::feedRead (int feedIndex, float gain) const noexcept
{
    return feedReadableAfterWrite (feedIndex) ? feedLine (feedIndex).tapRead (feedDelay[feedIndex], gain)
                                              : blockRead (feedOutput[feedIndex].data(), gain);
}

void HallReverb::prefetch (int samples) noexcept
{
    ReverbAlgorithm::prefetch (samples);
    for (const auto& taps : channelTaps)
        for (int k = 0; k < taps.count; ++k)
            prefetchTap (tapLines[taps.line[k]]->tapRead (taps.position[k], 0.0f), samples);
    for (int f = 0; f < numFeeds; ++f)
    {
        // The line fetches its longer feed's read itself.
        const DelayLine& line = feedLine (f);
        prefetchTap (line.tapRead (feedTapPosition[f], 0.0f), samples);
        if (feedDelay[f] != line.getDelay())
            prefetchTap (line.tapRead (feedDelay[f] - DelayLine::blockSize, 0.0f), samples - DelayLine::blockSize);
    }
}

void HallReverb::feedInto (int feedIndex, float mainGain, float tapGain, const float* extra, float extraGain,
                           float* out) noexcept
{
    const TapRead reads[3] = { feedRead (feedIndex, mainGain),
                               feedLine (feedIndex).tapRead (feedTapPosition[feedIndex], tapGain),
                               blockRead (extra, extraGain) };
    vectorKernels().taps (out, reads, 3, true);
}

template <typename Allpass>
void HallReverb::intoDelay (Allpass& allpass, DelayLine& delay, const float* in) noexcept
{
    float* const target = delay.writeTarget (temp.data());
    allpass.processAllpass (target, in);
    delay.commitWrite (target);
}

template <typename Allpass>
TapRead HallReverb::throughDelay (Allpass& allpass, DelayLine& delay, const float* in, float gain) noexcept
{
    if (delay.outputReadableAfterWrite())
    {
        intoDelay (allpass, delay, in);
        return delay.outputRead (gain);
    }

    allpass.processAllpass (temp.data(), in);
    delay.process (spare.data(), temp.data());
    return blockRead (spare.data(), gain);
}

// Both loop stages' re-injection through its decay shelf, side by side: each
// shelf filters what its side's open stage delay puts out this block, which
// that line holds already (its delay is a block or more). The shelves run
// first thing in the block: their recursion sets the pace, and the
// diffusers, which do not need them, run while it does.
void HallReverb::shelveLoopInputs() noexcept
{
    stage1Delay.peek (loopInput[0].data());
    stage3Delay.peek (loopInput[1].data());
    float* const inputs[2] = { loopInput[0].data(), loopInput[1].data() };
    shelfLanes.process (inputs);
}

// Then, once the input is diffused, each side's loop feed is added to its
// shelved re-injection (x g), and both are damped side by side.
void HallReverb::feedAndDampLoopInputs() noexcept
{
    float* const inputs[2] = { loopInput[0].data(), loopInput[1].data() };
    for (int side = 0; side < 2; ++side)
        feedInto (2 * side + 1, feedGain, loopFeedTapRatio * feedGain, inputs[side], loopGain, inputs[side]);
    dampingLanes.process (inputs);
}

TapRead HallReverb::loopStateRead (const DelayLine& bridgeDelay, float gain) const noexcept
{
    return bridgeDelay.outputReadableAfterWrite() ? bridgeDelay.outputRead (gain) : blockRead (loopState.data(), gain);
}

void HallReverb::runOpenStage (int side, DelayLine& allpass, DelayLine& delay, const DelayLine& otherBridge) noexcept
{
    // The loop state from the other side's bridge enters with its sign
    // inverted. Nothing reads this stage's output but the shelf, which took
    // it already: it only has to reach the delay line.
    const int f = 2 * side;
    const TapRead reads[3] = { feedRead (f, 1.0f), feedLine (f).tapRead (feedTapPosition[f], openFeedTapGain),
                               loopStateRead (otherBridge, -1.0f) };
    float* const target = delay.writeTarget (temp.data());
    hallKernels().tapsAllpass (target, reads, 3, allpass.passBlock());
    allpass.passed();
    delay.commitWrite (target);
}

void HallReverb::runLoopStage (int side, ModulatedDelayLine& allpass, DelayLine& delay,
                               DelayLine& bridgeAllpass, DelayLine& bridgeDelay) noexcept
{
    // The shelved, fed and damped re-injection through the modulated allpass
    // and the delay, attenuated (the noise floor keeps the attenuated loop
    // out of denormal numbers), through the bridge. The bridge's delay holds
    // the loop state the other side takes (loopStateRead), or else leaves it
    // in loopState.
    const TapRead decayed[2] = { throughDelay (allpass, delay, loopInput[side].data(), loopAttenuation),
                                 blockRead (noiseFloorBlock().data(), 1.0f) };
    if (bridgeDelay.outputReadableAfterWrite())
    {
        float* const target = bridgeDelay.writeTarget (temp.data());
        hallKernels().tapsAllpass (target, decayed, 2, bridgeAllpass.passBlock());
        bridgeAllpass.passed();
        bridgeDelay.commitWrite (target);
        return;
    }

    hallKernels().tapsAllpass (temp.data(), decayed, 2, bridgeAllpass.passBlock());
    bridgeAllpass.passed();
    bridgeDelay.process (loopState.data(), temp.data());
}

// The low cut on both channels, then out = wet x its gain, gliding, + dry x
// its gain, in one pass per channel.
void HallReverb::mixOutput (AudioBlock* output, const AudioBlock* const* dry, float fadeLevel) noexcept
{
    const float wetGain = wetLevel.next() * fadeLevel * outputGain;
    const float dryGain = dryLevel.next();

    float* const outputs[2] = { output[0].data(), output[1].data() };
    lowCutLanes.process (outputs);

    const float ends[2] = { wetGain, dryGain };
    for (int channel = 0; channel < 2; ++channel)
    {
        const TapRead mix[2] = { blockRead (outputs[channel], wetGainApplied), blockRead (dry[channel]->data(), dryGain) };
        if (wetGain == wetGainApplied)
            vectorKernels().taps (outputs[channel], mix, 2, true);
        else
            hallKernels().rampedTaps (outputs[channel], mix, ends, 2, true);
    }
    wetGainApplied = wetGain;
}

// One block of the network, left side then right; S, the output of a
// bridge's delay (loopStateRead), carries the loop from bridge 4 round to
// stage 1 of the next block.
//
//  in L - fade - predelayLeft - diffuserLeft1 - diffuserLeft2 -> feed line
//               (comb, FB Left)                   read as feeds 0 and 1
//  in R - the same through predelayRight, diffuserRight1 and 2 -> feeds 2, 3
//                                                                [diffuseInput]
//  .-> stage 1: feed 0 (x1, tap x0.118) - S -> stage1Allpass -> stage1Delay
//  |                                                              [runOpenStage]
//  |   stage1Delay's output -> decayShelf -> x g + feed 1 (xk, tap x3.2k)
//  |     -> dampingFilter            [shelveLoopInputs, feedAndDampLoopInputs]
//  |   stage 2: -> stage2Allpass (modulated) -> stage2Delay -> x a + noise
//  |     -> bridge 2: bridge2Allpass -> bridge2Delay -> S       [runLoopStage]
//  |   stages 3 and 4 and bridge 4: the same on the right, fed by feeds 2
//  |     and 3
//  '------------------------------------------------ S <- bridge4Delay
//
//  25 taps on the stage and bridge lines -> out L, out R      [readOutputTaps]
//    -> outputLowCut -> x wet (gliding) + dry x dry -> out        [mixOutput]
void HallReverb::process (AudioBlock* output, const AudioBlock* input, int)
{
    const auto level = fade.advanceRamp();

    if (! tapWeightE.isSettled() || ! tapWeightF.isSettled())
        weighTaps (tapWeightE.next(), tapWeightF.next());

    // The output pair may be the input pair: then the input is kept for the
    // dry path.
    const AudioBlock* inLeft = &input[0];
    const AudioBlock* inRight = numInputs > 1 ? &input[1] : &input[0];
    if (inLeft == &output[0] || inLeft == &output[1] || inRight == &output[0] || inRight == &output[1])
    {
        dryLeft.copyFrom (*inLeft);
        dryRight.copyFrom (*inRight);
        inLeft = &dryLeft;
        inRight = &dryRight;
    }

    shelveLoopInputs();
    diffuseInput (0, *inLeft, level.from, level.to, predelayLeft, diffuserLeft1, diffuserLeft2);
    diffuseInput (1, *inRight, level.from, level.to, predelayRight, diffuserRight1, diffuserRight2);
    feedAndDampLoopInputs();

    runOpenStage (0, stage1Allpass, stage1Delay, bridge4Delay);
    runLoopStage (0, stage2Allpass, stage2Delay, bridge2Allpass, bridge2Delay);
    runOpenStage (1, stage3Allpass, stage3Delay, bridge2Delay);
    runLoopStage (1, stage4Allpass, stage4Delay, bridge4Allpass, bridge4Delay);

    readOutputTaps (output);
    const AudioBlock* const dry[2] = { inLeft, inRight };
    mixOutput (output, dry, level.to);

    // Rebuilt and cleared once this block has faded to the floor.
    if (level.silent)
    {
        setupNetwork();
        reset();
    }
}
