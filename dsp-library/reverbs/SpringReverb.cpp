#include "dsp-library/reverbs/SpringReverb.h"

#include "engine/dsp/Levels.h"
#include "dsp-library/convolution/SpringResponses.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <thread>

using Curve = ParameterDescriptor::Curve;

const ParameterDescriptor SpringReverb::parameters[numParameters] = {
    { Curve::roundedLinear, 0.0f, 2.0f, "Model", nullptr },
    { Curve::exponential, 2.0f, 6.0f, "Time", "Sec" },
    { Curve::linear, 0.0f, 100.0f, "Boingy", "%" },
    { Curve::linear, 0.0f, 100.0f, "Bright", "%" },
    { Curve::linear, 0.0f, 100.0f, "Mix", "%" },
    { Curve::exponential, 0.8f, 1.25f, "Tension", nullptr },
    { Curve::linear, 0.0f, 100.0f, "Drive", nullptr },
    { Curve::linear, -15.0f, 15.0f, "Level", "dB" },
};

const float SpringReverb::echoSeconds[3][echoTaps] = {
    { 0.0994f, 0.15585f, 0.18916f, 0.2323f, 0.3323f, 0.4323f, 0.5323f, 0.6223f, 0.7123f, 0.8023f },
    { 0.1225f, 0.17234f, 0.1883f, 0.2822f, 0.3883f, 0.4883f, 0.5883f, 0.6583f, 0.7483f, 0.8283f },
    { 0.1217f, 0.1627f, 0.2397f, 0.3156f, 0.4156f, 0.5156f, 0.6156f, 0.7023f, 0.7923f, 0.8723f },
};

const SpringReverb::PlateSetting SpringReverb::plateSettings[15] = {
    { "Size", 100.0f }, { "Diffusion", 0.0f }, { "Shape", 77.8f }, { "High", 0.65f }, { "Low", 1.0f },
    { "Low Freq", 120.0f }, { "High Freq", 3160.0f }, { "Motion", 30.0f }, { "RtHC", 3400.0f },
    { "Dry", 100.0f }, { "Predelay", 0.001f }, { "Regen", 0.0f }, { "Predelay Sync", 0.0f },
    { "Predelay BPM", 0.0f }, { "Mix Offset", 0.0f },
};

namespace
{
    constexpr float wetScaleFactor = 0.15f;
    // Between its knee starts the soft clipper passes the signal unchanged.
    constexpr float shaperUpperKnee = 0.75f;
    constexpr float shaperLowerKnee = -0.6f;
    constexpr float shaperLinearPeak = -shaperLowerKnee < shaperUpperKnee ? -shaperLowerKnee : shaperUpperKnee;
    constexpr float referenceTension = 1.0f;
    // A fresh spring's Time: the middle of its range (3.46 s), which gives the
    // plates their Wet of 30.
    constexpr float initialTimeNormal = 0.5f;

    int plateIndex (const char* name)
    {
        return findParameterIndex (PlateReverb::parameters, PlateReverb::numParameters, name);
    }
}

SpringReverb::SpringReverb (int wetOnlyFlag)
    : wetOnly (wetOnlyFlag)
{
    setParameterTable (parameters, numParameters);

    for (auto& pair : pairs)
        for (auto& channel : pair.channel)
            channel = std::make_unique<ConvolverChannel>();
    for (auto& line : echoLines)
        line = std::make_unique<EchoTapLine> (echoLineSize);

    shaper.configure (Waveshaper::quadraticKnees, 1.1f, -1.6f, shaperUpperKnee, shaperLowerKnee);
    prepare (44100.0f, 1, 1);

    // Both pairs take model 0: the standby pair is laid out once here, so
    // that no later load allocates.
    for (auto& pair : pairs)
        for (auto& channel : pair.channel)
            channel->loadImpulse (springResponse (0), springResponseLength, referenceTension, responseMaxLength);

    applyParameter (time, parameters[time].normalToUser (initialTimeNormal), initialTimeNormal);
    // The plates answered their first Size (100) with a rebuild fade: end it,
    // so that a fresh spring's tail is whole from its first block.
    for (auto& plate : plates)
        plate.restart();
    reset();
}

