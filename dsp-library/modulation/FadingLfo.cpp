/*
 * Wraps Lfo with a fade-in counter. setSampleRate and configure both end in updateFade, which
 * derives the fade's call count and its per-call growth. trigger rearms the counter, and next
 * scales the shape's value while the counter runs.
 */
#include "dsp-library/modulation/FadingLfo.h"

#include <cmath>

FadingLfo::FadingLfo() noexcept
{
    lfo.setSampleRate (44100.0f);
    configure (Lfo::triangle, 1.0f, 0.0f);
}

void FadingLfo::setSampleRate (float sampleRate) noexcept
{
    // Rejects zero, negative, NaN and infinite rates, keeping the previous design.
    if (! (sampleRate > 0.0f) || ! std::isfinite (sampleRate))
        return;
    lfo.setSampleRate (sampleRate);
    controlRate = sampleRate / 32.0f;
    updateFade();
}

void FadingLfo::configure (int newShape, float rateHz, float newFadeSeconds) noexcept
{
    shape = newShape;
    lfo.configure (newShape, rateHz, 0.5f);
    fadeSeconds = std::isfinite (newFadeSeconds) && newFadeSeconds > 0.0f ? newFadeSeconds : 0.0f;
    updateFade();
}

void FadingLfo::updateFade() noexcept
{
    // At 44100 Hz the control rate is 1378.125 calls per second, so a 1 s fade truncates to 1378
    // calls with a growth of 10^(2/1378), about 1.00335.
    const double calls = std::trunc ((double) controlRate * (double) fadeSeconds);
    fadeLength = calls < 1.0 ? 0 : (calls > 1.0e9 ? 1000000000 : (int) calls);
    growth = fadeLength >= 1 ? (float) std::pow (10.0, 2.0 / fadeLength) : 1.0f;
}

void FadingLfo::trigger (float startPosition) noexcept
{
    lfo.setStartPosition (startPosition);
    remaining = fadeLength;
    // With no fade the amplitude is 1 and remaining is 0, so next returns unscaled values straight
    // away.
    amplitude = fadeLength >= 1 ? startAmplitude : 1.0f;
}

float FadingLfo::next() noexcept
{
    const bool known = shape >= Lfo::triangle && shape <= Lfo::sine;
    const float value = known ? lfo.next() : 0.0f;

    if (remaining <= 0)
        return value;

    --remaining;
    // The amplitude grows before scaling, so the first faded output is 0.01 × growth. The last
    // call sets exactly 1 rather than the accumulated product.
    amplitude = remaining == 0 ? 1.0f : amplitude * growth;
    return value * amplitude;
}
