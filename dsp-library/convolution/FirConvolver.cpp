/*
 * Direct-form FIR filtering of fixed blocks. Each block is appended after the last numTaps - 1
 * inputs in history, convolved against reversed taps, and then history is shifted so the next
 * block sees the older samples. Stored taps are reversed once, in setTaps. Passed-in taps are
 * reversed into scratch on every block. The crossfade reads both tap sets forward, together with
 * the window.
 */
#include "dsp-library/convolution/FirConvolver.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace
{
    // pi as the window has always written it.
    constexpr double windowPi = 3.1415;
}

FirConvolver::FirConvolver()
{
    // Only the first element is 1 and the rest are zero, so the filter passes its input through
    // until setTaps replaces the taps.
    const float unitImpulse[defaultTaps] = { 1.0f };
    setTaps (defaultTaps, unitImpulse);
}

void FirConvolver::resize (int count)
{
    numTaps = count;
    reversed.allocate (count);
    window.allocate (count);
    scratch.allocate (count);
    history.allocate (count - 1 + blockSize);

    // 1 in the middle half; (cos + 1) / 2 fades over the outer quarters,
    // from (nearly) 0 at the ends to 1 where the middle begins.
    const int quarter = count / 4;
    for (int k = 0; k < count; ++k)
        window[k] = 1.0f;
    for (int k = 0; k < quarter; ++k)
    {
        // Example, count 16: quarter is 4, k = 0 gives about 0, k = 3 gives about 0.85, indices
        // 4..11 stay 1, and indices 12..15 mirror 3..0.
        const float w = (float) ((std::cos (windowPi * (double) (quarter - k) / (double) quarter) + 1.0) * 0.5);
        window[k] = w;
        window[count - 1 - k] = w;
    }
}

void FirConvolver::setTaps (int count, const float* taps)
{
    // Bad input is ignored silently. The same count keeps the history and only rewrites the
    // reversed taps.
    if (count < 1 || taps == nullptr)
        return;

    if (count != numTaps)
        resize (count);

    for (int k = 0; k < count; ++k)
        reversed[count - 1 - k] = taps[k];
}

void FirConvolver::clear() noexcept
{
    history.clear();
}

void FirConvolver::appendInput (const float* in) noexcept
{
    std::memcpy (history.data() + numTaps - 1, in, sizeof (float) * blockSize);
}

void FirConvolver::shiftHistory() noexcept
{
    // memmove is needed because source and destination overlap when numTaps - 1 exceeds blockSize.
    std::memmove (history.data(), history.data() + blockSize, sizeof (float) * (size_t) (numTaps - 1));
}

void FirConvolver::convolve (float* out, const float* rev) noexcept
{
    // Four outputs at a time; each output sums its taps in order, so the result
    // equals the plain double loop sample for sample.
    const float* const h = history.data();
    // Steps of four lanes need blockSize to be a multiple of 4. Since rev[j] is taps[numTaps - 1 -
    // j], h[i + j] reads in[i - k].
    for (int i = 0; i < blockSize; i += 4)
    {
        __m128 sum = _mm_setzero_ps();
        for (int j = 0; j < numTaps; ++j)
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (h + i + j), _mm_set1_ps (rev[j])));
        _mm_storeu_ps (out + i, sum);
    }
}

void FirConvolver::process (float* out, const float* in) noexcept
{
    // out may equal in, because the input is copied into history before out is written.
    appendInput (in);
    convolve (out, reversed.data());
    shiftHistory();
}

void FirConvolver::process (float* out, const float* in, const float* taps) noexcept
{
    for (int k = 0; k < numTaps; ++k)
        scratch[numTaps - 1 - k] = taps[k];

    appendInput (in);
    convolve (out, scratch.data());
    shiftHistory();
}

void FirConvolver::processCrossfade (float* out, const float* in, const float* from, const float* to) noexcept
{
    appendInput (in);

    const float* const h = history.data();
    for (int i = 0; i < blockSize; ++i)
    {
        const float weight = (float) i * (1.0f / (float) blockSize);
        float sum = 0.0f;
        for (int k = 0; k < numTaps; ++k)
        {
            const float tap = (from[k] + (to[k] - from[k]) * weight) * window[k];
            sum += h[i + numTaps - 1 - k] * tap;
        }
        out[i] = sum;
    }

    shiftHistory();
}
