/*
 * Implements the shared control-rate helpers: two-stage gain gliding, the rebuild fade's per-block
 * step, predelay time and length, the sweep from Spin and Wander, the input filter designs and the
 * block mixes. The stepping functions advance once per 32-sample block. The fade's step therefore
 * counts blocks, and the predelay length is capped and kept within one block and 65535 samples.
 */
#include "engine/dsp/AlgorithmControls.h"

#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/Levels.h"
#include "engine/dsp/Prewarp.h"

#include <algorithm>
#include <cmath>

// Two one-pole stages in series, each moving 0.08 of its gap. Both are snapped to the target once
// within 1e-6 of it, so isSettled's exact comparison can become true.
float GlidingGain::next() noexcept
{
    middle += (target - middle) * 0.08f;
    current += (middle - current) * 0.08f;
    if (std::fabs (target - middle) < 1.0e-6f && std::fabs (target - current) < 1.0e-6f)
        middle = current = target;
    return current;
}

void RebuildFade::setFadeTime (float seconds, float sampleRate) noexcept
{
    // Per-block step, since a block is 32 samples: 0.1 s at 48 kHz is 150 blocks, a step of about
    // 0.00667.
    step = 32.0f / (seconds * sampleRate);
}

// Returns true only in the block whose step crosses the floor, turning the fade inward. Fading in
// clamps at 1 and goes idle; idle does nothing.
bool RebuildFade::reachesSilence() noexcept
{
    if (state == fadingOut)
    {
        level -= step;
        if (level < floor)
        {
            level = floor;
            state = fadingIn;
            return true;
        }
    }
    else if (state == fadingIn)
    {
        level += step;
        if (level > 1.0f)
        {
            level = 1.0f;
            state = idle;
        }
    }
    return false;
}

void PredelayTime::setNoteIndex (int index) noexcept
{
    // Beats in quarter notes: index 0 is 0.125 (1/32 note), index 8 is 2.0 (half note).
    static const float beats[] = { 0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f };
    if (index >= 0 && index < 9)
        noteBeats = beats[index];
}

bool PredelayTime::setTempo (float bpm) noexcept
{
    // The negated comparison also rejects NaN. An unchanged tempo returns false, so the caller
    // skips recomputing.
    if (! (bpm > 0.0f) || ! std::isfinite (bpm) || bpm == tempo)
        return false;

    tempo = bpm;
    return true;
}

double PredelayTime::getSeconds() const noexcept
{
    // Example: 1 beat at 120 bpm gives 0.5 s.
    return sync != 0 ? (double) noteBeats * 60.0 / (double) tempo : (double) freeSeconds;
}

int PredelayTime::lengthInSamples (float sampleRate) const noexcept
{
    const double seconds = getSeconds();

    // A tempo just above 0 can ask for years of delay: cap before converting
    // (max last, so that a length that is not a number becomes 0).
    const double samples = std::max (0.0, std::min ((double) sampleRate * seconds, 1.0e15));
    // Example: 2 beats at 30 bpm is 4 s, 192000 samples at 48 kHz, halved to 96000 then 48000.
    auto n = (long long) samples;
    while (n > 65535)
        n /= 2;
    return (int) std::max (n, 32LL);
}

Sweep sweepFromSpinAndWander (float spin, float wander) noexcept
{
    Sweep sweep;
    // Spin 0 gives 0.1 Hz and spin 1 gives 2 Hz. Wander 1 at 0.1 Hz asks 160 samples, capped to
    // 64; at 2 Hz it gives 8.
    sweep.rate = 0.1f * std::pow (20.0f, spin);
    sweep.depth = std::min ((int) (16.0f * wander / sweep.rate), Sweep::deepest);
    return sweep;
}

void designBandPass (BiquadFilter& filter, float low, float high) noexcept
{
    // 6.283 (about 2π) turns Hz into radians per second.
    const double wl = 6.283 * low;
    const double wh = 6.283 * prewarpedFrequency (high, filter.getSampleRate());
    filter.setAnalogBilinear (0.0f, (float) wh, 0.0f, 1.0f, (float) (wh + wl), (float) (wh * wl));
}

void designReverbTone (BiquadFilter& tone, float loCut, float loDumpDb, float hiCut) noexcept
{
    const float g = decibelsToGain (loDumpDb);
    const float wl = 6.283f * loCut;
    const float wh = 6.283f * hiCut;
    tone.setFirstOrderPair (g, g * wl, g, wl, 0.0f, wh, 1.0f, wh);
}

float hiSoftenFrequency (float normal) noexcept
{
    // Normal 0 gives 24000 Hz, 0.5 about 8485 Hz, 1 gives 3000 Hz.
    return 3000.0f * std::pow (8.0f, 1.0f - normal);
}

float inputDiffusionGain (float normal) noexcept
{
    // Maps 0..1 to 0.04..0.6.
    return 0.56f * normal + 0.04f;
}

StereoChannels stereoChannels (AudioBlock* output, const AudioBlock* input, int numInputs) noexcept
{
    return { input[0].data(), input[numInputs > 1 ? 1 : 0].data(), output[0].data(), output[1].data() };
}

void monoSum (float* out, const AudioBlock* input, int numInputs, float gain) noexcept
{
    // A stereo sum is halved, so equal left and right reach the level of a mono input.
    if (numInputs > 1)
    {
        blockAdd (out, input[0].data(), input[1].data());
        blockScaleInPlace (out, 0.5f * gain);
    }
    else
    {
        blockScale (out, input[0].data(), gain);
    }
}

void mixWetAndDry (float* out, const float* dryIn, float wetGain, float dryGain) noexcept
{
    blockScaleInPlace (out, wetGain);
    blockAccumulateScaled (out, dryIn, dryGain);
}

int shortestPredelaySamples (float sampleRate) noexcept
{
    constexpr int block = 32;
    // At 96 kHz this gives 69.66, truncated to 69. At 44.1 kHz or lower, and for a non-number rate
    // (whose comparisons fail), it gives 32.
    const double samples = (double) block * (double) sampleRate / (double) referenceSampleRate;
    return samples > (double) block && samples < 1.0e6 ? (int) samples : block;
}
