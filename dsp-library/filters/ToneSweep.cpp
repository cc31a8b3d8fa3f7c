/*
 * Sweeps a one-pole slew low-pass between two end frequencies for up to two channels. The position
 * interpolates between the ends' base-10 logarithms. Every setter redesigns both channels at once,
 * and a frequency at the bypass limit or above sets identity and turns process into a no-op.
 */
#include "dsp-library/filters/ToneSweep.h"

#include <algorithm>
#include <cmath>

void SlewLowPass::setSampleRate (float rate) noexcept
{
    rising.setSampleRate (rate);
    falling.setSampleRate (rate);
}

void SlewLowPass::setFrequency (float frequency) noexcept
{
    rising.setLowPass (frequency);
    falling.setLowPass (6.0f * frequency);
}

void SlewLowPass::setIdentity() noexcept
{
    rising.setUnity();
    falling.setUnity();
}

void SlewLowPass::process (float* samples) noexcept
{
    // Shared state carried across blocks; a sample at or above the last output uses the rising
    // design.
    float x1 = previousInput, y = previousOutput;
    for (int i = 0; i < FirstOrderFilter::blockSize; ++i)
    {
        const float x = samples[i];
        const FirstOrderFilter& f = x >= y ? rising : falling;
        y = f.getB1() * x1 + f.getB0() * x + f.getA1() * y;
        x1 = x;
        samples[i] = y;
    }
    previousInput = x1;
    previousOutput = y;
}

//==============================================================================
ToneSweep::ToneSweep() noexcept
{
    ends[0] = ends[1] = std::log10 (30000.0f);
    setFormat (44100.0f, 2);
}

void ToneSweep::setFormat (float rate, int channelCount) noexcept
{
    sampleRate = rate;
    numChannels = channelCount;
    for (auto& c : channels)
        c.setSampleRate (rate);
    // The designs depend on the sample rate, so the position is reapplied.
    setPosition (position);
}

void ToneSweep::setPosition (float x) noexcept
{
    position = x;
    // Example: ends of 2 and 4 with x = 0.5 give 1000 Hz. An x outside 0 to 1 extrapolates.
    const float frequency = std::pow (10.0f, (1.0f - x) * ends[0] + x * ends[1]);
    // Negated so that a NaN frequency also bypasses.
    bypass = ! (frequency < bypassFrequency);
    for (auto& c : channels)
    {
        if (bypass)
            c.setIdentity();
        else
            c.setFrequency (frequency);
    }
}

void ToneSweep::setEndpoint (int index, float frequency) noexcept
{
    // index & 1 keeps the index to 0 or 1.
    ends[index & 1] = std::log10 (std::max (frequency, 1.0f));
    setPosition (position);
}

void ToneSweep::reset() noexcept
{
    for (auto& c : channels)
        c.reset();
}

void ToneSweep::process (float* left, float* right) noexcept
{
    if (bypass)
        return;
    channels[0].process (left);
    if (numChannels >= 2 && right != nullptr)
        channels[1].process (right);
}
