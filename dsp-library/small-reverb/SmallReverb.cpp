/*
 * Runs the compact reverb network. Parameter changes update the stored decay, size, ringing and
 * color values and recompute the comb delays and gains or the filters' coefficients. process sends
 * each output channel's input through the high-pass, the low-pass, six parallel combs and two
 * series allpasses, then blends the result with the dry input. Every delay line is allocated once
 * at full capacity in the constructor; prepare only sets delays and coefficients for a new rate.
 */
#include "dsp-library/small-reverb/SmallReverb.h"

#include "engine/dsp/Prewarp.h"

#include <algorithm>
#include <cmath>
#include <new>

using Curve = ParameterDescriptor::Curve;

const ParameterDescriptor SmallReverb::parameters[numParameters] = {
    { Curve::exponential, 0.44f, 10.0f, "Time", "Sec" },
    { Curve::linear, 0.0f, 100.0f, "Size", "%" },
    { Curve::linear, 0.0f, 100.0f, "Diffusion", "%" },
    { Curve::exponential, 500.0f, 2000.0f, "Color", "Hz" },
    { Curve::linear, 0.0f, 100.0f, "Ringing", "%" },
    { Curve::linear, 0.0f, 100.0f, "Mix", "%" },
};

const float SmallReverb::combSeconds[combsPerChannel] = { 0.024f, 0.028f, 0.039f, 0.0422f, 0.051f, 0.0617f };

namespace
{
    // Used until Diffusion is applied, whose formula gives 0.42 at 0 % and 0.84 at 100 %; 0.7 sits
    // near 44 %.
    constexpr float initialAllpassGain = 0.7f;
    constexpr float wetScale = 0.22f;
    // The low-pass corner is this over Color: 12 kHz at 500 Hz, 3 kHz at 2 kHz.
    constexpr float lowPassTimesColor = 6.0e6f;
}

SmallReverb::SmallReverb()
{
    setParameterTable (parameters, numParameters);
    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto& comb : combs[ch])
            comb = std::make_unique<DelayLine> (lineCapacity);
        for (auto& allpass : allpasses[ch])
            allpass = std::make_unique<DelayLine> (lineCapacity);
    }
    setAllpassGains (initialAllpassGain);
    prepare (44100.0f, 2, 2);
    // prepare runs first so the filters have a rate, then reset clears every line and filter
    // state.
    reset();
}

std::unique_ptr<ReverbAlgorithm> createSmallReverb()
{
    try
    {
        return std::make_unique<SmallReverb>();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void SmallReverb::reset()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        highPass[ch].reset();
        lowPass[ch].reset();
        for (auto& comb : combs[ch])
            comb->clear();
        for (auto& allpass : allpasses[ch])
            allpass->clear();
    }
}

void SmallReverb::prepare (float rate, int inputs, int outputs)
{
    numInputs = std::clamp (inputs, 1, 2);
    numOutputs = std::clamp (outputs, 0, 2);
    // Channel counts update on every call; a repeated rate, zero, a negative or NaN rate leaves
    // delays and coefficients alone, and lines are not cleared on a change.
    if (rate == sampleRate || ! (rate > 0.0f))
        return;

    sampleRate = rate;
    for (int ch = 0; ch < 2; ++ch)
    {
        highPass[ch].setSampleRate (rate);
        lowPass[ch].setSampleRate (rate);
        for (int i = 0; i < allpassesPerChannel; ++i)
            allpasses[ch][i]->setDelay ((int) (rate * allpassSeconds[i]));
    }
    updateCombs();
    updateFilters();
}

const ParameterDescriptor* SmallReverb::getParameterInfo (ParameterTableInfo* info)
{
    const ParameterDescriptor* table = ReverbAlgorithm::getParameterInfo (info);
    if (info != nullptr)
        info->count = reportedParameters;
    return table;
}

