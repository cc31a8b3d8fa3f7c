#include "engine/PlateReverb.h"

#include "engine/PlateKernels.h"
#include "engine/dsp/Prewarp.h"

#include <algorithm>
#include <cmath>

namespace
{
    enum Index
    {
        timeIndex, sizeIndex, diffusionIndex, shapeIndex, highIndex, wetIndex, lowIndex,
        lowFreqIndex, highFreqIndex, motionIndex, rollOffIndex, dryIndex, predelayIndex,
        regenIndex, syncIndex, noteIndex, mixOffsetIndex
    };

    constexpr float referenceRate = 29800.0f;

    // Lengths at the reference rate.
    constexpr int diffuserLengths[4] = { 142, 107, 379, 277 };
    constexpr int modulatedLengths[2] = { 908, 672 };
    constexpr int tankDelayLengths[4] = { 4217, 3163, 4453, 3720 };
    constexpr int tankAllpassLengths[2] = { 2656, 1800 };

    // The deepest swings of the modulated allpasses (Motion at 100 %).
    constexpr int deepestSwings[2] = { 16, 20 };

    enum Tank { left1, left2, right1, right2 };

    // Size sets the size factor x = 0.77 Size + 0.36 that scales every length.
    constexpr float sizeFactorSpan = 0.77f, sizeFactorFloor = 0.36f;

    // Time (20 s at most) is a fall by 60 dB, a gain of 0.001; the halves, of
    // about 0.3 s each at the reference size, fall that far in
    // t = 0.8 Time / x.
    constexpr double halfSeconds = 0.3;
    constexpr double sixtyDecibels = 0.001;
    constexpr double tankTimeShare = 0.8;
    constexpr double longestTime = 20.0;

    // The fixed input high-pass keeps rumble out of the tank.
    constexpr float inputHighPassHz = 80.0f;

    // RtHC from here up leaves the tank undamped.
    constexpr float dampingBypassHz = 17999.0f;

    // Diffusion d = 0.8 Diffusion + 0.2 scales the input diffusers, the first
    // pair harder than the second.
    constexpr float diffusionSpan = 0.8f, diffusionFloor = 0.2f;
    constexpr float firstDiffuserGain = -0.75f, secondDiffuserGain = -0.625f;

    // The tank's own allpasses.
    constexpr float modulatedAllpassGain = 0.7f, tankAllpassGain = -0.5f;

    // Motion m = 0.7 Motion + 0.3 sets the swings and the rates; the left
    // half sweeps faster and a quarter cycle apart from the right.
    constexpr float motionSpan = 0.7f, motionFloor = 0.3f;
    constexpr float leftRateRatio = 1.2f;
    constexpr float rightLfoPhase = 0.25f;

    // Regen at 100 % keeps the predelay comb short of ringing on.
    constexpr float regenScale = 0.85f;

    // The taps' sum goes out at half level.
    constexpr float outputGain = 0.5f;

    constexpr float rebuildFadeSeconds = 0.05f;

    // The share of a host block whose tank reads are fetched at its start.
    constexpr int tankPrefetchShare = 2;
}

using Curve = ParameterDescriptor::Curve;

const ParameterDescriptor PlateReverb::parameters[] = {
    { Curve::exponential, 0.5f, 20.0f, "Time", "Sec" },
    { Curve::linear, 0.0f, 100.0f, "Size", "%" },
    { Curve::linear, 0.0f, 100.0f, "Diffusion", "%" },
    { Curve::linear, 0.0f, 100.0f, "Shape", "%" },
    { Curve::exponential, 0.25f, 4.0f, "High", "x" },
    { Curve::linear, 0.0f, 100.0f, "Wet", nullptr },
    { Curve::exponential, 0.25f, 4.0f, "Low", "x" },
    { Curve::exponential, 30.0f, 960.0f, "Low Freq", "Hz" },
    { Curve::exponential, 1100.0f, 18000.0f, "High Freq", "Hz" },
    { Curve::linear, 0.0f, 100.0f, "Motion", "%" },
    { Curve::exponential, 3000.0f, 18000.0f, "RtHC", "Hz" },
    { Curve::linear, 0.0f, 100.0f, "Dry", "%" },
    { Curve::linear, 0.0f, 0.5f, "Predelay", "S" },
    { Curve::linear, 0.0f, 100.0f, "Regen", "%" },
    { Curve::roundedLinear, 0.0f, 1.0f, "Predelay Sync", nullptr },
    { Curve::roundedLinear, 0.0f, 8.0f, "Predelay BPM", nullptr },
    { Curve::linear, -1.0f, 1.0f, "Mix Offset", nullptr },
};

