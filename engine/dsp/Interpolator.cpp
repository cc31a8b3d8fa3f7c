#include "Interpolator.h"

void Interpolator::upsample2x (float* out, const float* in, int n) noexcept
{
    // The stream is the history followed by the inputs.
    const auto at = [this, in] (int k) { return k < 3 ? history[k] : in[k - 3]; };

    for (int j = 0; j < n; ++j)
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
    float s[n + 3];
    s[0] = history[0];
    s[1] = history[1];
    s[2] = history[2];
    for (int i = 0; i < n; ++i)
        s[i + 3] = in[i];

    for (int i = 0; i < n; ++i)
    {
        const float p0 = s[i], p1 = s[i + 1], p2 = s[i + 2], p3 = s[i + 3];
        const float e = 0.5f * (3.0f * (p1 - p2) - p0 + p3);
        const float f = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
        const float g = 0.5f * (p2 - p0);
        for (int k = 0; k < 4; ++k)
        {
            const float t = static_cast<float> (k) * 0.25f;
            out[4 * i + k] = ((e * t + f) * t + g) * t + p1;
        }
    }

    history[0] = in[n - 3];
    history[1] = in[n - 2];
    history[2] = in[n - 1];
}
