#pragma once

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/DelayLine.h"
#include "engine/dsp/ModulatedDelayLine.h"

#include <cstdint>

// The engine's DelayLine with further reads: combs whose delay is fractional
// (ramping to a target, with a filter in the loop, or set per sample) and
// modulated taps that overwrite or use linear interpolation.
//
// Comb delays count from the sample being written: a delay of D returns an
// impulse after D samples, as DelayLine::processComb does for its delay D.
// They are held between 1 and size - 2 samples, where both interpolation
// neighbours are samples already written. Linear interpolation reads
// y = b[p] + (b[p - 1] - b[p]) x fraction.
class ExtendedDelayLine : public DelayLine
{
public:
    using DelayLine::DelayLine;

    // Comb whose delay ramps linearly from the present one to targetDelay
    // (samples) over the block and reaches it exactly at the last sample.
    // The delay is kept in 20.12 fixed point (samples x 4096).
    void processCombToDelay (float* out, const float* in, float targetDelay) noexcept;

    // The same with a biquad section (stored-negated feedback) on the
    // delayed value inside the loop, before it is fed back and output; the
    // section's state is kept here and cleared by clear().
    void processCombToDelay (float* out, const float* in, float targetDelay,
                             const BiquadFilter::Coefficients& section) noexcept;

    // Comb where sample k reads at delays[k] samples.
    void processCombVariable (float* out, const float* in, const float* delays) noexcept;

    // The comb delay at once, without a ramp.
    void setCombDelay (float samples) noexcept;
    float getCombDelay() const noexcept { return (float) combDelay * (1.0f / 4096.0f); }
    std::int32_t getCombDelayFixed() const noexcept { return combDelay; }

    void clear() noexcept;

    // Modulated taps as DelayLine::addModulatedTap (start in 16.16, end delay
    // in samples, positions stepping linearly over the block); each returns
    // the end position for the next block's start.
    std::int32_t readModulatedTap (float* out, std::int32_t startOffset, float endDelay, float tapGain) const noexcept;
    std::int32_t readModulatedTapLinear (float* out, std::int32_t startOffset, float endDelay, float tapGain) const noexcept;
    std::int32_t addModulatedTapLinear (float* out, std::int32_t startOffset, float endDelay, float tapGain) const noexcept;

private:
    std::int32_t limitCombDelay (double samples) const noexcept;

    template <bool overwrite>
    std::int32_t modulatedTapLinear (float* out, std::int32_t startOffset, float endDelay, float tapGain) const noexcept;

    template <typename Section>
    void combToDelay (float* out, const float* in, float targetDelay, Section section) noexcept;

    float linearAt (int base, std::int32_t position16) const noexcept
    {
        const float* const b = buffer.data();
        const int p = (base - (position16 >> 16)) & mask;
        const float t = (float) (position16 & 0xffff) * (1.0f / 65536.0f);
        return b[p] + (b[(p - 1) & mask] - b[p]) * t;
    }

    std::int32_t combDelay = 4096; // 20.12
    float sectionState[4] = { 0, 0, 0, 0 }; // x1, x2, y1, y2
};

// The engine's ModulatedDelayLine with a comb in place of the allpass.
class ExtendedModulatedDelayLine : public ModulatedDelayLine
{
public:
    using ModulatedDelayLine::ModulatedDelayLine;

    // Per sample: y = linear read at the line's delay plus the LFO offset
    // (ramping from the present offset to depth x LFO over the block, as the
    // allpass does); line = gain x y + x; out = y.
    void processCombLinear (float* out, const float* in) noexcept;
};