PlateReverb::PlateReverb()
{
    setParameterTable (parameters, numParameters);
    predelay.setGain (0.0f);

    // Every line is read within its own delay (each output tap lies within
    // the line it reads), the modulated ones within their swing too.
    predelay.reserveReach (0);
    for (auto* line : { &diffusers[0], &diffusers[1], &diffusers[2], &diffusers[3], &tankDelay[0], &tankDelay[1],
                        &tankDelay[2], &tankDelay[3] })
        line->reserveReach (0);
    for (int i = 0; i < 2; ++i)
    {
        tankAllpass[i].reserveReach (0);
        modulatedAllpass[i].reserveReach (0);
        modulatedAllpass[i].limitSwing (deepestSwings[i]);
    }

    prepare (44100.0f, 2, 2);
    reset();
}

// A rebuild the values asked for happens now, while the engine holds this
// reverb silent, rather than as a fade of its own afterwards.
void PlateReverb::restart()
{
    fade.finish();
    setupNetwork();
    reset();
}

void PlateReverb::reset()
{
    v.clear();
    s.clear();
    predelay.clear();
    for (auto& line : diffusers)
        line.clear();
    for (auto& line : tankDelay)
        line.clear();
    for (auto& line : tankAllpass)
        line.clear();

    inputHighPass.reset();
    for (int i = 0; i < 2; ++i)
    {
        damping[i].reset();
        decayShelf[i].reset();
    }

    modulatedAllpass[0].reset (0.0f);
    modulatedAllpass[1].reset (rightLfoPhase);
}

void PlateReverb::prepare (float newRate, int inputs, int outputs)
{
    if (std::fabs (newRate - sampleRate) > 1.0f)
    {
        sampleRate = newRate;
        inputHighPass.setSampleRate (newRate);
        for (int i = 0; i < 2; ++i)
        {
            damping[i].setSampleRate (newRate);
            decayShelf[i].setSampleRate (newRate);
            modulatedAllpass[i].setSampleRate (newRate);
        }

        setupNetwork();
        updateDecay();
        updateDiffusion();
        updateModulation();
        updatePredelay();
        fade.setFadeTime (rebuildFadeSeconds, newRate);
    }

    numInputs = inputs;
    numOutputs = outputs;
}

void PlateReverb::setTempo (float bpm)
{
    if (predelayTime.setTempo (bpm))
        updatePredelay();
}

void PlateReverb::setTimeScale (float scale)
{
    timeScale = scale;
    updateDecay();
}

void PlateReverb::applyParameter (int index, float user, float normal)
{
    switch (index)
    {
        case timeIndex:      time = user; updateDecay(); break;
        case sizeIndex:
        {
            const float factor = sizeFactorSpan * normal + sizeFactorFloor;
            if (factor != sizeFactor)
            {
                sizeFactor = factor;
                fade.start();
            }
            break;
        }
        case diffusionIndex: diffusion = normal; updateDiffusion(); break;
        case shapeIndex:     shape.target = normal; break;
        case highIndex:      highMultiplier = user; updateDecay(); break;
        case wetIndex:       wet.target = normal; break;
        case lowIndex:       lowMultiplier = user; updateDecay(); break;
        case lowFreqIndex:   lowFrequency = user; updateDecay(); break;
        case highFreqIndex:  highFrequency = user; updateDecay(); break;
        case motionIndex:    motion = normal; updateModulation(); break;
        case rollOffIndex:   rollOff = user; updateDecay(); break;
        case dryIndex:       dry.target = normal; break;
        case predelayIndex:  predelayTime.setSeconds (user); updatePredelay(); break;
        case regenIndex:     predelay.setGain (regenScale * normal); break;
        case syncIndex:      predelayTime.setSync ((int) user); updatePredelay(); break;
        case noteIndex:      predelayTime.setNoteIndex ((int) user); updatePredelay(); break;
        case mixOffsetIndex: mixOffset = user; break;
        default: break;
    }
}

