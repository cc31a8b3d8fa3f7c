#pragma once

// An attack-hold-decay-sustain-release envelope counted in steps (the caller
// steps it once per sample or once per block).
//
// The value is the envelope's distance below full level, -1..0, and the
// output is 1 + value: the attack starts at -0.666 (output 0.334) and is
// multiplied by 10^(-3 / attack length) per step, so it ends 60 dB closer to
// full level; hold stays at 0 (output 1); decay moves linearly from 0 to the
// sustain value; release moves linearly to -1 (output 0). Stages whose length
// is 0 are skipped. Sustain, and the end of the release, last 100,000,000
// steps (about 38 minutes of samples at 44.1 kHz), then hold where they are.
//
// Plain value; no allocation.
class SegmentEnvelope
{
public:
    enum Stage
    {
        attack = 0,
        hold = 1,
        decay = 2,
        sustain = 3,
        release = 4
    };

    static constexpr float attackStart = -0.666f;
    static constexpr int endlessSteps = 100000000;

    // Lengths in steps (negative counts as 0).
    void setLengths (int attackSteps, int holdSteps, int decaySteps, int releaseSteps) noexcept;

    // Sustain as an output level 0..1 (stored as level - 1).
    void setSustainLevel (float level) noexcept;

    void start() noexcept;        // note on: from the attack
    void startRelease() noexcept; // note off: from the present value

    // The present output (1 + value); then one step.
    float next() noexcept;

    int getStage() const noexcept { return stage; }
    int getRemaining() const noexcept { return remaining; }
    float getValue() const noexcept { return value; }
    float getIncrement() const noexcept { return increment; }

private:
    void enterHold() noexcept;
    void enterDecay() noexcept;
    void enterSustain() noexcept;

    int stage = sustain;
    int remaining = 0;
    float increment = 0.0f;
    float value = -1.0f;
    float attackFactor = 1.0f;
    int attackLength = 0, holdLength = 0, decayLength = 0, releaseLength = 0;
    float sustainValue = 0.0f;
};
