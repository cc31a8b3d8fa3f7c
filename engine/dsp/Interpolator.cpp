#include "engine/dsp/Interpolator.h"

#include "engine/dsp/VectorKernels.h"

#include <cstdint>
#include <cstring>

namespace
{
    // Four inputs at a time; each lane computes what the per-sample formula
    // gives, in its order.
    typedef float v4 __attribute__ ((vector_size (16)));
    typedef float v4u __attribute__ ((vector_size (16), aligned (4), may_alias));
    typedef std::int32_t v4i __attribute__ ((vector_size (16)));

    inline v4 load4 (const float* p) noexcept { return *reinterpret_cast<const v4u*> (p); }
    inline void store4 (float* p, v4 v) noexcept { *reinterpret_cast<v4u*> (p) = v; }

    // Lanes of a and b picked by mask (0-3 from a, 4-7 from b). Clang has no
    // two-operand shuffle with a mask variable; with the constant masks used
    // here it folds the loop into the same shuffles.
    inline v4 shuffle (v4 a, v4 b, v4i mask) noexcept
    {
#if defined(__clang__)
        v4 picked;
        for (int k = 0; k < 4; ++k)
            picked[k] = mask[k] < 4 ? a[mask[k] & 3] : b[mask[k] & 3];
        return picked;
#else
        return __builtin_shuffle (a, b, mask);
#endif
    }
}

void Interpolator::upsample2x (float* out, const float* in, int n) noexcept
{
    // The stream is the history followed by the inputs.
    const auto at = [this, in] (int k) { return k < 3 ? history[k] : in[k - 3]; };

    int j = 0;
    if (n >= 4)
    {
        // The first outputs read the history; the rest read the inputs only.
        for (; j < 3; ++j)
        {
            out[2 * j] = at (j + 1);
            out[2 * j + 1] = (at (j + 1) + at (j + 2)) * 0.5625f - (at (j) + at (j + 3)) * 0.0625f;
        }

        const v4i low = { 0, 4, 1, 5 }, high = { 2, 6, 3, 7 };
        for (; j + 4 <= n; j += 4)
        {
            const float* s = in + (j - 3);
            const v4 s0 = load4 (s), s1 = load4 (s + 1), s2 = load4 (s + 2), s3 = load4 (s + 3);
            const v4 between = (s1 + s2) * 0.5625f - (s0 + s3) * 0.0625f;
            store4 (out + 2 * j, shuffle (s1, between, low));
            store4 (out + 2 * j + 4, shuffle (s1, between, high));
        }
    }

    for (; j < n; ++j)
    {
        out[2 * j] = at (j + 1);
        out[2 * j + 1] = (at (j + 1) + at (j + 2)) * 0.5625f - (at (j) + at (j + 3)) * 0.0625f;
    }

    const float h0 = at (n), h1 = at (n + 1), h2 = at (n + 2);
    history[0] = h0;
    history[1] = h1;
    history[2] = h2;
}

void Interpolator::upsample4x (float* out, const float* in) noexcept
{
    constexpr int n = 32;
    alignas (32) float s[n + 3];
    s[0] = history[0];
    s[1] = history[1];
    s[2] = history[2];
    std::memcpy (s + 3, in, sizeof (float) * n);

    vectorKernels().upsample4x (out, s);

    history[0] = in[n - 3];
    history[1] = in[n - 2];
    history[2] = in[n - 1];
}
