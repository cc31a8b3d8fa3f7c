/*
 * Runs four first- or second-order sections as one cascade with SSE, one section per lane. Lane 0
 * filters the input, and each higher lane filters what the lane below produced on the previous
 * sample, so all four step together. out[n] is lane 3's result: the cascade's response delayed by
 * three samples. setLane only stores coefficients and reset clears the histories. Lanes left at
 * unity pass their input on, still with the one-sample step.
 */
#include "dsp-library/filters/QuadBiquadFilter.h"

#include <emmintrin.h>

namespace
{
    // [x, v0, v1, v2]: each lane takes the lane below it, lane 0 the new sample.
    inline __m128 feed (__m128 previousOutputs, float x) noexcept
    {
        // The 4-byte shift moves lane k to lane k + 1 and drops lane 3; lane 0 is then replaced by
        // the new sample.
        const __m128 shifted = _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (previousOutputs), 4));
        return _mm_move_ss (shifted, _mm_set_ss (x));
    }

    inline float lastLane (__m128 v) noexcept
    {
        // Broadcasts lane 3, then reads the low lane as a float.
        return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3)));
    }

    inline bool validLane (int lane) noexcept { return lane >= 0 && lane < 4; }
}

//==============================================================================
QuadBiquadFilter::QuadBiquadFilter() noexcept
{
    for (int lane = 0; lane < numLanes; ++lane)
        setLaneUnity (lane);
    reset();
}

void QuadBiquadFilter::reset() noexcept
{
    x1 = x2 = y1 = y2 = _mm_setzero_ps();
}

void QuadBiquadFilter::setLane (int lane, float nb0, float nb1, float nb2, float na1, float na2) noexcept
{
    // Lanes outside 0..3 are ignored without notice.
    if (! validLane (lane))
        return;
    b0[lane] = nb0; b1[lane] = nb1; b2[lane] = nb2; a1[lane] = na1; a2[lane] = na2;
}

void QuadBiquadFilter::setLane (int lane, const BiquadFilter& section) noexcept
{
    const auto c = section.getCoefficients();
    setLane (lane, c.b0, c.b1, c.b2, c.a1, c.a2);
}

void QuadBiquadFilter::setLane (int lane, const FirstOrderFilter& section) noexcept
{
    // A first-order section fills a biquad lane with b2 = a2 = 0.
    setLane (lane, section.getB0(), section.getB1(), 0.0f, section.getA1(), 0.0f);
}

void QuadBiquadFilter::setLaneUnity (int lane) noexcept
{
    setLane (lane, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

void QuadBiquadFilter::process (float* out, const float* in) noexcept
{
    // _mm_load_ps requires each coefficient array to be 16-byte aligned.
    const __m128 c0 = _mm_load_ps (b0), c1 = _mm_load_ps (b1), c2 = _mm_load_ps (b2);
    const __m128 d1 = _mm_load_ps (a1), d2 = _mm_load_ps (a2);
    __m128 xp1 = x1, xp2 = x2, yp1 = y1, yp2 = y2;

    for (int n = 0; n < blockSize; ++n)
    {
        // The terms of older samples first, so that only two multiply-adds
        // wait for the previous step's outputs.
        const __m128 older = _mm_add_ps (_mm_add_ps (_mm_mul_ps (c1, xp1), _mm_mul_ps (c2, xp2)), _mm_mul_ps (d2, yp2));
        // x holds every lane's input for this step; keeping it as xp1 makes x1 and x2 each lane's
        // own previous inputs.
        const __m128 x = feed (yp1, in[n]);
        const __m128 y = _mm_add_ps (_mm_add_ps (older, _mm_mul_ps (d1, yp1)), _mm_mul_ps (c0, x));
        out[n] = lastLane (y);

        xp2 = xp1;
        xp1 = x;
        yp2 = yp1;
        yp1 = y;
    }

    // The histories are written back once per block, so the next call continues the cascade
    // without a gap.
    x1 = xp1; x2 = xp2; y1 = yp1; y2 = yp2;
}

//==============================================================================
QuadFirstOrderFilter::QuadFirstOrderFilter() noexcept
{
    for (int lane = 0; lane < numLanes; ++lane)
        setLaneUnity (lane);
    reset();
}

void QuadFirstOrderFilter::reset() noexcept
{
    x1 = y1 = _mm_setzero_ps();
}

void QuadFirstOrderFilter::setLane (int lane, float nb0, float nb1, float na1) noexcept
{
    if (! validLane (lane))
        return;
    b0[lane] = nb0; b1[lane] = nb1; a1[lane] = na1;
}

void QuadFirstOrderFilter::setLane (int lane, const FirstOrderFilter& section) noexcept
{
    setLane (lane, section.getB0(), section.getB1(), section.getA1());
}

void QuadFirstOrderFilter::setLaneUnity (int lane) noexcept
{
    setLane (lane, 1.0f, 0.0f, 0.0f);
}

void QuadFirstOrderFilter::process (float* out, const float* in) noexcept
{
    const __m128 c0 = _mm_load_ps (b0), c1 = _mm_load_ps (b1), d1 = _mm_load_ps (a1);
    __m128 xp = x1, yp = y1;

    for (int n = 0; n < blockSize; ++n)
    {
        // Same lane shift as the biquad: lane k's input is lane k - 1's previous output.
        const __m128 x = feed (yp, in[n]);
        const __m128 y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (c1, xp), _mm_mul_ps (d1, yp)), _mm_mul_ps (c0, x));
        out[n] = lastLane (y);
        xp = x;
        yp = y;
    }

    x1 = xp;
    y1 = yp;
}