void PlateReverb::setupNetwork()
{
    const float x = sizeFactor * sampleRate / referenceRate;
    auto length = [x] (int n) { return (int) (x * (float) n); };

    // The tank's delays are a block at least (which the lengths give from
    // 840 Hz up): each half's damping reads its first delay's output after
    // the block went in, and the other half's feedback takes its second
    // delay's output before (see runTank).
    for (int i = 0; i < 4; ++i)
    {
        diffusers[i].setDelay (length (diffuserLengths[i]));
        tankDelay[i].setDelay (std::max (length (tankDelayLengths[i]), DelayLine::blockSize));
    }
    for (int i = 0; i < 2; ++i)
    {
        modulatedAllpass[i].setDelay (length (modulatedLengths[i]));
        tankAllpass[i].setDelay (length (tankAllpassLengths[i]));
    }

    updateModulation();
    updateDecay();

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tapsPerSide; ++i)
            tapDelays[ch][i] = length (PlateKernels::taps[ch][i].length);
}

void PlateReverb::updateDecay()
{
    // decay is the gain of one half for a 60 dB fall in t seconds.
    const double total = std::min ((double) timeScale * time, longestTime);
    const double t = tankTimeShare * total / sizeFactor;

    if (t > 0.0)
    {
        decay = (float) std::pow (sixtyDecibels, halfSeconds / t);
        const double lowRatio = std::pow (sixtyDecibels, halfSeconds / (lowMultiplier * t)) / decay;
        const double highRatio = std::pow (sixtyDecibels, halfSeconds / (highMultiplier * t)) / decay;
        // Below 44.1 kHz the high corner (5 kHz by default) nears or passes the
        // Nyquist frequency, where prewarping squeezes the shelf out of the
        // band: there each corner keeps its analog gain at Nyquist instead.
        if (sampleRate >= 44100.0f)
            decayShelf[0].setTwoFrequencyShelf (prewarpedFrequency (lowFrequency, sampleRate), (float) lowRatio,
                                                prewarpedFrequency (highFrequency, sampleRate), (float) highRatio);
        else
            decayShelf[0].setTwoFrequencyShelf (lowFrequency, (float) lowRatio, highFrequency, (float) highRatio, true);
    }
    else
    {
        // No time at all: the tank gets nothing back, and the shelf stays flat.
        decay = 0.0f;
        decayShelf[0].setTwoFrequencyShelf (100.0f, 1.0f, 1000.0f, 1.0f);
    }
    decayShelf[1].copyCoefficientsFrom (decayShelf[0]);
    decayShelfSteps.kind = PairStepCache::notDerived;

    inputHighPass.setSimpleHighPass (inputHighPassHz);

    if (rollOff < dampingBypassHz)
        damping[0].setLowPass (rollOff);
    else
        damping[0].setUnity();
    damping[1].copyCoefficientsFrom (damping[0]);
}

void PlateReverb::updateDiffusion()
{
    const float d = diffusionSpan * diffusion + diffusionFloor;
    diffusers[0].setGain (firstDiffuserGain * d);
    diffusers[1].setGain (firstDiffuserGain * d);
    diffusers[2].setGain (secondDiffuserGain * d);
    diffusers[3].setGain (secondDiffuserGain * d);

    for (int i = 0; i < 2; ++i)
    {
        modulatedAllpass[i].setGain (modulatedAllpassGain);
        tankAllpass[i].setGain (tankAllpassGain);
    }
}

