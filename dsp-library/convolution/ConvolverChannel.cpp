/*
 * Keeps a 44.1 kHz response and rebuilds from it a response of exactly the length parameter for a
 * HalfRateConvolver. loadImpulse stores the samples and lays the convolver out again when the
 * length changes. setSampleRate lays it out for a new rate. Both then call rebuild, which
 * resamples, fades the last quarter and hands the result on.
 */
#include "dsp-library/convolution/ConvolverChannel.h"
#include "dsp-library/io/FractionalResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr float referenceRate = 44100.0f;
    constexpr int leadingZeros = 2;
    constexpr int storedSize = leadingZeros + ConvolverChannel::maxStoredSamples;

    struct Layout { int length; int stages; int multipliers[3]; };
    constexpr Layout layouts[] = {
        { 512, 2, { 2, 2, 0 } },
        { 1024, 2, { 4, 2, 0 } },
        { 2048, 2, { 4, 4, 0 } },
        { 4096, 3, { 4, 4, 2 } },
        { 8192, 3, { 4, 4, 4 } },
    };
}

ConvolverChannel::ConvolverChannel()
{
    stored.allocate (storedSize);
    resampled.allocate (maxLength);
    core.reset();
    // sampleRate starts at 1, so this always takes effect, but with length 0 no layout is found
    // and process stays silent until the first load.
    setSampleRate (referenceRate);
}

bool ConvolverChannel::isSupportedLength (int value) noexcept
{
    for (const auto& layout : layouts)
        if (layout.length == value)
            return true;
    return false;
}

bool ConvolverChannel::configureForRate()
{
    core.setRate (sampleRate);
    const int base = core.convolverBlock();
    for (const auto& layout : layouts)
        if (layout.length == length)
            return core.convolver().configure (base, layout.stages, layout.multipliers, length, base);
    return false;
}

void ConvolverChannel::setSampleRate (float rate)
{
    if (std::abs (rate - sampleRate) <= 1.0f)
        return;
    sampleRate = rate;
    // An unsupported length parameter (0 until the first load) lays nothing
    // out and loads nothing.
    if (configureForRate())
        rebuild();
}

// The stored response (with its two leading zeros) resampled to the running
// rate into exactly `length` samples; the resampler reads only the 16802
// stored floats, so no rate or stretch reads past them.
void ConvolverChannel::rebuild()
{
    const float rate = core.convolverRate (sampleRate);
    // At 48 kHz with stretch 1 the step is 0.91875, so 8192 outputs span about 7526 stored
    // samples; a stretch of 2 spans twice as many.
    const float step = rate > 0.0f ? stretch * referenceRate / rate : 1.0f;
    FractionalResampler resampler;
    resampler.reset();
    resampler.setStep (step);
    resampler.process (resampled.data(), length, stored.data(), storedSize);

    // For length 8192, the fade covers samples 6144 to 8191.
    const int fadeLength = length / 4;
    float* tail = resampled.data() + (length - fadeLength);
    for (int i = 0; i < fadeLength; ++i)
        tail[i] *= fadeWindow[i];
    core.convolver().loadImpulse (resampled.data());
}

bool ConvolverChannel::loadImpulse (const float* samples, int count, float newStretch, int maxLengthParameter)
{
    // A larger request is cut down, so 16384 loads as 8192.
    const int newLength = std::min (maxLengthParameter, maxLength);
    if (! isSupportedLength (newLength) || (samples == nullptr && count > 0) || ! std::isfinite (newStretch))
        return false;

    stretch = newStretch;
    if (newLength != length)
    {
        const int fadeLength = newLength / 4;
        AlignedBuffer<float> window (fadeLength);
        for (int i = 0; i < fadeLength; ++i)
            window[i] = (std::cos ((float) i * 3.1415f / (float) fadeLength) + 1.0f) / 2.0f;
        const int oldLength = length;
        length = newLength;
        if (! configureForRate())
        {
            length = oldLength;
            return false;
        }
        fadeWindow = std::move (window);
    }

    // A count of zero or below gives an all-zero response. Clearing first keeps a shorter response
    // free of older samples.
    const int kept = std::clamp (count, 0, maxStoredSamples);
    stored.clear();
    if (kept > 0)
        std::memcpy (stored.data() + leadingZeros, samples, sizeof (float) * (size_t) kept);
    rebuild();
    return true;
}

void ConvolverChannel::process (float* out, const float* in) noexcept
{
    if (core.convolver().stageCount() == 0)
    {
        std::memset (out, 0, sizeof (float) * 32);
        return;
    }
    core.process (out, in);
}

void ConvolverChannel::reset() noexcept
{
    core.reset();
}