void SmallReverb::applyParameter (int index, float user, float normal)
{
    switch (index)
    {
        case time:      decayTime = user; updateCombs(); break;
        // Two to the power 2n − 1: normal 0 gives 0.5, 0.5 gives 1 and 1 gives 2; Ringing uses the
        // same curve below.
        case size:      sizeFactor = (float) std::pow (2.0, 2.0 * normal - 1.0); updateCombs(); break;
        case diffusion: setAllpassGains ((std::sqrt (normal) + 1.0f) * 0.42f); break;
        case color:     colorFrequency = user; updateFilters(); break;
        case ringing:   ringingNormal = normal; updateCombs(); break;
        case mix:       mixLevel.target = normal; break;
        default: break;
    }
}

// Each comb's feedback gives a 60 dB fall in Time over the delay the comb
// really has (the design's length, or the line's limit where that is shorter).
void SmallReverb::updateCombs() noexcept
{
    const double ringingFactor = std::pow (2.0, 2.0 * ringingNormal - 1.0);
    for (int k = 0; k < combsPerChannel; ++k)
    {
        // Comb 0 at Size 1 and Ringing 50 % is 0.024 s, 1058 samples at 44.1 kHz; with Time 2.1
        // its gain is 0.001^(1058 / 92610), about 0.924.
        const double seconds = combSeconds[k] * sizeFactor * (k < ringingCombs ? ringingFactor : 1.0);
        // The last comb, 0.0617 s doubled by Size, is 5441 samples at 44.1 kHz but 11846 at 96
        // kHz, which holds it at 8191.
        const int delay = std::min ((int) (sampleRate * seconds), lineCapacity - 1);
        const float gain = (float) std::pow (0.001, (double) delay / ((double) sampleRate * decayTime));
        for (int ch = 0; ch < 2; ++ch)
        {
            combs[ch][k]->setDelay (delay);
            combs[ch][k]->setGain (gain);
        }
    }
}

// Both corners are prewarped, and held below the Nyquist frequency, where
// the tangent would turn and leave a wrong or unstable filter.
void SmallReverb::updateFilters() noexcept
{
    // Channel 1 copies channel 0's coefficients, so both share the settings while keeping their
    // own state; at Color 1000 Hz the low-pass corner is 6 kHz.
    highPass[0].setHighPass (prewarpedFrequency (colorFrequency, sampleRate), 0.7f);
    lowPass[0].setLowPass (prewarpedFrequency (lowPassTimesColor / colorFrequency, sampleRate), 1.4f);
    highPass[1].copyCoefficientsFrom (highPass[0]);
    lowPass[1].copyCoefficientsFrom (lowPass[0]);
}

void SmallReverb::setAllpassGains (float gain) noexcept
{
    for (auto& channel : allpasses)
        for (auto& allpass : channel)
            allpass->setGain (gain);
}

void SmallReverb::process (AudioBlock* output, const AudioBlock* input, int)
{
    // Mix is read once per block and shared by both channels.
    const float mixNow = mixLevel.next();
    const float dryGain = 1.0f - mixNow;
    const float wetGain = mixNow * wetScale;

    for (int ch = 0; ch < numOutputs; ++ch)
    {
        const float* in = input[std::min (ch, numInputs - 1)].data();

        // filtered holds the band-limited input for the combs and is then reused for the first
        // allpass's output, so the combs must run before that overwrite.
        highPass[ch].process (filtered.data(), in);
        lowPass[ch].processInPlace (filtered.data());

        combSum.clear();
        for (auto& comb : combs[ch])
        {
            comb->processComb (combOut.data(), filtered.data());
            blockAccumulate (combSum.data(), combOut.data());
        }
        allpasses[ch][0]->processAllpass (filtered.data(), combSum.data());
        allpasses[ch][1]->processAllpass (wet.data(), filtered.data());

        // Mix 0 is the input itself, bit for bit (the network keeps running).
        if (mixNow == 0.0f)
            output[ch].copySamplesFrom (in);
        else
        {
            blockScale (output[ch].data(), in, dryGain);
            blockAccumulateScaled (output[ch].data(), wet.data(), wetGain);
        }
    }
}