void PlateReverb::updateModulation()
{
    const float m = motionSpan * motion + motionFloor;
    modulatedAllpass[0].setModulation ((int) ((float) deepestSwings[0] * m), leftRateRatio * m);
    modulatedAllpass[1].setModulation ((int) ((float) deepestSwings[1] * m), m);
}

void PlateReverb::updatePredelay()
{
    predelay.setDelay (predelayTime.lengthInSamples (sampleRate));
}

void PlateReverb::PlateModulatedLine::processAllpassMix (float* out, const float* a, const float* b, float bGain) noexcept
{
    stepModulation();
    currentOffset = plateKernels().modulatedAllpassMix (buffer.data(), mask, readPosition, writePosition, currentOffset,
                                                         offsetStep, gain, a, b, bGain, out);
    advance();
}

// One block; the halves cross, each fed back from the other's output of the
// block before (v from the left half, s from the right):
//
//  (in L + in R) / 2 - fade -> predelay (comb, Regen) -> inputHighPass
//    -> diffusers[0..3] -> w                                       [diffuseInput]
//
//  left:  w + s x decay -> modulatedAllpass[0] -> tankDelay[left1] -> damping[0]
//           -> tankAllpass[0] -> tankDelay[left2] -> decayShelf[0] -> v
//  right: w + v x decay -> modulatedAllpass[1] -> tankDelay[right1] -> damping[1]
//           -> tankAllpass[1] -> tankDelay[right2] -> decayShelf[1] -> s
//                                                     [runTank, shelveAndMixTaps]
//
//  7 taps a channel on the tank's delays and allpasses, 6 of them weighted
//  by Shape -> x wet + dry x dry -> out                        [shelveAndMixTaps]
void PlateReverb::process (AudioBlock* output, const AudioBlock* input, int)
{
    const float level = fade.advance ([this] { setupNetwork(); reset(); });

    diffuseInput (input, level);
    runTank();
    shelveAndMixTaps (output, input, level);
}

// The tank's delayed reads for the first half of the host block only. The
// input side's small rings, the rest of each tank stream, the writes and the
// taps come in time behind the block's own reads; every fetch asked for at
// once holds the block's start back until it is issued, so fetching them
// all (the default) cost more than it saved, back to back and after a
// host's period alike.
void PlateReverb::prefetch (int samples) noexcept
{
    const int ahead = samples / tankPrefetchShare;
    for (const auto& line : tankDelay)
        line.prefetch (ahead);
    for (const auto& line : tankAllpass)
        line.prefetch (ahead);
}

void PlateReverb::runTank() noexcept
{
    // Each half's modulated allpass, fed back from the other half's previous
    // block (left from s, right from v), writes straight into its first
    // delay.
    float* target = tankDelay[left1].writeTarget (t.data());
    modulatedAllpass[0].processAllpassMix (target, w.data(), s.data(), decay);
    tankDelay[left1].commitWrite (target);

    target = tankDelay[right1].writeTarget (t.data());
    modulatedAllpass[1].processAllpassMix (target, w.data(), v.data(), decay);
    tankDelay[right1].commitWrite (target);

    // The halves' outputs, which go through their decay shelves, to feed the
    // other half in the next block: their second delays' blocks out, taken
    // before each half's damping and tank allpass write the next ones.
    tankDelay[left2].peekBlock (v.data());
    dampAndDiffuseHalf (0, tankDelay[left1], tankDelay[left2]);
    tankDelay[right2].peekBlock (s.data());
    dampAndDiffuseHalf (1, tankDelay[right1], tankDelay[right2]);
}