SpringReverb::~SpringReverb() = default;

void SpringReverb::reset()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        // The standby pair is the loader's; every load resets it first.
        pairs[activePair].channel[ch]->reset();
        echoLines[ch]->clear();
        plates[ch].reset();
        brightShelf[0][ch].reset();
        brightShelf[1][ch].reset();
        meters[ch].reset();
    }
    runner.reset();
}

void SpringReverb::prepare (float rate, int inputs, int outputs)
{
    numInputs = std::clamp (inputs, 1, 2);
    numOutputs = std::clamp (outputs, 0, 2);
    if (rate == hostRate || ! (rate > 0.0f))
        return;

    hostRate = rate;
    const int factor = ReducedRateRunner::factorForRate (rate);
    runner.setFactor (factor);
    innerRate = rate / (float) factor;

    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto& pair : pairs)
            pair.channel[ch]->setSampleRate (innerRate);
        plates[ch].prepare (innerRate, 1, 1);
        brightShelf[0][ch].setSampleRate (innerRate);
        brightShelf[1][ch].setSampleRate (innerRate);
    }

    // Whole blocks, so that the fade meets 0 and 1 exactly: 100 at 44.1 kHz.
    fadeBlocks = std::max (1, (int) std::ceil ((double) innerRate / crossfadeStepRate - 1.0e-9));
    fadePosition = crossfade == Crossfade::idle ? fadeBlocks : std::min (fadePosition, fadeBlocks);
    // The old set's delays were for the old rate: the current set takes over at once.
    takeOverPosition = fadeBlocks;

    updateEchoPattern();
    updateBrightShelf();
    for (int ch = 0; ch < 2; ++ch)
        brightShelf[1 - currentSet][ch].copyCoefficientsFrom (brightShelf[currentSet][ch]);
}

const ParameterDescriptor* SpringReverb::getParameterInfo (ParameterTableInfo* info)
{
    const ParameterDescriptor* table = ReverbAlgorithm::getParameterInfo (info);
    if (info != nullptr)
    {
        info->count = reportedParameters;
        info->flag = 0;
    }
    return table;
}

void SpringReverb::applyParameter (int index, float user, float normal)
{
    switch (index)
    {
        case model:
            loaderModel = std::clamp ((int) user, 0, springModelCount - 1);
            loadStandby();
            break;
        case tension:
            loaderTension = user;
            loadStandby();
            break;
        case time:
        {
            static const int plateTime = plateIndex ("Time");
            static const int plateWetIndex = plateIndex ("Wet");
            plateWet = normal < 0.7f ? 30.0f : (normal - 0.7f + 1.0f) * 30.0f;
            for (auto& plate : plates)
            {
                plate.setParameterUserValue (plateTime, user, 0);
                plate.setParameterUserValue (plateWetIndex, plateWet, 0);
            }
            break;
        }
        case boingy: boingyNormal = normal; updateEchoPattern(); break;
        case bright: brightNormal = normal; updateBrightShelf(); break;
        case mix:    mixLevel.target = normal; break;
        case drive:  driveLevel.target = (float) std::pow (10.0, 0.7 * normal); break;
        case level:  outputLevel.target = decibelsToGain (user); break;
        default: break;
    }
}

// Loader: takes the standby pair (waiting only while the audio thread swaps
// it), loads the response into it from an empty state, and hands it over.
void SpringReverb::loadStandby()
{
    for (;;)
    {
        int state = standbyState.load (std::memory_order_acquire);
        if (state == standbyTaking)
        {
            std::this_thread::yield();
            continue;
        }
        if (standbyState.compare_exchange_weak (state, standbyWriting, std::memory_order_acq_rel))
            break;
    }

    ConvolverPair& standby = pairs[1 - activePair];
    for (auto& channel : standby.channel)
    {
        channel->reset();
        channel->loadImpulse (springResponse (loaderModel), springResponseLength, loaderTension, responseMaxLength);
    }
    loadedModel = loaderModel;
    standbyState.store (standbyReady, std::memory_order_release);
}

