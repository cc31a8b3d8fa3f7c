#include "DiffusedEarlyPattern.h"

#include "AlgorithmControls.h"

#include <algorithm>

DiffusedEarlyPattern::DiffusedEarlyPattern (int predelayLength)
    : predelay { DelayLine (predelayLength), DelayLine (predelayLength) }
{
    // The predelays are plain delays.
    predelay[0].setGain (0.0f);
    predelay[1].setGain (0.0f);

    // Every line is read within its own delay, but for the early lines,
    // which are read through their taps alone (setup reserves them).
    for (auto* line : { &predelay[0], &predelay[1], &diffusers[0], &diffusers[1], &diffusers[2], &diffusers[3] })
        line->reserveReach (0);
    for (auto& line : early)
        line.setDelay (0);
}

void DiffusedEarlyPattern::setSampleRate (float sampleRate) noexcept
{
    lfo[0].setSampleRate (sampleRate);
    lfo[1].setSampleRate (sampleRate);
}

void DiffusedEarlyPattern::reset() noexcept
{
    for (auto& line : diffusers)
        line.clear();
    for (int i = 0; i < 2; ++i)
    {
        predelay[i].clear();
        early[i].clear();
    }
    taps.reset();
}

void DiffusedEarlyPattern::setDiffusion (float diffusion) noexcept
{
    diffusers[0].setGain (-0.725f * diffusion);
    diffusers[1].setGain (-0.64f * diffusion);
    diffusers[2].setGain (-0.725f * diffusion);
    diffusers[3].setGain (-0.64f * diffusion);
}

void DiffusedEarlyPattern::setup (const TapTables& tables, float scale, int offset) noexcept
{
    diffusers[0].setDelay ((int) (224.0f * scale));
    diffusers[1].setDelay ((int) (369.0f * scale));
    diffusers[2].setDelay ((int) (194.0f * scale));
    diffusers[3].setDelay ((int) (304.0f * scale));

    // The early lines are only read through taps: the first line through
    // tables 0 and 2, the second through 1 and 3.
    taps.setup (tables, scale, offset, TapPattern::longestTap (early[0]));
    for (int line = 0; line < 2; ++line)
        early[line].reserveReach (std::max (taps.longestPosition (line), taps.longestPosition (line + 2))
                                  + EarlyTapPattern::sweptReach);
}

void DiffusedEarlyPattern::setSweep (float spin, float wander) noexcept
{
    const Sweep sweep = sweepFromSpinAndWander (spin, wander);
    depth = sweep.depth;
    lfo[0].configure (Lfo::sine, 0.9f * sweep.rate, 0.5f);
    lfo[1].configure (Lfo::sine, 1.1f * sweep.rate, 0.5f);
}

void DiffusedEarlyPattern::setPredelay (int samples) noexcept
{
    predelay[0].setDelay (samples);
    predelay[1].setDelay (samples);
}

void DiffusedEarlyPattern::inputPath (int channel, const float* in) noexcept
{
    const int first = 2 * channel;
    predelay[channel].process (t.data(), in);
    diffusers[first].processAllpass (w.data(), t.data());
    diffusers[first + 1].processAllpass (t.data(), w.data());
    early[channel].write (t.data());
}

void DiffusedEarlyPattern::process (const float* inLeft, const float* inRight, float* left, float* right) noexcept
{
    inputPath (0, inLeft);
    inputPath (1, inRight);

    const float lfo1 = lfo[0].next();
    const float lfo2 = lfo[1].next();
    taps.readFirstLine (early[0], left, right, lfo1, lfo2, depth);
    taps.addSecondLine (early[1], left, right, lfo1, lfo2, depth);
}
