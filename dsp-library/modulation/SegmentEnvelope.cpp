/*
 * Steps an envelope as a stage plus a countdown. start and startRelease set the stage, value,
 * increment and remaining count. next returns the output and then advances one step. When the
 * countdown reaches zero, the enter functions chain to the next stage, each passing straight on
 * when its length is 0.
 */
#include "dsp-library/modulation/SegmentEnvelope.h"

#include <algorithm>
#include <cmath>

void SegmentEnvelope::setLengths (int a, int h, int d, int r) noexcept
{
    attackLength = std::max (a, 0);
    holdLength = std::max (h, 0);
    decayLength = std::max (d, 0);
    releaseLength = std::max (r, 0);
    // For example, 100 steps give 10^(-0.03), about 0.933 per step, so after 100 steps -0.666 has
    // shrunk a thousandfold to about -0.000666.
    attackFactor = attackLength > 0 ? (float) std::pow (10.0, -3.0 / attackLength) : 1.0f;
}

void SegmentEnvelope::setSustainLevel (float level) noexcept
{
    // For example, level 0.5 is stored as -0.5, while NaN or infinity gives 0, a sustain at full
    // level.
    sustainValue = std::isfinite (level) ? std::clamp (level, 0.0f, 1.0f) - 1.0f : 0.0f;
}

void SegmentEnvelope::start() noexcept
{
    if (attackLength > 0)
    {
        stage = attack;
        value = attackStart;
        increment = 0.0f;
        remaining = attackLength;
        return;
    }
    enterHold();
}

void SegmentEnvelope::enterHold() noexcept
{
    if (holdLength <= 0)
    {
        enterDecay();
        return;
    }
    stage = hold;
    value = 0.0f;
    increment = 0.0f;
    remaining = holdLength;
}

void SegmentEnvelope::enterDecay() noexcept
{
    if (decayLength <= 0)
    {
        enterSustain();
        return;
    }
    stage = decay;
    value = 0.0f;
    // For example, a sustain of -0.5 over 50 steps moves -0.01 per step and arrives at -0.5 as the
    // countdown ends.
    increment = sustainValue / (float) decayLength;
    remaining = decayLength;
}

void SegmentEnvelope::enterSustain() noexcept
{
    stage = sustain;
    value = sustainValue;
    increment = 0.0f;
    remaining = endlessSteps;
}

void SegmentEnvelope::startRelease() noexcept
{
    stage = release;
    if (releaseLength > 0)
    {
        // The ramp starts from wherever the envelope is, even mid-attack. For example, a value of
        // -0.5 over 100 steps gives -0.005 per step.
        increment = (-1.0f - value) / (float) releaseLength;
        remaining = releaseLength;
    }
    else
    {
        value = -1.0f;
        increment = 0.0f;
        remaining = endlessSteps;
    }
}

float SegmentEnvelope::next() noexcept
{
    // The output is taken before stepping, so the first call after start returns the stage's
    // starting value.
    const float output = 1.0f + value;

    if (remaining <= 0)
        return output;

    --remaining;
    if (stage == attack)
        value *= attackFactor;
    else
        value += increment;

    if (remaining == 0)
    {
        switch (stage)
        {
            case attack: enterHold(); break;
            case hold: enterDecay(); break;
            case decay: enterSustain(); break;
            // A non-zero increment marks a release ramp that has just finished. A release that
            // already landed has increment 0 and is left alone.
            case release:
                // The ramp lands exactly on -1 and stays there.
                if (increment != 0.0f)
                {
                    value = -1.0f;
                    increment = 0.0f;
                    remaining = endlessSteps;
                }
                break;
            default: break;
        }
    }

    return output;
}
