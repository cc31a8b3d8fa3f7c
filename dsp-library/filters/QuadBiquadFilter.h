#pragma once

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/FirstOrderFilter.h"

#include <xmmintrin.h>

// Four sections in series on one channel, evaluated together: one section per
// lane of a four-float vector. Each step feeds the new sample into lane 0 and
// every other lane the output its neighbour below produced one step earlier,
// then all four sections advance at once. Lane 3 therefore gives the cascade's
// output three samples late:
//
//     out[n] = (section 3 . section 2 . section 1 . section 0) (in) [n - 3]
//
// for any coefficients, whatever the block boundaries (the pipeline is plain
// state and carries over from block to block); the terms are summed in
// another order than BiquadFilter's, so the two differ by float rounding
// only. Owners that need the cascade aligned with something else add 3
// samples of delay there.
//
// Lanes start as unity sections, so a filter with fewer than four loaded
// sections passes the rest through. Plain values embedded in their owners.
class QuadBiquadFilter
{
public:
    static constexpr int blockSize = 32;
    static constexpr int latency = 3;
    static constexpr int numLanes = 4;

    QuadBiquadFilter() noexcept;

    // Clears the pipeline and the sections' state; the coefficients stay.
    void reset() noexcept;

    // Coefficients in the stored-negated form: y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2.
    void setLane (int lane, float b0, float b1, float b2, float a1, float a2) noexcept;
    void setLane (int lane, const BiquadFilter& section) noexcept;
    void setLane (int lane, const FirstOrderFilter& section) noexcept; // b2 = a2 = 0
    void setLaneUnity (int lane) noexcept;

    // 32 samples; out may equal in.
    void process (float* out, const float* in) noexcept;

private:
    alignas (16) float b0[numLanes], b1[numLanes], b2[numLanes], a1[numLanes], a2[numLanes];
    __m128 x1, x2, y1, y2;
};

class QuadFirstOrderFilter
{
public:
    static constexpr int blockSize = 32;
    static constexpr int latency = 3;
    static constexpr int numLanes = 4;

    QuadFirstOrderFilter() noexcept;

    void reset() noexcept;

    // y = b0 x + b1 x1 + a1 y1 (a1 stored negated).
    void setLane (int lane, float b0, float b1, float a1) noexcept;
    void setLane (int lane, const FirstOrderFilter& section) noexcept;
    void setLaneUnity (int lane) noexcept;

    void process (float* out, const float* in) noexcept;

private:
    alignas (16) float b0[numLanes], b1[numLanes], a1[numLanes];
    __m128 x1, y1;
};
