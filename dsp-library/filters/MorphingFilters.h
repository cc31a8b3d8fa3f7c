#pragma once

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/FirstOrderFilter.h"

// Filters that morph between two designs A (position 0) and B (position 1)
// along paths that keep every intermediate design stable: zeros and poles
// move through a warped angle, w(r) = atan ((r + 1) / (1 - r)), interpolated
// geometrically, and the gain geometrically too. The ends are reproduced
// exactly. Each setPosition writes the design into up to two target filters
// and hands it to up to two callbacks.
//
// Where the geometric path does not exist (an end with b0 = 0, or gains of
// opposite sign or of 0), the morph falls back to a linear path: of the whole
// coefficient set for b0 = 0 (stable, as the set of stable designs is convex
// in the coefficients), of the gain alone otherwise.
//
// Plain values; setters and setPosition belong to one thread (the one that
// processes the targets).

// 10^((1 - x) low + x high), with the ends given linearly or in dB.
class LogInterpolatedValue
{
public:
    void setPosition (float x) noexcept;
    // end[index] = log10 (max (v, 0.0001))
    void setEndpointLinear (int index, float v) noexcept;
    // end[index] = dB / 20
    void setEndpointDb (int index, float dB) noexcept;

    float getValue() const noexcept { return value; }
    float getPosition() const noexcept { return position; }

private:
    void update() noexcept;

    float ends[2] = { 0.0f, 0.0f };
    float value = 1.0f;
    float position = 0.0f;
};

// First-order coefficients in FirstOrderFilter's form: y = b0 x + b1 x1 + a1 y1.
struct FirstOrderCoefficients
{
    float b0, b1, a1;
};

class MorphingFirstOrder
{
public:
    using Callback = void (*) (void* argument, const FirstOrderCoefficients& design);

    MorphingFirstOrder() noexcept; // both ends identity, no targets

    void setEnds (const FirstOrderCoefficients& a, const FirstOrderCoefficients& b) noexcept;
    void setTargets (FirstOrderFilter* first, FirstOrderFilter* second, void* argument,
                     Callback firstCallback, Callback secondCallback) noexcept;

    // Derives the interpolation terms from the ends (setPosition runs it when needed).
    void prepare() noexcept;

    // Position 0..1 (clamped).
    void setPosition (float x) noexcept;

    FirstOrderCoefficients getDesign() const noexcept { return design; }

    // Positions of zero and pole are kept within this radius.
    static constexpr float maxRadius = 0.997f;

private:
    FirstOrderCoefficients ends[2];
    FirstOrderCoefficients design { 1.0f, 0.0f, 0.0f };

    bool linear = false, linearGain = false, zeroAtDc = false;
    double zeroAngle = 0, zeroLogRatio = 0, poleAngle = 0, poleLogRatio = 0, gainA = 1, gainLogRatio = 0, gainB = 1;

    FirstOrderFilter* targets[2] = { nullptr, nullptr };
    Callback callbacks[2] = { nullptr, nullptr };
    void* callbackArgument = nullptr;
    bool prepareNeeded = true;
};

class MorphingBiquad
{
public:
    using Callback = void (*) (void* argument, const BiquadFilter::Coefficients& design);

    MorphingBiquad() noexcept; // both ends identity, no targets

    void setEnds (const BiquadFilter::Coefficients& a, const BiquadFilter::Coefficients& b) noexcept;
    void setTargets (BiquadFilter* first, BiquadFilter* second, void* argument,
                     Callback firstCallback, Callback secondCallback) noexcept;
    void prepare() noexcept;
    void setPosition (float x) noexcept;

    BiquadFilter::Coefficients getDesign() const noexcept { return design; }

    // Two first-order morphs when every quadratic of both ends has real roots.
    bool isTwoSectionMode() const noexcept { return mode == twoSections; }

    static constexpr float maxRadius = 0.999f;

private:
    enum Mode { polar, twoSections, linearCoefficients };

    BiquadFilter::Coefficients ends[2];
    BiquadFilter::Coefficients design { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    Mode mode = polar;

    MorphingFirstOrder sections[2];

    // Polar mode: per quadratic (0 numerator, 1 denominator) the angle of its
    // radius and its term (1 + u + v) / 4 at A, and the logarithms of B's over A's.
    double angle[2] = {}, angleLogRatio[2] = {}, term[2] = {}, termLogRatio[2] = {};
    double gainA = 1, gainB = 1, gainLogRatio = 0;
    bool linearGain = false;

    BiquadFilter* targets[2] = { nullptr, nullptr };
    Callback callbacks[2] = { nullptr, nullptr };
    void* callbackArgument = nullptr;
    bool prepareNeeded = true;
};