// Audio thread, at the start of a block: a load in progress or waiting fades
// the convolved signal out (restarting from where a fade-in is).
void SpringReverb::advanceCrossfade() noexcept
{
    if (takeOverPosition < fadeBlocks)
    {
        ++takeOverPosition;
        applyEchoTaps();
    }

    const int state = standbyState.load (std::memory_order_acquire);
    if ((state == standbyWriting || state == standbyReady) && crossfade != Crossfade::fadingOut)
        crossfade = Crossfade::fadingOut;

    if (crossfade == Crossfade::fadingOut)
        fadePosition = std::max (fadePosition - 1, 0);
    else if (crossfade == Crossfade::fadingIn && ++fadePosition >= fadeBlocks)
    {
        fadePosition = fadeBlocks;
        crossfade = Crossfade::idle;
    }
    convolvedGain = getCrossfadeGain();
}

// Audio thread, at the end of a block: once the old pair has faded to
// silence (its last block glided to 0) and the last swap's echo taps and
// shelf have taken over, a waiting pair is swapped in, to fade in from the
// next block on.
void SpringReverb::finishCrossfade() noexcept
{
    int ready = standbyReady;
    if (crossfade == Crossfade::fadingOut && fadePosition == 0 && takeOverPosition == fadeBlocks
        && standbyState.compare_exchange_strong (ready, standbyTaking, std::memory_order_acq_rel))
    {
        swapPairs();
        standbyState.store (standbyFree, std::memory_order_release);
        crossfade = Crossfade::fadingIn;
    }
}

// Silent point of a crossfade: the loaded pair becomes the active one, and
// its model's echo taps and shelf start to take over from the old ones.
void SpringReverb::swapPairs() noexcept
{
    activePair = 1 - activePair;
    activeModel = loadedModel;
    currentSet = 1 - currentSet;
    takeOverPosition = 0;
    // The shelves' glide goes on from where it was, now seen from the new set;
    // the new shelf starts from the state of the one it takes over from (the
    // same input), so it has nothing to settle.
    shelfShare = 1.0f - shelfShare;
    for (int ch = 0; ch < 2; ++ch)
        brightShelf[currentSet][ch] = brightShelf[1 - currentSet][ch];
    updateEchoPattern();
    updateBrightShelf();
}

void SpringReverb::updateEchoPattern() noexcept
{
    const float a = boingyNormal;
    const float b = a <= 0.6f ? a : 2.0f * a - 0.6f;
    const float k = a < 0.8f ? 0.0f : (a - 0.8f) * 5.0f;
    const float s = (a - 0.5f) * 2.0f;
    const float e = 0.05f * s;
    const float m = 0.06f * s;

    float* gains = echoGains[currentSet];
    if (activeModel == 1)
    {
        const float g[echoTaps] = { e + 0.33f, e + 0.27f, m + 0.17f, e + 0.1f, 0.1f * b, 0.06f * b, 0.04f * b,
                                    0.06f * k, 0.05f * k, 0.05f * k };
        std::copy (std::begin (g), std::end (g), gains);
    }
    else
    {
        const float g[echoTaps] = { e + 0.33f, e + 0.3f, m + 0.22f, m + 0.15f, 0.14f * b, 0.11f * b, 0.07f * b,
                                    0.06f * k, 0.05f * k, 0.05f * k };
        std::copy (std::begin (g), std::end (g), gains);
    }
    for (int i = 0; i < echoTaps; ++i)
        echoDelays[currentSet][i] = (int) (innerRate * echoSeconds[activeModel][i]);

    applyEchoTaps();

    static const int indices[15] = {
        plateIndex (plateSettings[0].name), plateIndex (plateSettings[1].name), plateIndex (plateSettings[2].name),
        plateIndex (plateSettings[3].name), plateIndex (plateSettings[4].name), plateIndex (plateSettings[5].name),
        plateIndex (plateSettings[6].name), plateIndex (plateSettings[7].name), plateIndex (plateSettings[8].name),
        plateIndex (plateSettings[9].name), plateIndex (plateSettings[10].name), plateIndex (plateSettings[11].name),
        plateIndex (plateSettings[12].name), plateIndex (plateSettings[13].name), plateIndex (plateSettings[14].name),
    };
    for (auto& plate : plates)
        for (int i = 0; i < 15; ++i)
            plate.setParameterUserValue (indices[i], plateSettings[i].value, 0);
}

