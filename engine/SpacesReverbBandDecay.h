#pragma once

class BiquadFilter;
class FirstOrderFilter;

// The four-band decay filter of the spaces reverb's channels: gains[0] below
// crossovers[0], gains[1] up to crossovers[1], gains[2] up to crossovers[2]
// and gains[3] above (crossovers in rad/s, ascending), blended by a
// third-order analog prototype and realised as a biquad and a first-order
// section at their own sample rates.
//
// The blend of the band gains, N(s)/D(s), can rise above every band gain
// between crossovers; that is kept (it is how the decay is shaped) as long
// as one pass through a channel (the two sections and its soften low-pass)
// stays at or under ceiling, the gain of the longest band time there is.
// Only a setting whose blend would pass that is held at it, so no setting
// can make a channel loop gain energy.
void designBandDecay (const double* gains, const double* crossovers, double ceiling, const FirstOrderFilter& soften,
                      BiquadFilter& biquad, FirstOrderFilter& firstOrder) noexcept;
