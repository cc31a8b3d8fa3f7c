#pragma once

#include "engine/dsp/Lfo.h"

// An LFO (the engine's Lfo, shapes triangle, square, saw and sine; any other
// shape gives 0) whose depth fades in after each trigger: over L calls,
// L = truncation of control rate x fade time, the amplitude grows by
// 10^(2 / L) per call from 0.01 to exactly 1 (40 dB), after which the
// values come out unscaled. Starting at 0.01 makes the end of the fade meet
// the unscaled values without a step.
//
// Called once per 32-sample block, like Lfo. Plain value; no allocation.
class FadingLfo
{
public:
    static constexpr float startAmplitude = 0.01f;

    FadingLfo() noexcept;

    // The control rate becomes sampleRate / 32; rate and fade length follow.
    void setSampleRate (float sampleRate) noexcept;

    // Shape (Lfo::Shape, 0-3), rate in Hz and fade time in seconds.
    void configure (int shape, float rateHz, float fadeSeconds) noexcept;

    // Restarts the phase at startPosition (0..1 over a cycle, 0.5 is phase 0)
    // and the fade from its start amplitude.
    void trigger (float startPosition = 0.5f) noexcept;

    // The shape's value times the fading amplitude; then the phase advances.
    float next() noexcept;

    int getFadeLength() const noexcept { return fadeLength; }
    int getRemaining() const noexcept { return remaining; }
    float getAmplitude() const noexcept { return amplitude; }
    const Lfo& getLfo() const noexcept { return lfo; }

private:
    void updateFade() noexcept;

    Lfo lfo;
    int shape = Lfo::triangle;
    float controlRate = 44100.0f / 32.0f;
    float fadeSeconds = 0.0f;
    int fadeLength = 0;
    float growth = 1.0f;
    int remaining = 0;
    float amplitude = 1.0f;
};
