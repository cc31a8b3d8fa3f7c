#pragma once

class BiquadFilter;
class FirstOrderFilter;

// The four-band decay filter of the spaces reverb's channels: gains[0] below
// crossovers[0], gains[1] up to crossovers[1], gains[2] up to crossovers[2]
// and gains[3] above (crossovers in rad/s, ascending), blended by a
// third-order analog prototype and realised as a biquad and a first-order
// section at their own sample rates.
//
// One pass through a channel (the two sections and its soften low-pass) is
// held under the largest band gain at every frequency, so that no setting
// can make a channel loop gain energy.
void designBandDecay (const double* gains, const double* crossovers, const FirstOrderFilter& soften,
                      BiquadFilter& biquad, FirstOrderFilter& firstOrder) noexcept;
