#include "engine/DiffusedEarlyPattern.h"

#include "engine/dsp/AlgorithmControls.h"

#include <algorithm>

namespace
{
    // Diffuser lengths at scale 1 (left 1, left 2, right 1, right 2): the
    // sides differ so that they diffuse apart.
    constexpr float diffuserLengths[4] = { 224.0f, 369.0f, 194.0f, 304.0f };

    // Diffuser gains at full Diffusion, first and second of each side.
    constexpr float firstDiffuserGain = -0.725f;
    constexpr float secondDiffuserGain = -0.64f;

    // The two sweeps run 10 % either side of the rate, so that the swept
    // taps never move in step.
    constexpr float firstSweepRate = 0.9f;
    constexpr float secondSweepRate = 1.1f;
    constexpr float sineSymmetry = 0.5f;
}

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
    diffusers[0].setGain (firstDiffuserGain * diffusion);
    diffusers[1].setGain (secondDiffuserGain * diffusion);
    diffusers[2].setGain (firstDiffuserGain * diffusion);
    diffusers[3].setGain (secondDiffuserGain * diffusion);
}

void DiffusedEarlyPattern::setup (const TapTables& tables, float scale, int offset) noexcept
{
    for (int i = 0; i < 4; ++i)
        diffusers[i].setDelay ((int) (diffuserLengths[i] * scale));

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
    lfo[0].configure (Lfo::sine, firstSweepRate * sweep.rate, sineSymmetry);
    lfo[1].configure (Lfo::sine, secondSweepRate * sweep.rate, sineSymmetry);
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

// One block:
//
//   in L --> predelay[0] --> diffusers[0] --> diffusers[1] --> early[0] --+
//   in R --> predelay[1] --> diffusers[2] --> diffusers[3] --> early[1] --+
//                                                                         |
//   lfo[0], lfo[1] (once per block) sweep the first taps of each table    v
//   left  = taps 0 of early[0] + taps 1 of early[1]   (EarlyTapPattern readFirstLine,
//   right = taps 2 of early[0] + taps 3 of early[1]    then addSecondLine)
void DiffusedEarlyPattern::process (const float* inLeft, const float* inRight, float* left, float* right) noexcept
{
    inputPath (0, inLeft);
    inputPath (1, inRight);

    const float lfo1 = lfo[0].next();
    const float lfo2 = lfo[1].next();
    taps.readFirstLine (early[0], left, right, lfo1, lfo2, depth);
    taps.addSecondLine (early[1], left, right, lfo1, lfo2, depth);
}
