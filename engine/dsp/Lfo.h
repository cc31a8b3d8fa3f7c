#pragma once

#include <cmath>
#include <cstdint>

// A 32-bit phase-accumulator oscillator evaluated once per 32-sample block.
// The phase is read as a signed fraction, phase * 2^-31 in [-1, 1), and
// wraps through the 32-bit overflow.
//
// Every increment and phase is computed with the full scale 65535 * 65536
// instead of 2^32, so the oscillator runs 1/65536 slower than its nominal rate;
// presets were voiced with that rate.
class Lfo
{
public:
    enum Shape
    {
        triangle = 0,        // +1 at x = -1, -1 at x = 0
        square = 1,          // -1 for negative phases, else +1
        saw = 2,             // x
        sine = 3,            // sin (pi x)
        sampleAndHold = 4,   // a new random value at each sign change of the phase
        skewedTriangle = 5   // -1 at x = -1, +1 at x = 2 symmetry - 1, -1 at x = 1
    };

    static constexpr double fullScale = 4294901760.0;

    // Stores shape and rate and derives the increment from the present control
    // period. Symmetry shapes the skewed triangle; it is kept strictly
    // inside 0..1, where the two slopes stay finite.
    void configure (int newShape, float rateHz, float symmetry) noexcept;

    // The value for the present phase; then the phase advances. The
    // triangle, the modulated lines' shape, is stepped here where it is
    // called, once per line per block.
    float next() noexcept
    {
        if (shape != triangle)
            return nextOfShape();
        const float x = (float) phase * (1.0f / 2147483648.0f);
        phase = (std::int32_t) ((std::uint32_t) phase + (std::uint32_t) increment);
        return (std::fabs (x) - 0.5f) * 2.0f;
    }

    // The triangle's next value times an amplitude given as
    // triangleAmplitude (a): the same float as next() * a for the triangle,
    // the phase's scale and the doubling folded into the amplitude. With p
    // the phase as a float, next() is (|p| 2^-31 - 0.5) 2; scaling by a
    // power of two commutes with rounding (no value here comes near the
    // float's limits), so that is (|p| - 2^30) 2^-30, rounded alike. Two
    // operations fewer, and no test of the shape: the modulated lines'
    // step, once per line per block.
    static float triangleAmplitude (float amplitude) noexcept { return amplitude * triangleScale; }

    float nextTriangleTimes (float scaledAmplitude) noexcept
    {
        const float centred = std::fabs ((float) phase) - quarterCycle;
        phase = (std::int32_t) ((std::uint32_t) phase + (std::uint32_t) increment);
        return centred * scaledAmplitude;
    }

    // 2^30, the phase's quarter turn: where nextTriangleTimes centres |p|
    // (for copies of the triangle stepped elsewhere, side by side).
    static constexpr float quarterCycle = 1073741824.0f;

    // The phase such a copy of this triangle has reached.
    void continueAt (std::int32_t newPhase) noexcept { phase = newPhase; }

    // The control rate becomes sampleRate / 32 and the increment follows,
    // from the rate or, with sync on, from the tempo.
    void setSampleRate (float sampleRate) noexcept;

    // With sync on the oscillator completes one cycle every lengthFactor * 4 beats.
    // A tempo of 0 or below keeps the last valid one.
    void setSync (bool shouldSync, float lengthFactor, float bpm) noexcept;

    // 0..1 over one cycle; 0.5 is phase 0.
    void setStartPosition (float position) noexcept;

    std::int32_t getPhase() const noexcept { return phase; }
    std::int32_t getIncrement() const noexcept { return increment; }
    float getRate() const noexcept { return rate; }
    float getControlRate() const noexcept { return controlRate; }
    float getStartPosition() const noexcept { return startPosition; }
    int getShape() const noexcept { return shape; }

private:
    static constexpr float triangleScale = 1.0f / quarterCycle;

    float nextOfShape() noexcept;
    void updateIncrement() noexcept;

    float controlRate = 44100.0f / 32.0f;
    float controlPeriod = 32.0f / 44100.0f;
    int shape = triangle;
    float rate = 0.015f;
    float lengthFactor = 1.0f;
    float tempo = 120.0f;
    bool sync = false;
    std::int32_t increment = 0;
    std::int32_t skewPoint = 0;
    float startPosition = 0.0f;
    float heldValue = 0.0f;
    float riseSlope = 2.0f, riseOffset = 1.0f, fallSlope = -2.0f, fallOffset = 1.0f;
    std::int32_t phase = 0;
};
