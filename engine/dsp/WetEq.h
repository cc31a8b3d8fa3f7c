#pragma once

#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/BiquadFilter.h"

#include <limits>

// The two-band EQ of a wet path (band 1 the low band, band 2 the high one),
// as the EQ section's rows set it (EqParam). Q at its lowest end makes a band
// a shelf, at its highest a pass filter: the low band a low shelf or a
// high-pass, the high band a high shelf or a low-pass; between them a band
// is a peak. Off, both bands are unity. Both channels share each band's
// design, not its state.
//
// Plain value embedded in its owner; audio thread only.
class WetEq
{
public:
    // The Q below which a band is a shelf and above which it is a pass filter.
    struct QLimits
    {
        float shelfBelow;
        float passAbove;
    };

    // Ends of the EQ section's Q row (0.2..20).
    static constexpr QLimits sectionQLimits { 0.20001f, 19.99999f };
    // For rows that never reach a pass filter.
    static constexpr float noPass = std::numeric_limits<float>::infinity();

    explicit WetEq (QLimits limits = sectionQLimits) noexcept : qLimits (limits) {}

    // Designs both bands for the rate.
    void setSampleRate (float rate) noexcept;
    void reset() noexcept;

    // An EqParam row's user value; the band it touches is designed again.
    void setValue (int eqParamIndex, float user) noexcept;
    bool isOn() const noexcept { return on; }

    // band 0 or 1, channel 0 or 1.
    const BiquadFilter& getBand (int band, int channel) const noexcept { return filters[band & 1][channel & 1]; }

    // Both bands in turn over channels blocks (0..2), in place.
    void process (AudioBlock* blocks, int channels) noexcept;

private:
    void design (int band) noexcept;

    QLimits qLimits;
    bool on = false;
    BiquadFilter filters[2][2] {}; // [band][channel]
    float gain[2] = { 0.0f, 0.0f };
    float frequency[2] = { 400.0f, 4000.0f };
    float q[2] = { 1.0f, 1.0f };
};