// Both sets' taps, each set at its own places in the line (so that each tap
// glides between weights), weighted by its share: the old set is silent
// once the current one has taken over.
void SpringReverb::applyEchoTaps() noexcept
{
    const float share = getTakeOver();
    int delays[2 * echoTaps];
    float gains[2 * echoTaps];
    for (int set = 0; set < 2; ++set)
    {
        const float weight = set == currentSet ? share : 1.0f - share;
        for (int i = 0; i < echoTaps; ++i)
        {
            delays[set * echoTaps + i] = echoDelays[set][i];
            gains[set * echoTaps + i] = echoGains[set][i] * weight;
        }
    }
    for (auto& line : echoLines)
        line->setTaps (2 * echoTaps, delays, gains);
}

void SpringReverb::updateBrightShelf() noexcept
{
    BiquadFilter* shelf = brightShelf[currentSet];
    if (activeModel == 1)
        shelf[0].setHighShelf (17.0f * brightNormal - 9.0f, 2000.0f, 1.7f, 1.7f);
    else
        shelf[0].setHighShelf (13.0f * brightNormal - 7.0f, 2800.0f, 1.8f, 1.8f);
    shelf[1].copyCoefficientsFrom (shelf[0]);
}

void SpringReverb::processWet (AudioBlock* output, const AudioBlock* input) noexcept
{
    const float driveGain = driveLevel.next();
    wetScale = mixLevel.next() * wetScaleFactor / std::sqrt (driveGain);
    previousConvolvedGain = convolvedGain;
    advanceCrossfade();
    const float previousShare = shelfShare;
    const float share = getTakeOver();
    shelfShare = share;

    ConvolverPair& active = pairs[activePair];
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        float* out = output[ch].data();
        float* s = scratch.data();

        blockScale (s, input[std::min (ch, numInputs - 1)].data(), driveGain);
        const float drivenPeak = blockPeak (s);
        meters[ch].update (drivenPeak);
        if (drivenPeak > shaperLinearPeak)
            shaper.processBlock (s);

        active.channel[ch]->process (out, s);
        // The fade glides sample by sample from the last block's gain.
        if (convolvedGain != 1.0f || previousConvolvedGain != 1.0f)
        {
            const float step = (convolvedGain - previousConvolvedGain) / (float) AudioBlock::size;
            for (int i = 0; i < AudioBlock::size; ++i)
                out[i] *= previousConvolvedGain + step * (float) (i + 1);
        }
        echoLines[ch]->process (s, out);
        blockAccumulate (s, out);

        // The plate is mono in and out: it writes only output[ch].
        plates[ch].process (output + ch, &scratch, 0);
        blockScaleInPlace (out, wetScale);

        if (share >= 1.0f && previousShare >= 1.0f)
        {
            brightShelf[currentSet][ch].processInPlace (out);
        }
        else
        {
            // While the new shelf takes over both run, the share gliding
            // sample by sample from the last block's.
            float* current = shelved[currentSet].data();
            float* old = shelved[1 - currentSet].data();
            brightShelf[currentSet][ch].process (current, out);
            brightShelf[1 - currentSet][ch].process (old, out);
            const float step = (share - previousShare) / (float) AudioBlock::size;
            for (int i = 0; i < AudioBlock::size; ++i)
            {
                const float w = previousShare + step * (float) (i + 1);
                out[i] = current[i] * w + old[i] * (1.0f - w);
            }
        }
    }

    finishCrossfade();
}

void SpringReverb::process (AudioBlock* output, const AudioBlock* input, int)
{
    const float gain = outputLevel.next();
    if (numOutputs == 0)
        return;

    runner.process (output, input, numInputs, numOutputs,
                    [this] (AudioBlock* out, const AudioBlock* in) { processWet (out, in); });

    for (int ch = 0; ch < numOutputs; ++ch)
    {
        float* out = output[ch].data();
        if (wetOnly == 0)
            blockAccumulate (out, input[std::min (ch, numInputs - 1)].data());
        blockScaleInPlace (out, gain);
    }
}

float SpringReverb::getMeterLevel (int index)
{
    return meters[index == 0 ? 0 : 1].readDecibelsAndReset();
}