// A half's damping of what its first delay put out this block (which the
// block just written leaves in place: the delay is a block or more), then
// its tank allpass, in one pass straight into its second delay.
void PlateReverb::dampAndDiffuseHalf (int half, PlateLine& first, PlateLine& second) noexcept
{
    const float* in = first.outputBlock (damped.data());
    float* target = second.writeTarget (t.data());
    FirstOrderFilter& filter = damping[half];
    if (filter.isUnity())
    {
        filter.passThrough (in);
        tankAllpass[half].processAllpass (target, in);
    }
    else
    {
        const LineBlock line = tankAllpass[half].block();
        const float coefficients[3] = { filter.getB0(), filter.getB1(), filter.getA1() };
        plateKernels().firstOrderAllpassChain (in, coefficients, filter.stateArray(), &line, 1, target);
        tankAllpass[half].advance();
    }
    second.commitWrite (target);
}

// The decay shelves' recursions, then the output taps, which do not wait for
// them (the shelves feed the next block).
void PlateReverb::shelveAndMixTaps (AudioBlock* output, const AudioBlock* input, float level)
{
    const float weight = shape.next();
    const float wetGain = wet.next() * level * outputGain;
    const float dryGain = dry.next();

    static_assert (tapsPerSide == PlateKernels::tapsPerChannel, "the kernels unroll the plate's own taps");
    // Each tank line's block last written: every tap reads its delay behind it.
    TapRead lines[PlateKernels::tankLines];
    lines[PlateKernels::leftFirst] = tankDelay[left1].tapRead (0, 1.0f);
    lines[PlateKernels::leftSecond] = tankDelay[left2].tapRead (0, 1.0f);
    lines[PlateKernels::rightFirst] = tankDelay[right1].tapRead (0, 1.0f);
    lines[PlateKernels::rightSecond] = tankDelay[right2].tapRead (0, 1.0f);
    lines[PlateKernels::leftAllpass] = tankAllpass[0].tapRead (0, 1.0f);
    lines[PlateKernels::rightAllpass] = tankAllpass[1].tapRead (0, 1.0f);
    const int channels = numOutputs > 1 ? 2 : 1;
    float* const outs[2] = { output[0].data(), channels > 1 ? output[1].data() : nullptr };
    const float* const dryIns[2] = { input[0].data(), input[numInputs > 1 ? 1 : 0].data() };

    if (decayShelf[0].isUnity() && decayShelf[1].isUnity())
    {
        decayShelf[0].passThrough (v.data());
        decayShelf[1].passThrough (s.data());
        plateKernels().outputTaps (outs, lines, tapDelays[0], weight, channels, wetGain, dryIns, dryGain);
        return;
    }

    float* const shelves[2] = { v.data(), s.data() };
    const float* const designs[2] = { decayShelf[0].coefficientArray(), decayShelf[1].coefficientArray() };
    float* const states[2] = { decayShelf[0].stateArray(), decayShelf[1].stateArray() };
    plateKernels().shelvesAndOutputTaps (designs, states, shelves, &decayShelfSteps, outs, lines, tapDelays[0], weight,
                                         channels, wetGain, dryIns, dryGain);
}

// The tank's input into w in one pass: the input's mono sum, the predelay,
// the input high-pass and the four diffusers.
void PlateReverb::diffuseInput (const AudioBlock* input, float level)
{
    const LineBlock chain[4] = { diffusers[0].block(), diffusers[1].block(), diffusers[2].block(), diffusers[3].block() };
    if (inputHighPass.isUnity())
    {
        monoSum (t.data(), input, numInputs, level);
        predelay.processComb (w.data(), t.data());
        inputHighPass.passThrough (w.data());
        vectorKernels().allpassChain (chain, 4, w.data(), w.data());
    }
    else
    {
        // As monoSum: a stereo input's sum halved.
        const bool stereo = numInputs > 1;
        const float coefficients[3] = { inputHighPass.getB0(), inputHighPass.getB1(), inputHighPass.getA1() };
        plateKernels().monoCombFirstOrderAllpassChain (input[0].data(), stereo ? input[1].data() : nullptr,
                                                       stereo ? 0.5f * level : level, predelay.block(), coefficients,
                                                       inputHighPass.stateArray(), chain, 4, w.data());
        predelay.advance();
    }
    for (auto& line : diffusers)
        line.advance();
}
