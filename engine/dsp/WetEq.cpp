/*
 * A two-band EQ for up to two channels. setValue stores a row's user value and redesigns only the
 * band it touches. design chooses each band's filter from the on flag and from Q against qLimits,
 * designs channel 0, then copies those coefficients to channel 1. process runs band 0 and then
 * band 1 in place on each channel.
 */
#include "engine/dsp/WetEq.h"

#include "engine/dsp/MasterGateEqRows.h"

namespace
{
    // Passed as both shaping arguments of either shelf design.
    constexpr float shelfDamping = 0.7f;
    constexpr float passDamping = 1.42f;
}

void WetEq::setSampleRate (float rate) noexcept
{
    for (auto& band : filters)
        for (auto& filter : band)
            filter.setSampleRate (rate);
    // The coefficients are designed only after every filter has the new rate.
    design (0);
    design (1);
}

void WetEq::reset() noexcept
{
    for (auto& band : filters)
        for (auto& filter : band)
            filter.reset();
}

void WetEq::setValue (int index, float user) noexcept
{
    switch (index)
    {
        case EqParam::on:
            // The value is truncated before the test, so 0.9 turns the EQ off and 1.0 turns it on.
            on = (int) user != 0;
            design (0);
            design (1);
            break;
        case EqParam::band1Gain:      gain[0] = user; design (0); break;
        case EqParam::band1Frequency: frequency[0] = user; design (0); break;
        case EqParam::band1Q:         q[0] = user; design (0); break;
        case EqParam::band2Gain:      gain[1] = user; design (1); break;
        case EqParam::band2Frequency: frequency[1] = user; design (1); break;
        case EqParam::band2Q:         q[1] = user; design (1); break;
        default:                      break;
    }
}

void WetEq::process (AudioBlock* blocks, int channels) noexcept
{
    // Channels past the second pass through untouched, because filters holds only two per band.
    for (int ch = 0; ch < channels && ch < 2; ++ch)
    {
        filters[0][ch].processInPlace (blocks[ch].data());
        filters[1][ch].processInPlace (blocks[ch].data());
    }
}

void WetEq::design (int band) noexcept
{
    auto& left = filters[band][0];
    const bool lowBand = band == 0;

    // The order decides overlaps: off comes first, then shelf, then pass. With sectionQLimits, q
    // 0.2 on band 0 gives a low shelf, q 20 on band 1 gives a low-pass, and q 1 gives a peak. With
    // noPass as passAbove, no finite q selects a pass filter.
    if (! on)
        left.setUnity();
    else if (q[band] < qLimits.shelfBelow && lowBand)
        left.setLowShelf (gain[band], frequency[band], shelfDamping, shelfDamping);
    else if (q[band] < qLimits.shelfBelow)
        left.setHighShelf (gain[band], frequency[band], shelfDamping, shelfDamping);
    else if (q[band] > qLimits.passAbove && lowBand)
        left.setHighPass (frequency[band], passDamping);
    else if (q[band] > qLimits.passAbove)
        left.setLowPass (frequency[band], passDamping);
    else
        left.setPeak (gain[band], frequency[band], q[band]);

    // Channel 1 takes channel 0's coefficients but keeps its own filter state.
    filters[band][1].copyCoefficientsFrom (left);
}
