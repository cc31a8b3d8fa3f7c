/*
 * Fixed-size SSE2 kernels over 32-float blocks. Most of them load and store four lanes at a time
 * with aligned loads, so every pointer must sit on a 16-byte boundary; the ramp and the 16-bit
 * conversion use a plain scalar loop instead. Each function stands alone. In-place use works
 * because each group of four is read before it is written.
 */
#include "dsp-library/kernels/BlockKernels.h"

#include <emmintrin.h>

namespace
{
    // Every loop runs to this count in steps of four, so a block is exactly eight vectors and
    // callers must supply 32 floats.
    constexpr int blockSize = 32;

    __m128 absolute (__m128 x) noexcept
    {
        // Clears the sign bit of each lane, giving |x| for every float, including -0 and the
        // infinities.
        return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    }

    constexpr float int16Scale = 1.0f / 32768.0f;
}

void blockSubtract (float* out, const float* a, const float* b) noexcept
{
    for (int i = 0; i < blockSize; i += 4)
        _mm_store_ps (out + i, _mm_sub_ps (_mm_load_ps (a + i), _mm_load_ps (b + i)));
}

void blockMultiply (float* out, const float* a, const float* b) noexcept
{
    for (int i = 0; i < blockSize; i += 4)
        _mm_store_ps (out + i, _mm_mul_ps (_mm_load_ps (a + i), _mm_load_ps (b + i)));
}

void blockCrossfadeInPlace (float* io, const float* in, float fraction) noexcept
{
    const __m128 f = _mm_set1_ps (fraction);
    for (int i = 0; i < blockSize; i += 4)
    {
        const __m128 x = _mm_load_ps (io + i);
        // Computes io + (in - io) * fraction: 0 keeps io and 1 gives in. For example, io 0.2, in
        // 1.0 and fraction 0.25 give 0.4.
        _mm_store_ps (io + i, _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (_mm_load_ps (in + i), x), f)));
    }
}

void blockMaxAbs (float* out, const float* a, const float* b) noexcept
{
    for (int i = 0; i < blockSize; i += 4)
        _mm_store_ps (out + i, _mm_max_ps (absolute (_mm_load_ps (a + i)), absolute (_mm_load_ps (b + i))));
}

void blockMaxAbsInPlace (float* io, const float* in) noexcept
{
    // Passing io as both the output and the first input is fine, since each group of four is
    // loaded before it is stored.
    blockMaxAbs (io, io, in);
}

void blockAbsInPlace (float* io) noexcept
{
    for (int i = 0; i < blockSize; i += 4)
        _mm_store_ps (io + i, absolute (_mm_load_ps (io + i)));
}

void blockAddConstant (float* io, float constant) noexcept
{
    const __m128 c = _mm_set1_ps (constant);
    for (int i = 0; i < blockSize; i += 4)
        _mm_store_ps (io + i, _mm_add_ps (_mm_load_ps (io + i), c));
}

void blockRampScale (float* io, float from, float to) noexcept
{
    // For example, from 1 and to 0 give a step of -0.03125, so io[0] stays unscaled and io[31] is
    // multiplied by 0.03125. The gain reaches 0 only at the next block's first sample.
    const float step = (to - from) / (float) blockSize;
    for (int n = 0; n < blockSize; ++n)
        io[n] *= from + (float) n * step;
}

void blockRampScaleEndFirst (float* io, float to, float from) noexcept
{
    // Puts the arguments back into from, to order.
    blockRampScale (io, from, to);
}

void blockClip (float* io) noexcept
{
    const __m128 high = _mm_set1_ps (blockClipLevel);
    const __m128 low = _mm_set1_ps (-blockClipLevel);
    // Applies the upper bound, then the lower one: 1.3 becomes 0.99995 and -2 becomes -0.99995.
    for (int i = 0; i < blockSize; i += 4)
        _mm_store_ps (io + i, _mm_max_ps (low, _mm_min_ps (high, _mm_load_ps (io + i))));
}

int blockHasDenormal (const float* in) noexcept
{
    // Exponent bits all zero and mantissa bits not: both zeros (+0, -0) are not denormal.
    const __m128i exponent = _mm_set1_epi32 (0x7f800000);
    const __m128i mantissa = _mm_set1_epi32 (0x007fffff);
    const __m128i zero = _mm_setzero_si128();
    __m128i found = zero;

    for (int i = 0; i < blockSize; i += 4)
    {
        const __m128i bits = _mm_castps_si128 (_mm_load_ps (in + i));
        // A lane is flagged where the exponent is zero and the inverted zero-mantissa mask is set.
        // Flags are ORed across all eight vectors, so a single denormal anywhere in the block is
        // enough.
        const __m128i noExponent = _mm_cmpeq_epi32 (_mm_and_si128 (bits, exponent), zero);
        const __m128i someMantissa = _mm_xor_si128 (_mm_cmpeq_epi32 (_mm_and_si128 (bits, mantissa), zero),
                                                    _mm_set1_epi32 (-1));
        found = _mm_or_si128 (found, _mm_and_si128 (noExponent, someMantissa));
    }

    // The movemask is non-zero if any byte of any flagged lane is set.
    return _mm_movemask_epi8 (found) != 0 ? 1 : 0;
}

void blockFromInt32 (void* io) noexcept
{
    float* const f = static_cast<float*> (io);
    const __m128 scale = _mm_set1_ps (int16Scale);
    for (int i = 0; i < blockSize; i += 4)
    {
        const __m128i x = _mm_load_si128 (reinterpret_cast<const __m128i*> (f + i));
        // Converts each int32 lane to float and multiplies it by 2^-15, reusing the same memory
        // for the output. For example, 16384 becomes 0.5 and -32768 becomes -1.
        _mm_store_ps (f + i, _mm_mul_ps (_mm_cvtepi32_ps (x), scale));
    }
}

void blockFromInt16 (float* out, const std::int16_t* in) noexcept
{
    for (int n = 0; n < blockSize; ++n)
        out[n] = (float) in[n] * int16Scale;
}
