/*
 * Holds one power-of-two length with its RealFft tables and passes whole or staged transforms on
 * to RealFft, the inverse taking its 2/n scale in at step 0. It also multiplies spectra in
 * RealFft's packing, two complex bins per SSE register. build must have returned true before any
 * transform runs, because the transforms use n, ip and w as build left them.
 */
#include "dsp-library/fft/RealFftPlan.h"
#include "dsp-library/fft/RealFft.h"

#include <emmintrin.h>
#include <utility>

bool RealFftPlan::build (int length)
{
    if (length < 4 || (length & (length - 1)) != 0)
        return false;

    AlignedBuffer<int> newIp (RealFft::workAreaSize (length));
    AlignedBuffer<float> newW (RealFft::tableSize (length));
    AlignedBuffer<float> scratch (length);
    // The scratch transform only fills newIp and newW, and its output is dropped. The members
    // change only after every allocation has succeeded, so a std::bad_alloc leaves an earlier plan
    // as it was.
    RealFft::rdft (length, 1, scratch.data(), newIp.data(), newW.data());

    n = length;
    steps = RealFft::stepCount (length);
    // For n = 4096 this is 1/2048, which cancels the n/2 gain of a forward and unscaled inverse
    // pair.
    scale = 2.0f / (float) length;
    ip = std::move (newIp);
    w = std::move (newW);
    return true;
}

void RealFftPlan::forward (float* a) noexcept
{
    RealFft::rdft (n, 1, a, ip.data(), w.data());
}

// Scaling by 2/n, a power of two, changes no bit of the arithmetic, so the
// scale is taken in at the first pass rather than in a pass of its own.
void RealFftPlan::inverseScaled (float* a) noexcept
{
    for (int step = 0; ! inverseStep (a, step); ++step)
    {
    }
}

bool RealFftPlan::forwardStep (float* a, int step) noexcept
{
    return RealFft::rdftStep (n, 1, a, ip.data(), w.data(), step);
}

bool RealFftPlan::inverseStep (float* a, int step) noexcept
{
    return RealFft::rdftInverseStepScaled (n, a, ip.data(), w.data(), step, scale);
}

namespace
{
    // out += x y for two complex bins.
    inline __m128 multiplyAddPair (__m128 acc, __m128 x, __m128 y) noexcept
    {
        // With x = (xr0, xi0, xr1, xi1), yr and yi repeat each bin's real and imaginary part, xs
        // swaps each bin's pair, and the mask negates lanes 0 and 2. Each bin then gets (xr yr -
        // xi yi, xi yr + xr yi).
        const __m128 yr = _mm_shuffle_ps (y, y, _MM_SHUFFLE (2, 2, 0, 0));
        const __m128 yi = _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 3, 1, 1));
        const __m128 xs = _mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 3, 0, 1));
        const __m128 realLanes = _mm_castsi128_ps (_mm_set_epi32 (0, (int) 0x80000000u, 0, (int) 0x80000000u));
        return _mm_add_ps (acc, _mm_add_ps (_mm_mul_ps (x, yr), _mm_mul_ps (xs, _mm_xor_ps (yi, realLanes))));
    }

    inline void multiplyAddBin (float* out, const float* x, const float* y) noexcept
    {
        out[0] += x[0] * y[0] - x[1] * y[1];
        out[1] += x[0] * y[1] + x[1] * y[0];
    }
}

void spectrumMultiplyAddRange (float* out, const float* x, const float* y, int bins) noexcept
{
    int k = 0;
    // Each pass covers four bins (eight floats) in two registers. For bins = 10, two passes cover
    // bins 0 to 7 and the scalar loop does bins 8 and 9.
    for (; k + 4 <= bins; k += 4)
    {
        const int j = 2 * k;
        _mm_storeu_ps (out + j, multiplyAddPair (_mm_loadu_ps (out + j), _mm_loadu_ps (x + j), _mm_loadu_ps (y + j)));
        _mm_storeu_ps (out + j + 4, multiplyAddPair (_mm_loadu_ps (out + j + 4), _mm_loadu_ps (x + j + 4), _mm_loadu_ps (y + j + 4)));
    }
    for (; k < bins; ++k)
        multiplyAddBin (out + 2 * k, x + 2 * k, y + 2 * k);
}

void spectrumMultiplyAdd (float* out, const float* x, const float* y, int bins) noexcept
{
    if (bins <= 0)
        return;
    // The range call would treat bin 0's two reals as one complex product. So both real products
    // are taken from the original values first and written back afterwards.
    const float dc = out[0] + x[0] * y[0];
    const float nyquist = out[1] + x[1] * y[1];
    spectrumMultiplyAddRange (out, x, y, bins);
    out[0] = dc;
    out[1] = nyquist;
}

void spectrumMultiply (float* out, const float* x, const float* y, int n) noexcept
{
    const float dc = x[0] * y[0];
    const float nyquist = x[1] * y[1];
    for (int k = 1; k < n / 2; ++k)
    {
        // Each bin is read into locals before it is written, so out may be x or y.
        const float xr = x[2 * k], xi = x[2 * k + 1], yr = y[2 * k], yi = y[2 * k + 1];
        out[2 * k] = xr * yr - xi * yi;
        out[2 * k + 1] = xr * yi + xi * yr;
    }
    out[0] = dc;
    out[1] = nyquist;
}
