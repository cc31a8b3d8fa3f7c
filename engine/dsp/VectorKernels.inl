// The kernels of VectorKernels.h, written once for both sets: included by
// VectorKernelsBaseline.cpp and VectorKernelsAvx2.cpp, which define
// KERNEL_NAMESPACE, KERNEL_WIDTH (lanes per vector) and KERNEL_FMA.
//
// Bit-identity rule for the baseline: every vector lane and every scalar
// fallback performs exactly the operations of the plain per-sample loop, in
// its order (the baseline is built without fused multiply-adds). Vectors
// only replace loops whose iterations do not depend on each other: a delay
// line's read lies at least one vector behind its write, or a lane holds a
// filter of its own. Under KERNEL_FMA the compiler fuses multiply-adds and
// the recursions put the feedback term last, which shortens the dependency
// chain; the results then differ by rounding.

#include "FilterLanes.h"
#include "VectorKernels.h"

#include <cstdint>

#if KERNEL_FMA
#include <immintrin.h>
#endif

#ifndef KERNEL_NAMESPACE
#error "define KERNEL_NAMESPACE, KERNEL_WIDTH and KERNEL_FMA before including this file"
#endif

namespace KERNEL_NAMESPACE
{
namespace
{
    constexpr int W = KERNEL_WIDTH;
    constexpr int blockSize = 32;

    // Our own, not the standard library's: an inline template instantiated
    // in this file could be kept by the linker for every caller, and the
    // AVX2 build of it would then run on CPUs without AVX2.
    constexpr int smallest (int a, int b) noexcept { return a < b ? a : b; }

    typedef float vf __attribute__ ((vector_size (W * 4)));
    typedef std::int32_t vi __attribute__ ((vector_size (W * 4)));
    typedef float vfu __attribute__ ((vector_size (W * 4), aligned (4), may_alias));

    inline vf load (const float* p) noexcept { return *reinterpret_cast<const vfu*> (p); }
    inline void store (float* p, vf v) noexcept { *reinterpret_cast<vfu*> (p) = v; }

    inline vi laneIndices() noexcept
    {
        vi v;
        for (int l = 0; l < W; ++l)
            v[l] = l;
        return v;
    }

    // Catmull-Rom between y0 (t = 0) and y1 (t = 1), as DelayLine::interpolateCubic.
    template <typename T>
    inline T cubic (T ym, T y0, T y1, T y2, T t) noexcept
    {
        return y0 + t * (0.5f * (y1 - ym)
                         + t * ((ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)
                                + t * (0.5f * (y2 - ym) + 1.5f * (y0 - y1))));
    }

    //==========================================================================
    // Delay-line sections over contiguous stretches. Lanes may run together
    // unless the write lands 1 to W - 1 samples after the read, where a later
    // lane would read what an earlier one writes.
    template <bool isAllpass>
    inline void runLine (float* b, int mask, int r, int w, float g, const float* in, float* out) noexcept
    {
        const int size = mask + 1;
        const int distance = (w - r) & mask;
        const bool lanesIndependent = distance == 0 || distance >= W;

        for (int k = 0; k < blockSize;)
        {
            const int span = smallest (smallest (blockSize - k, size - r), size - w);
            int j = 0;
            if (lanesIndependent)
            {
                for (; j + W <= span; j += W)
                {
                    const vf x = load (in + k + j);
                    const vf d = load (b + r + j);
                    if constexpr (isAllpass)
                    {
                        const vf y = d - g * x;
                        store (b + w + j, g * y + x);
                        store (out + k + j, y);
                    }
                    else
                    {
                        store (b + w + j, d * g + x);
                        store (out + k + j, d);
                    }
                }
            }
            for (; j < span; ++j)
            {
                const float x = in[k + j];
                const float d = b[r + j];
                if constexpr (isAllpass)
                {
                    const float y = d - g * x;
                    b[w + j] = g * y + x;
                    out[k + j] = y;
                }
                else
                {
                    b[w + j] = d * g + x;
                    out[k + j] = d;
                }
            }
            k += span;
            r = (r + span) & mask;
            w = (w + span) & mask;
        }
    }

    void allpass (float* b, int mask, int r, int w, float g, const float* in, float* out)
    {
        runLine<true> (b, mask, r, w, g, in, out);
    }

    void comb (float* b, int mask, int r, int w, float g, const float* in, float* out)
    {
        runLine<false> (b, mask, r, w, g, in, out);
    }

    void tap (float* out, const float* b, int mask, int start, float g, bool overwrite)
    {
        if (start + blockSize <= mask + 1)
        {
            const float* src = b + start;
            if (overwrite)
                for (int k = 0; k < blockSize; k += W)
                    store (out + k, load (src + k) * g);
            else
                for (int k = 0; k < blockSize; k += W)
                    store (out + k, load (out + k) + load (src + k) * g);
            return;
        }

        for (int k = 0; k < blockSize; ++k)
        {
            const float s = b[(start + k) & mask];
            out[k] = overwrite ? s * g : out[k] + s * g;
        }
    }

    // The 32 samples from start, contiguous: in place, or copied out of the
    // wrap into scratch.
    inline const float* tapSamples (const float* b, int mask, int start, float* scratch) noexcept
    {
        if (start + blockSize <= mask + 1)
            return b + start;
        for (int k = 0; k < blockSize; ++k)
            scratch[k] = b[(start + k) & mask];
        return scratch;
    }

    // The running sum stays in registers from tap to tap.
    void taps (float* out, const TapRead* t, int count, bool overwrite)
    {
        constexpr int V = blockSize / W;
        alignas (64) float scratch[blockSize];
        vf acc[V];
        int i = 0;

        if (overwrite)
        {
            if (count == 0)
                return;
            const float* src = tapSamples (t[0].buffer, t[0].mask, t[0].start, scratch);
            for (int v = 0; v < V; ++v)
                acc[v] = load (src + v * W) * t[0].gain;
            i = 1;
        }
        else
        {
            for (int v = 0; v < V; ++v)
                acc[v] = load (out + v * W);
        }

        for (; i < count; ++i)
        {
            const float* src = tapSamples (t[i].buffer, t[i].mask, t[i].start, scratch);
            const float g = t[i].gain;
            for (int v = 0; v < V; ++v)
                acc[v] = acc[v] + load (src + v * W) * g;
        }

        for (int v = 0; v < V; ++v)
            store (out + v * W, acc[v]);
    }

    //==========================================================================
    // Cubic reads at a 16.16 offset that moves by step per sample. Within one
    // vector the integer part rarely changes (the offset moves by a fraction
    // of a sample per block), so the four neighbours are usually plain
    // contiguous loads; otherwise each lane reads its own.
    struct CubicReads
    {
        vi integer;
        vf fraction;
    };

    inline CubicReads cubicReads (std::int32_t start, std::int32_t step, int k) noexcept
    {
        const vi offsets = start + (k + laneIndices()) * step;
        return { offsets >> 16, __builtin_convertvector (offsets & 0xffff, vf) * (1.0f / 65536.0f) };
    }

    // The input of a modulated allpass: a block, or a + b x gain.
    struct PlainInput
    {
        const float* in;
        vf vector (int k) const noexcept { return load (in + k); }
        float sample (int k) const noexcept { return in[k]; }
    };

    struct MixedInput
    {
        const float* a;
        const float* b;
        float gain;
        vf vector (int k) const noexcept { return load (a + k) + load (b + k) * gain; }
        float sample (int k) const noexcept { return a[k] + b[k] * gain; }
    };

    template <typename Input>
    std::int32_t modulatedAllpassOf (float* b, int mask, int r, int w, std::int32_t offset, std::int32_t step,
                                     float g, Input input, float* out)
    {
        const int distance = (w - r) & mask;
        const auto after = (std::int32_t) ((std::uint32_t) offset + (std::uint32_t) blockSize * (std::uint32_t) step);

        // Mostly the whole block lies at one integer part (the offset moves
        // by a fraction of a sample per block) away from the wrap: then the
        // neighbours are contiguous loads and only the fraction moves.
        {
            const auto last = (std::int32_t) ((std::uint32_t) offset + (std::uint32_t) (blockSize - 1) * (std::uint32_t) step);
            const int first = offset >> 16;
            const int p = (r - first) & mask;
            if (first == (last >> 16) && p >= 2 && p + blockSize <= mask && w + blockSize <= mask + 1
                && distance + first >= W + 1)
            {
                vi offsets = offset + laneIndices() * step;
                const std::int32_t stride = (std::int32_t) ((std::uint32_t) W * (std::uint32_t) step);
                const float* s = b + p;
                for (int k = 0; k < blockSize; k += W)
                {
                    const vf fraction = __builtin_convertvector (offsets & 0xffff, vf) * (1.0f / 65536.0f);
                    const vf x = input.vector (k);
                    const vf y = cubic (load (s + k + 1), load (s + k), load (s + k - 1), load (s + k - 2), fraction) - g * x;
                    store (b + w + k, g * y + x);
                    store (out + k, y);
                    offsets += stride;
                }
                return after;
            }
        }

        for (int k = 0; k < blockSize; k += W)
        {
            const auto reads = cubicReads (offset, step, k);
            const int first = reads.integer[0];
            const int p = (r + k - first) & mask;
            const int q = (w + k) & mask;

            // One integer part, no wrap, and the newest neighbour (p + 1) at
            // least a vector behind the write.
            if (first == reads.integer[W - 1] && p >= 2 && p + W <= mask && q + W <= mask + 1
                && distance + first >= W + 1)
            {
                const float* s = b + p;
                const vf x = input.vector (k);
                const vf y = cubic (load (s + 1), load (s), load (s - 1), load (s - 2), reads.fraction) - g * x;
                store (b + q, g * y + x);
                store (out + k, y);
                continue;
            }

            for (int l = 0; l < W; ++l)
            {
                const int pl = (r + k + l - reads.integer[l]) & mask;
                const float x = input.sample (k + l);
                const float y = cubic (b[(pl + 1) & mask], b[pl], b[(pl - 1) & mask], b[(pl - 2) & mask],
                                       reads.fraction[l]) - g * x;
                b[(w + k + l) & mask] = g * y + x;
                out[k + l] = y;
            }
        }

        return after;
    }

    std::int32_t modulatedAllpass (float* b, int mask, int r, int w, std::int32_t offset, std::int32_t step,
                                   float g, const float* in, float* out)
    {
        return modulatedAllpassOf (b, mask, r, w, offset, step, g, PlainInput { in }, out);
    }

    std::int32_t modulatedAllpassMix (float* b, int mask, int r, int w, std::int32_t offset, std::int32_t step,
                                      float g, const float* inA, const float* inB, float bGain, float* out)
    {
        return modulatedAllpassOf (b, mask, r, w, offset, step, g, MixedInput { inA, inB, bGain }, out);
    }

    std::int32_t modulatedTap (float* out, const float* b, int mask, int base, std::int32_t start,
                               std::int32_t step, float g)
    {
        const auto after = (std::int32_t) ((std::uint32_t) start + (std::uint32_t) blockSize * (std::uint32_t) step);

        // The whole block at one integer part, away from the wrap, as in
        // the modulated allpass.
        {
            const auto last = (std::int32_t) ((std::uint32_t) start + (std::uint32_t) (blockSize - 1) * (std::uint32_t) step);
            const int first = start >> 16;
            const int p = (base - first) & mask;
            if (first == (last >> 16) && p >= 2 && p + blockSize <= mask)
            {
                vi offsets = start + laneIndices() * step;
                const std::int32_t stride = (std::int32_t) ((std::uint32_t) W * (std::uint32_t) step);
                const float* s = b + p;
                for (int k = 0; k < blockSize; k += W)
                {
                    const vf fraction = __builtin_convertvector (offsets & 0xffff, vf) * (1.0f / 65536.0f);
                    store (out + k, load (out + k) + cubic (load (s + k + 1), load (s + k), load (s + k - 1), load (s + k - 2), fraction) * g);
                    offsets += stride;
                }
                return after;
            }
        }

        for (int k = 0; k < blockSize; k += W)
        {
            const auto reads = cubicReads (start, step, k);
            const int first = reads.integer[0];
            const int p = (base + k - first) & mask;

            if (first == reads.integer[W - 1] && p >= 2 && p + W <= mask)
            {
                const float* s = b + p;
                store (out + k, load (out + k) + cubic (load (s + 1), load (s), load (s - 1), load (s - 2), reads.fraction) * g);
                continue;
            }

            for (int l = 0; l < W; ++l)
            {
                const int pl = (base + k + l - reads.integer[l]) & mask;
                out[k + l] += cubic (b[(pl + 1) & mask], b[pl], b[(pl - 1) & mask], b[(pl - 2) & mask],
                                     reads.fraction[l]) * g;
            }
        }

        return after;
    }

    //==========================================================================
    // The recursions. The baseline keeps the plain order
    //     y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2
    // (left to right); with FMA the feedback terms come last, so that y1
    // waits for one fused multiply-add only.
    template <typename T>
    inline T secondOrderStep (T x, T x1, T x2, T y1, T y2, T b0, T b1, T b2, T a1, T a2) noexcept
    {
#if KERNEL_FMA
        return a1 * y1 + (a2 * y2 + (b2 * x2 + (b1 * x1 + b0 * x)));
#else
        return b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
#endif
    }

    template <typename T>
    inline T firstOrderStep (T x, T x1, T y1, T b0, T b1, T a1) noexcept
    {
#if KERNEL_FMA
        return a1 * y1 + (b1 * x1 + b0 * x);
#else
        return b0 * x + b1 * x1 + a1 * y1;
#endif
    }

    void biquad (const float* c, float* s, const float* in, float* out)
    {
        const float b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
        float x1 = s[0], x2 = s[1], y1 = s[2], y2 = s[3];

        for (int i = 0; i < blockSize; ++i)
        {
            const float x = in[i];
            const float y = secondOrderStep (x, x1, x2, y1, y2, b0, b1, b2, a1, a2);
            out[i] = y;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
        }

        s[0] = x1;
        s[1] = x2;
        s[2] = y1;
        s[3] = y2;
    }

    void firstOrder (const float* c, float* s, float* io)
    {
        const float b0 = c[0], b1 = c[1], a1 = c[2];
        float x1 = s[0], y1 = s[1];

        for (int i = 0; i < blockSize; ++i)
        {
            const float x = io[i];
            const float y = firstOrderStep (x, x1, y1, b0, b1, a1);
            io[i] = y;
            x1 = x;
            y1 = y;
        }

        s[0] = x1;
        s[1] = y1;
    }

    //==========================================================================
    // Filter lanes: the blocks are turned sample-major (one vector per sample
    // and group of W lanes) in 4 x 4 tiles, each section runs over the block
    // with all groups interleaved, so that the groups' recursions overlap,
    // and the result is turned back.
    constexpr int maxGroups = FilterLanes::maxLanes / W;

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

    inline void transpose4 (v4& r0, v4& r1, v4& r2, v4& r3) noexcept
    {
        const v4i low = { 0, 4, 1, 5 }, high = { 2, 6, 3, 7 }, first = { 0, 1, 4, 5 }, second = { 2, 3, 6, 7 };
        const v4 t0 = shuffle (r0, r1, low), t1 = shuffle (r2, r3, low);
        const v4 t2 = shuffle (r0, r1, high), t3 = shuffle (r2, r3, high);
        r0 = shuffle (t0, t1, first);
        r1 = shuffle (t0, t1, second);
        r2 = shuffle (t2, t3, first);
        r3 = shuffle (t2, t3, second);
    }

    // data[g][n][l] is sample n of lane g W + l.
    typedef float LaneData[maxGroups][blockSize][W];

    template <int groups>
    void runSections (FilterLanes& f, LaneData& data)
    {
        for (int section = 0; section < f.numSections; ++section)
        {
            const auto& c = f.coefficients[section];
            auto& st = f.state[section];

            // A unity section passes the samples; its state follows them.
            if (f.unity[section])
            {
                for (int g = 0; g < groups; ++g)
                {
                    store (st[0] + g * W, load (data[g][blockSize - 1]));
                    store (st[1] + g * W, load (data[g][blockSize - 2]));
                    store (st[2] + g * W, load (data[g][blockSize - 1]));
                    store (st[3] + g * W, load (data[g][blockSize - 2]));
                }
                continue;
            }

            vf b0[groups], b1[groups], b2[groups], a1[groups], a2[groups];
            vf x1[groups], x2[groups], y1[groups], y2[groups];
            for (int g = 0; g < groups; ++g)
            {
                b0[g] = load (c[0] + g * W);
                b1[g] = load (c[1] + g * W);
                b2[g] = load (c[2] + g * W);
                a1[g] = load (c[3] + g * W);
                a2[g] = load (c[4] + g * W);
                x1[g] = load (st[0] + g * W);
                x2[g] = load (st[1] + g * W);
                y1[g] = load (st[2] + g * W);
                y2[g] = load (st[3] + g * W);
            }

            if (f.kinds[section] == FilterLanes::secondOrder)
            {
                for (int n = 0; n < blockSize; ++n)
                    for (int g = 0; g < groups; ++g)
                    {
                        const vf x = load (data[g][n]);
                        const vf y = secondOrderStep (x, x1[g], x2[g], y1[g], y2[g], b0[g], b1[g], b2[g], a1[g], a2[g]);
                        store (data[g][n], y);
                        x2[g] = x1[g];
                        x1[g] = x;
                        y2[g] = y1[g];
                        y1[g] = y;
                    }
            }
            else
            {
                for (int n = 0; n < blockSize; ++n)
                    for (int g = 0; g < groups; ++g)
                    {
                        const vf x = load (data[g][n]);
                        const vf y = firstOrderStep (x, x1[g], y1[g], b0[g], b1[g], a1[g]);
                        store (data[g][n], y);
                        x1[g] = x;
                        y1[g] = y;
                    }
            }

            for (int g = 0; g < groups; ++g)
            {
                store (st[0] + g * W, x1[g]);
                store (st[1] + g * W, x2[g]);
                store (st[2] + g * W, y1[g]);
                store (st[3] + g * W, y2[g]);
            }
        }
    }

    //==========================================================================
    // A stereo pair's section: two lanes, each with its own design and state.
    struct PairDesign
    {
        float b0[2], b1[2], b2[2], a1[2], a2[2];
    };

    struct PairState
    {
        float x1[2], x2[2], y1[2], y2[2];
    };

    // Sample by sample, both lanes in turn, so that the two recursions overlap.
    template <bool secondOrder>
    void pairPlain (const PairDesign& d, PairState& st, const float* const* in, float* const* out, int count) noexcept
    {
        // Local copies: the outputs' stores cannot be taken to change them.
        const float lb0 = d.b0[0], lb1 = d.b1[0], lb2 = d.b2[0], la1 = d.a1[0], la2 = d.a2[0];
        const float rb0 = d.b0[1], rb1 = d.b1[1], rb2 = d.b2[1], ra1 = d.a1[1], ra2 = d.a2[1];
        float lx1 = st.x1[0], lx2 = st.x2[0], ly1 = st.y1[0], ly2 = st.y2[0];
        float rx1 = st.x1[1], rx2 = st.x2[1], ry1 = st.y1[1], ry2 = st.y2[1];
        for (int n = 0; n < count; ++n)
        {
            const float lx = in[0][n], rx = in[1][n];
            float ly, ry;
            if constexpr (secondOrder)
            {
                ly = secondOrderStep (lx, lx1, lx2, ly1, ly2, lb0, lb1, lb2, la1, la2);
                ry = secondOrderStep (rx, rx1, rx2, ry1, ry2, rb0, rb1, rb2, ra1, ra2);
            }
            else
            {
                (void) lb2; (void) la2; (void) rb2; (void) ra2;
                ly = firstOrderStep (lx, lx1, ly1, lb0, lb1, la1);
                ry = firstOrderStep (rx, rx1, ry1, rb0, rb1, ra1);
            }
            out[0][n] = ly;
            out[1][n] = ry;
            lx2 = lx1; lx1 = lx; ly2 = ly1; ly1 = ly;
            rx2 = rx1; rx1 = rx; ry2 = ry1; ry1 = ry;
        }
        st.x1[0] = lx1; st.x2[0] = lx2; st.y1[0] = ly1; st.y2[0] = ly2;
        st.x1[1] = rx1; st.x2[1] = rx2; st.y1[1] = ry1; st.y2[1] = ry2;
    }

#if KERNEL_FMA
    // Four samples per step, the left lane in the low half of a vector and
    // the right in the high half. Each step's four outputs are the response
    // to its four inputs from rest, plus the response to the two outputs
    // before it: the recursion waits on its previous outputs once per four
    // samples instead of at every sample. Rounding differs from the plain
    // loop by about one part in 1e7.
    //
    // Second-order poles near the unit circle make the step form's
    // coefficients sensitive to rounding (a narrow low band drifts by more
    // than the plain loop's rounding); such sections run sample by sample.
    // A first-order pole is no more sensitive in steps than in the plain loop.
    constexpr double largestStepPoleRadius = 0.9;

    inline bool stepsKeepPrecision (float a1, float a2) noexcept
    {
        const double discriminant = (double) a1 * a1 + 4.0 * a2;
        const double radius = discriminant < 0.0 ? __builtin_sqrt (-(double) a2)
                                                 : 0.5 * (__builtin_fabs ((double) a1) + __builtin_sqrt (discriminant));
        return radius <= largestStepPoleRadius;
    }

    // Lane k of each half across that half.
    template <int k>
    inline __m256 spread (__m256 v) noexcept
    {
        return _mm256_permute_ps (v, k * 0x55);
    }

    // Each half's lanes moved up by shift, the top ones of previous filling in below.
    template <int shift>
    inline __m256 delayed (__m256 current, __m256 previous) noexcept
    {
        return _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (current), _mm256_castps_si256 (previous),
                                                        16 - 4 * shift));
    }

    // The step form of a pair's section: per half, the feed-forward taps
    // (rows 0-2), the impulse response of the feedback for the inputs of a
    // step (rows 3-6, row 3 + j holding h[k - j] in lane k >= j), and the
    // responses to the last and second-last output (rows 7 and 8).
    constexpr int stepFormRows = PairStepCache::rows;

    // Each half's lanes moved up by shift, zeros filling in below.
    template <int shift>
    inline __m256 shiftedIn (__m256 v) noexcept
    {
        return _mm256_castsi256_ps (_mm256_slli_si256 (_mm256_castps_si256 (v), 4 * shift));
    }

    // A first-order section's rest needs no matrix: the response to a
    // step's inputs from rest is the running sum v[k] + a v[k-1] + a^2 v[k-2]
    // + a^3 v[k-3], taken in two scans (by one lane, then by two); rows 3
    // and 4 hold a and a^2. Its steps go in pairs, both from the output
    // before the pair (row 8 holds a^(k + 5) for the second), so that the
    // recursion waits once per eight samples.
    template <bool secondOrder>
    void deriveSteps (const PairDesign& d, float (*form)[8]) noexcept
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            const double a1 = d.a1[lane], a2 = secondOrder ? d.a2[lane] : 0.0;
            double h[4], y1[4], y2[4];
            h[0] = 1.0;
            h[1] = a1;
            y1[0] = a1;
            y1[1] = a1 * a1 + a2;
            y2[0] = a2;
            y2[1] = a1 * a2;
            for (int k = 2; k < 4; ++k)
            {
                h[k] = a1 * h[k - 1] + a2 * h[k - 2];
                y1[k] = a1 * y1[k - 1] + a2 * y1[k - 2];
                y2[k] = a1 * y2[k - 1] + a2 * y2[k - 2];
            }
            for (int k = 0; k < 4; ++k)
            {
                form[0][4 * lane + k] = d.b0[lane];
                form[1][4 * lane + k] = d.b1[lane];
                form[2][4 * lane + k] = secondOrder ? d.b2[lane] : 0.0f;
                for (int j = 0; j < 4; ++j)
                    form[3 + j][4 * lane + k] = k >= j ? (float) h[k - j] : 0.0f;
                form[7][4 * lane + k] = (float) y1[k];
                form[8][4 * lane + k] = (float) y2[k];
                if (! secondOrder)
                {
                    form[3][4 * lane + k] = (float) a1;
                    form[4][4 * lane + k] = (float) (a1 * a1);
                    form[8][4 * lane + k] = (float) (y1[k] * y1[3]);
                }
            }
        }
    }

    // count samples of both lanes in steps of four; x and y hold the last
    // inputs and outputs in lanes 3 (and 2) of each half, and are left so.
    template <bool secondOrder>
    inline void stepLoop (const float (*form)[8], __m256& x, __m256& y, const float* const* in, float* const* out,
                          int count) noexcept
    {
        const __m256 b0 = _mm256_loadu_ps (form[0]), b1 = _mm256_loadu_ps (form[1]), b2 = _mm256_loadu_ps (form[2]);
        const __m256 h0 = _mm256_loadu_ps (form[3]), h1 = _mm256_loadu_ps (form[4]);
        const __m256 h2 = _mm256_loadu_ps (form[5]), h3 = _mm256_loadu_ps (form[6]);
        const __m256 g1 = _mm256_loadu_ps (form[7]), g2 = _mm256_loadu_ps (form[8]);
        const float* const inLeft = in[0];
        const float* const inRight = in[1];
        float* const outLeft = out[0];
        float* const outRight = out[1];

        int n = 0;
        if constexpr (! secondOrder)
        {
            for (; n + 8 <= count; n += 8)
            {
                const __m256 xa = _mm256_set_m128 (_mm_loadu_ps (inRight + n), _mm_loadu_ps (inLeft + n));
                const __m256 xb = _mm256_set_m128 (_mm_loadu_ps (inRight + n + 4), _mm_loadu_ps (inLeft + n + 4));
                const __m256 va = _mm256_fmadd_ps (b1, delayed<1> (xa, x), _mm256_mul_ps (b0, xa));
                const __m256 vb = _mm256_fmadd_ps (b1, delayed<1> (xb, xa), _mm256_mul_ps (b0, xb));
                x = xb;

                __m256 ra = _mm256_fmadd_ps (h0, shiftedIn<1> (va), va);
                __m256 rb = _mm256_fmadd_ps (h0, shiftedIn<1> (vb), vb);
                ra = _mm256_fmadd_ps (h1, shiftedIn<2> (ra), ra);
                rb = _mm256_fmadd_ps (h1, shiftedIn<2> (rb), rb);
                // The second step's rest carries on the first's.
                rb = _mm256_fmadd_ps (g1, spread<3> (ra), rb);

                const __m256 last = spread<3> (y);
                const __m256 ya = _mm256_fmadd_ps (g1, last, ra);
                y = _mm256_fmadd_ps (g2, last, rb);

                _mm_storeu_ps (outLeft + n, _mm256_castps256_ps128 (ya));
                _mm_storeu_ps (outRight + n, _mm256_extractf128_ps (ya, 1));
                _mm_storeu_ps (outLeft + n + 4, _mm256_castps256_ps128 (y));
                _mm_storeu_ps (outRight + n + 4, _mm256_extractf128_ps (y, 1));
            }
        }

        for (; n < count; n += 4)
        {
            const __m256 x0 = _mm256_set_m128 (_mm_loadu_ps (inRight + n), _mm_loadu_ps (inLeft + n));
            __m256 v = _mm256_mul_ps (b0, x0);
            v = _mm256_fmadd_ps (b1, delayed<1> (x0, x), v);
            if (secondOrder)
                v = _mm256_fmadd_ps (b2, delayed<2> (x0, x), v);
            x = x0;

            __m256 rest;
            if constexpr (secondOrder)
            {
                rest = _mm256_mul_ps (h0, spread<0> (v));
                rest = _mm256_fmadd_ps (h1, spread<1> (v), rest);
                rest = _mm256_fmadd_ps (h2, spread<2> (v), rest);
                rest = _mm256_fmadd_ps (h3, spread<3> (v), rest);
                rest = _mm256_fmadd_ps (g2, spread<2> (y), rest);
            }
            else
            {
                (void) h2; (void) h3;
                rest = _mm256_fmadd_ps (h0, shiftedIn<1> (v), v);
                rest = _mm256_fmadd_ps (h1, shiftedIn<2> (rest), rest);
            }
            y = _mm256_fmadd_ps (g1, spread<3> (y), rest);

            _mm_storeu_ps (outLeft + n, _mm256_castps256_ps128 (y));
            _mm_storeu_ps (outRight + n, _mm256_extractf128_ps (y, 1));
        }
    }

    template <bool secondOrder>
    void runSteps (const float (*form)[8], PairState& st, const float* const* in, float* const* out, int count) noexcept
    {
        // Lane 3 of each half holds the last input or output, lane 2 the one before.
        __m256 x = _mm256_setr_ps (0.0f, 0.0f, secondOrder ? st.x2[0] : 0.0f, st.x1[0],
                                   0.0f, 0.0f, secondOrder ? st.x2[1] : 0.0f, st.x1[1]);
        __m256 y = _mm256_setr_ps (0.0f, 0.0f, secondOrder ? st.y2[0] : 0.0f, st.y1[0],
                                   0.0f, 0.0f, secondOrder ? st.y2[1] : 0.0f, st.y1[1]);
        stepLoop<secondOrder> (form, x, y, in, out, count);

        alignas (32) float lastX[8], lastY[8];
        _mm256_store_ps (lastX, x);
        _mm256_store_ps (lastY, y);
        for (int lane = 0; lane < 2; ++lane)
        {
            st.x1[lane] = lastX[4 * lane + 3];
            st.y1[lane] = lastY[4 * lane + 3];
            if (secondOrder)
            {
                st.x2[lane] = lastX[4 * lane + 2];
                st.y2[lane] = lastY[4 * lane + 2];
            }
        }
    }

    // The same on the first two lanes of a FilterLanes section's state
    // ([x1, x2, y1, y2][lane]); a first-order section keeps x1 and y1 only.
    template <bool secondOrder>
    void runStepsOnLanes (const float (*form)[8], float (*st)[FilterLanes::maxLanes], int firstLane,
                          float* const* blocks) noexcept
    {
        float* const x1Row = st[0] + firstLane;
        float* const x2Row = st[1] + firstLane;
        float* const y1Row = st[2] + firstLane;
        float* const y2Row = st[3] + firstLane;
        // Lanes 2 and 3 of each half from x2, x1 (or y2, y1) of its lane.
        const __m128 x12 = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (x1Row)));
        const __m128 y12 = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (y1Row)));
        const __m128 x22 = secondOrder ? _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (x2Row))) : _mm_setzero_ps();
        const __m128 y22 = secondOrder ? _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (y2Row))) : _mm_setzero_ps();
        // (x2 L, x1 L, x2 R, x1 R) into lanes 2, 3 of each half.
        const __m128 xs = _mm_unpacklo_ps (x22, x12), ys = _mm_unpacklo_ps (y22, y12);
        __m256 x = _mm256_set_m128 (_mm_movehl_ps (xs, xs), xs);
        __m256 y = _mm256_set_m128 (_mm_movehl_ps (ys, ys), ys);
        x = _mm256_castsi256_ps (_mm256_slli_si256 (_mm256_castps_si256 (x), 8));
        y = _mm256_castsi256_ps (_mm256_slli_si256 (_mm256_castps_si256 (y), 8));

        stepLoop<secondOrder> (form, x, y, blocks, blocks, blockSize);

        // Lanes 3 and 7, then 2 and 6, side by side.
        const __m256i lastTwo = _mm256_setr_epi32 (3, 7, 2, 6, 3, 7, 2, 6);
        const __m128 xl = _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (x, lastTwo));
        const __m128 yl = _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (y, lastTwo));
        _mm_storel_pi (reinterpret_cast<__m64*> (x1Row), xl);
        _mm_storel_pi (reinterpret_cast<__m64*> (y1Row), yl);
        if (secondOrder)
        {
            _mm_storeh_pi (reinterpret_cast<__m64*> (x2Row), xl);
            _mm_storeh_pi (reinterpret_cast<__m64*> (y2Row), yl);
        }
    }

    template <bool secondOrder>
    bool stepsSuit (const PairDesign& d) noexcept
    {
        return ! secondOrder || (stepsKeepPrecision (d.a1[0], d.a2[0]) && stepsKeepPrecision (d.a1[1], d.a2[1]));
    }
#endif

#if KERNEL_FMA
    // A second-order section whose poles lie too near the unit circle for
    // the step form, but are real, is the feed-forward part followed by two
    // first-order all-pole sections, u = v + p u1 and y = u + q y1, whose
    // steps keep their precision at any radius. Its form: rows 0-2 the
    // feed-forward taps, then for p and for q (rows 3-6 and 7-10) the pole,
    // its square, and its powers k + 1 and k + 5 in lane k.
    inline bool realPoles (float a1, float a2, double& p, double& q) noexcept
    {
        const double discriminant = (double) a1 * a1 + 4.0 * a2;
        if (discriminant < 0.0)
            return false;
        const double root = __builtin_sqrt (discriminant);
        p = 0.5 * (a1 + root);
        q = 0.5 * (a1 - root);
        return __builtin_fabs (p) < 1.0 && __builtin_fabs (q) < 1.0;
    }

    bool deriveFactored (const PairDesign& d, float (*form)[8]) noexcept
    {
        double poles[2][2];
        for (int lane = 0; lane < 2; ++lane)
            if (! realPoles (d.a1[lane], d.a2[lane], poles[lane][0], poles[lane][1]))
                return false;

        for (int lane = 0; lane < 2; ++lane)
            for (int k = 0; k < 4; ++k)
            {
                float* const column = &form[0][4 * lane + k];
                column[0 * 8] = d.b0[lane];
                column[1 * 8] = d.b1[lane];
                column[2 * 8] = d.b2[lane];
                for (int which = 0; which < 2; ++which)
                {
                    const double pole = poles[lane][which];
                    double power = pole;
                    for (int j = 0; j < k; ++j)
                        power *= pole;
                    const double fourth = pole * pole * pole * pole;
                    float* const rows = column + (3 + 4 * which) * 8;
                    rows[0] = (float) pole;
                    rows[8] = (float) (pole * pole);
                    rows[16] = (float) power;
                    rows[24] = (float) (power * fourth);
                }
            }
        return true;
    }

    // Two steps (eight samples) of a first-order all-pole section in place:
    // ra and rb hold the steps' inputs and become their outputs; last holds
    // the output before them in lanes 3 and 7 and becomes rb.
    inline void allPolePair (__m256& ra, __m256& rb, __m256& last, const __m256* rows) noexcept
    {
        ra = _mm256_fmadd_ps (rows[0], shiftedIn<1> (ra), ra);
        rb = _mm256_fmadd_ps (rows[0], shiftedIn<1> (rb), rb);
        ra = _mm256_fmadd_ps (rows[1], shiftedIn<2> (ra), ra);
        rb = _mm256_fmadd_ps (rows[1], shiftedIn<2> (rb), rb);
        rb = _mm256_fmadd_ps (rows[2], spread<3> (ra), rb);
        const __m256 before = spread<3> (last);
        ra = _mm256_fmadd_ps (rows[2], before, ra);
        rb = _mm256_fmadd_ps (rows[3], before, rb);
        last = rb;
    }

    // count, a multiple of 8.
    void runFactored (const float (*form)[8], PairState& st, const float* const* in, float* const* out, int count) noexcept
    {
        const __m256 b0 = _mm256_loadu_ps (form[0]), b1 = _mm256_loadu_ps (form[1]), b2 = _mm256_loadu_ps (form[2]);
        const __m256 pRows[4] = { _mm256_loadu_ps (form[3]), _mm256_loadu_ps (form[4]), _mm256_loadu_ps (form[5]), _mm256_loadu_ps (form[6]) };
        const __m256 qRows[4] = { _mm256_loadu_ps (form[7]), _mm256_loadu_ps (form[8]), _mm256_loadu_ps (form[9]), _mm256_loadu_ps (form[10]) };

        __m256 x = _mm256_setr_ps (0.0f, 0.0f, st.x2[0], st.x1[0], 0.0f, 0.0f, st.x2[1], st.x1[1]);
        __m256 y = _mm256_setr_ps (0.0f, 0.0f, st.y2[0], st.y1[0], 0.0f, 0.0f, st.y2[1], st.y1[1]);
        // The first section's last output, from the second's: u1 = y1 - q y2.
        const float q0 = form[7][0], q1 = form[7][4];
        __m256 u = _mm256_setr_ps (0.0f, 0.0f, 0.0f, st.y1[0] - q0 * st.y2[0], 0.0f, 0.0f, 0.0f, st.y1[1] - q1 * st.y2[1]);

        const float* const inLeft = in[0];
        const float* const inRight = in[1];
        float* const outLeft = out[0];
        float* const outRight = out[1];
        for (int n = 0; n < count; n += 8)
        {
            const __m256 xa = _mm256_set_m128 (_mm_loadu_ps (inRight + n), _mm_loadu_ps (inLeft + n));
            const __m256 xb = _mm256_set_m128 (_mm_loadu_ps (inRight + n + 4), _mm_loadu_ps (inLeft + n + 4));
            __m256 ra = _mm256_fmadd_ps (b2, delayed<2> (xa, x), _mm256_fmadd_ps (b1, delayed<1> (xa, x), _mm256_mul_ps (b0, xa)));
            __m256 rb = _mm256_fmadd_ps (b2, delayed<2> (xb, xa), _mm256_fmadd_ps (b1, delayed<1> (xb, xa), _mm256_mul_ps (b0, xb)));
            x = xb;

            allPolePair (ra, rb, u, pRows);
            allPolePair (ra, rb, y, qRows);

            _mm_storeu_ps (outLeft + n, _mm256_castps256_ps128 (ra));
            _mm_storeu_ps (outRight + n, _mm256_extractf128_ps (ra, 1));
            _mm_storeu_ps (outLeft + n + 4, _mm256_castps256_ps128 (rb));
            _mm_storeu_ps (outRight + n + 4, _mm256_extractf128_ps (rb, 1));
        }

        alignas (32) float lastX[8], lastY[8];
        _mm256_store_ps (lastX, x);
        _mm256_store_ps (lastY, y);
        for (int lane = 0; lane < 2; ++lane)
        {
            st.x1[lane] = lastX[4 * lane + 3];
            st.x2[lane] = lastX[4 * lane + 2];
            st.y1[lane] = lastY[4 * lane + 3];
            st.y2[lane] = lastY[4 * lane + 2];
        }
    }
#endif

    // count, a multiple of 4, samples of each lane; out may equal in. A
    // cached step form (FilterLanes) saves deriving it at every block.
    template <bool secondOrder>
    void pairSection (const PairDesign& d, PairState& st, const float* const* in, float* const* out, int count,
                      PairStepCache* cache) noexcept
    {
#if KERNEL_FMA
        if (cache != nullptr)
        {
            if (cache->kind == PairStepCache::notDerived)
            {
                cache->kind = stepsSuit<secondOrder> (d) ? PairStepCache::derived : PairStepCache::runsPlain;
                if (cache->kind == PairStepCache::derived)
                    deriveSteps<secondOrder> (d, cache->form);
                else if (secondOrder && deriveFactored (d, cache->form))
                    cache->kind = PairStepCache::factored;
            }
            if (cache->kind == PairStepCache::derived)
            {
                runSteps<secondOrder> (cache->form, st, in, out, count);
                return;
            }
            if (cache->kind == PairStepCache::factored && count % 8 == 0)
            {
                runFactored (cache->form, st, in, out, count);
                return;
            }
        }
        else if (stepsSuit<secondOrder> (d))
        {
            alignas (32) float form[stepFormRows][8];
            deriveSteps<secondOrder> (d, form);
            runSteps<secondOrder> (form, st, in, out, count);
            return;
        }
#else
        (void) cache;
#endif
        pairPlain<secondOrder> (d, st, in, out, count);
    }

    void biquadPair (const float* const* c, float* const* s, const float* const* in, float* const* out, int count,
                     PairStepCache* cache)
    {
        PairDesign d;
        PairState st;
        for (int lane = 0; lane < 2; ++lane)
        {
            d.b0[lane] = c[lane][0]; d.b1[lane] = c[lane][1]; d.b2[lane] = c[lane][2];
            d.a1[lane] = c[lane][3]; d.a2[lane] = c[lane][4];
            st.x1[lane] = s[lane][0]; st.x2[lane] = s[lane][1]; st.y1[lane] = s[lane][2]; st.y2[lane] = s[lane][3];
        }
        pairSection<true> (d, st, in, out, count, cache);
        for (int lane = 0; lane < 2; ++lane)
        {
            s[lane][0] = st.x1[lane]; s[lane][1] = st.x2[lane]; s[lane][2] = st.y1[lane]; s[lane][3] = st.y2[lane];
        }
    }

    // One or two lanes (a stereo pair) gain nothing from turning the data
    // around: a pair runs as a pair section, a single lane on its own.
    void filterFewLanes (FilterLanes& f, float* const* blocks, int lanes)
    {
        for (int section = 0; section < f.numSections; ++section)
        {
            auto& st = f.state[section];
            if (f.unity[section])
            {
                for (int lane = 0; lane < lanes; ++lane)
                {
                    st[0][lane] = st[2][lane] = blocks[lane][blockSize - 1];
                    st[1][lane] = st[3][lane] = blocks[lane][blockSize - 2];
                }
                continue;
            }

            const auto& c = f.coefficients[section];
            const bool second = f.kinds[section] == FilterLanes::secondOrder;
#if KERNEL_FMA
            // A pair whose step form is at hand runs on the lanes' state as it lies.
            auto& cache = f.pairSteps[section];
            if (lanes == 2 && cache.kind == PairStepCache::derived)
            {
                if (second)
                    runStepsOnLanes<true> (cache.form, st, 0, blocks);
                else
                    runStepsOnLanes<false> (cache.form, st, 0, blocks);
                continue;
            }
#endif
            if (lanes == 2)
            {
                PairDesign d;
                PairState pair;
                for (int lane = 0; lane < 2; ++lane)
                {
                    d.b0[lane] = c[0][lane]; d.b1[lane] = c[1][lane]; d.b2[lane] = c[2][lane];
                    d.a1[lane] = c[3][lane]; d.a2[lane] = c[4][lane];
                    pair.x1[lane] = st[0][lane]; pair.x2[lane] = st[1][lane];
                    pair.y1[lane] = st[2][lane]; pair.y2[lane] = st[3][lane];
                }
                if (second)
                    pairSection<true> (d, pair, blocks, blocks, blockSize, &f.pairSteps[section]);
                else
                    pairSection<false> (d, pair, blocks, blocks, blockSize, &f.pairSteps[section]);

                // A first-order section keeps x1 and y1 only.
                for (int lane = 0; lane < 2; ++lane)
                {
                    st[0][lane] = pair.x1[lane];
                    st[2][lane] = pair.y1[lane];
                    if (second)
                    {
                        st[1][lane] = pair.x2[lane];
                        st[3][lane] = pair.y2[lane];
                    }
                }
            }
            else if (second)
            {
                const float coefficients[5] = { c[0][0], c[1][0], c[2][0], c[3][0], c[4][0] };
                float state[4] = { st[0][0], st[1][0], st[2][0], st[3][0] };
                biquad (coefficients, state, blocks[0], blocks[0]);
                for (int i = 0; i < 4; ++i)
                    st[i][0] = state[i];
            }
            else
            {
                const float coefficients[3] = { c[0][0], c[1][0], c[3][0] };
                float state[2] = { st[0][0], st[2][0] };
                firstOrder (coefficients, state, blocks[0]);
                st[0][0] = state[0];
                st[2][0] = state[1];
            }
        }
    }

#if KERNEL_FMA
    // The step form of lanes firstLane and firstLane + 1 of a section, derived
    // into cache when its design changed; false when it runs sample by sample.
    bool stepsAtHand (const FilterLanes& f, int section, int firstLane, PairStepCache& cache) noexcept
    {
        const bool second = f.kinds[section] == FilterLanes::secondOrder;
        if (cache.kind == PairStepCache::notDerived)
        {
            const auto& c = f.coefficients[section];
            PairDesign d;
            for (int lane = 0; lane < 2; ++lane)
            {
                const int l = firstLane + lane;
                d.b0[lane] = c[0][l]; d.b1[lane] = c[1][l]; d.b2[lane] = c[2][l];
                d.a1[lane] = c[3][l]; d.a2[lane] = c[4][l];
            }
            const bool suits = second ? stepsSuit<true> (d) : stepsSuit<false> (d);
            cache.kind = suits ? PairStepCache::derived : PairStepCache::runsPlain;
            if (suits)
            {
                if (second)
                    deriveSteps<true> (d, cache.form);
                else
                    deriveSteps<false> (d, cache.form);
            }
        }
        return cache.kind == PairStepCache::derived;
    }

    // Three or four lanes as two pairs in step form, where every section
    // allows it (false, and nothing done, otherwise): shorter chains than
    // one lane per vector running sample by sample.
    bool filterAsPairs (FilterLanes& f, float* const* blocks, int lanes)
    {
        for (int section = 0; section < f.numSections; ++section)
            if (! f.unity[section]
                && ! (stepsAtHand (f, section, 0, f.pairSteps[section]) && stepsAtHand (f, section, 2, f.upperPairSteps[section])))
                return false;

        alignas (16) float spare[blockSize] = {};
        float* const pairs[2][2] = { { blocks[0], blocks[1] }, { blocks[2], lanes > 3 ? blocks[3] : spare } };
        for (int section = 0; section < f.numSections; ++section)
        {
            auto& st = f.state[section];
            if (f.unity[section])
            {
                for (int lane = 0; lane < lanes; ++lane)
                {
                    st[0][lane] = st[2][lane] = blocks[lane][blockSize - 1];
                    st[1][lane] = st[3][lane] = blocks[lane][blockSize - 2];
                }
                continue;
            }
            const PairStepCache* caches[2] = { &f.pairSteps[section], &f.upperPairSteps[section] };
            for (int pair = 0; pair < 2; ++pair)
            {
                if (f.kinds[section] == FilterLanes::secondOrder)
                    runStepsOnLanes<true> (caches[pair]->form, st, 2 * pair, pairs[pair]);
                else
                    runStepsOnLanes<false> (caches[pair]->form, st, 2 * pair, pairs[pair]);
            }
        }
        return true;
    }
#endif

    void filterLanes (FilterLanes& f, float* const* blocks)
    {
        const int lanes = smallest (f.numLanes, FilterLanes::maxLanes);
        if (lanes <= 2)
        {
            if (lanes > 0)
                filterFewLanes (f, blocks, lanes);
            return;
        }
#if KERNEL_FMA
        if (lanes <= 4 && filterAsPairs (f, blocks, lanes))
            return;
#endif

        const int groups = (lanes + W - 1) / W;

        alignas (64) LaneData data;
        const v4 silence = { 0, 0, 0, 0 };

        // Four lanes at a time: lanes q .. q + 3 fill one quarter (W = 4) or
        // half (W = 8) of their group's vectors.
        for (int q = 0; q < groups * W; q += 4)
        {
            const float* in[4];
            for (int i = 0; i < 4; ++i)
                in[i] = q + i < lanes ? blocks[q + i] : nullptr;
            const int g = q / W, l = q % W;

            for (int n = 0; n < blockSize; n += 4)
            {
                v4 r0 = in[0] != nullptr ? load4 (in[0] + n) : silence;
                v4 r1 = in[1] != nullptr ? load4 (in[1] + n) : silence;
                v4 r2 = in[2] != nullptr ? load4 (in[2] + n) : silence;
                v4 r3 = in[3] != nullptr ? load4 (in[3] + n) : silence;
                transpose4 (r0, r1, r2, r3);
                store4 (data[g][n] + l, r0);
                store4 (data[g][n + 1] + l, r1);
                store4 (data[g][n + 2] + l, r2);
                store4 (data[g][n + 3] + l, r3);
            }
        }

        switch (groups)
        {
            case 1: runSections<1> (f, data); break;
            case 2: runSections<smallest (2, maxGroups)> (f, data); break;
            case 3: runSections<smallest (3, maxGroups)> (f, data); break;
            default: runSections<maxGroups> (f, data); break;
        }

        for (int q = 0; q < lanes; q += 4)
        {
            const int g = q / W, l = q % W;
            for (int n = 0; n < blockSize; n += 4)
            {
                v4 r0 = load4 (data[g][n] + l);
                v4 r1 = load4 (data[g][n + 1] + l);
                v4 r2 = load4 (data[g][n + 2] + l);
                v4 r3 = load4 (data[g][n + 3] + l);
                transpose4 (r0, r1, r2, r3);
                const v4 rows[4] = { r0, r1, r2, r3 };
                for (int i = 0; i < 4 && q + i < lanes; ++i)
                    store4 (blocks[q + i] + n, rows[i]);
            }
        }
    }

    //==========================================================================
    // The decimators' FIRs. Output i of the 2x one is
    //     sum over h = 0 .. 11 of c[h] (x[2 i + h] + x[2 i + 23 - h]),
    // of the 4x one, with h = 4 j + l,
    //     (p0 + p1) + (p2 + p3), p_l = sum over j = 0 .. 7 of c[h] (x[4 i + h] + x[4 i + 63 - h]),
    // each sum from zero in that order. The history is first split into its
    // phases (every second or fourth sample), so that each term is a plain
    // load across W consecutive outputs, and the sums of several vectors of
    // outputs stay in registers, their chains side by side.

    // V vectors of outputs from first on, their sums in registers.
    template <int V>
    inline void decimate2xVectors (float* out, const float (*phases)[44], const float* c, int first) noexcept
    {
        vf acc[V];
        for (int v = 0; v < V; ++v)
            acc[v] = vf {};
#pragma GCC unroll 12
        for (int h = 0; h < 12; ++h)
        {
            // x[2 i + h] and x[2 i + 23 - h] lie in opposite phases.
            const float* near = phases[h & 1] + first + (h >> 1);
            const float* far = phases[1 - (h & 1)] + first + ((23 - h) >> 1);
            for (int v = 0; v < V; ++v)
                acc[v] = acc[v] + c[h] * (load (near + v * W) + load (far + v * W));
        }
        for (int v = 0; v < V; ++v)
            store (out + first + v * W, acc[v]);
    }

#if KERNEL_FMA
    // Four outputs' eight-lane sums, each added across its lanes.
    inline __m128 sumAcross (__m256 s0, __m256 s1, __m256 s2, __m256 s3) noexcept
    {
        const __m256 pairs = _mm256_hadd_ps (_mm256_hadd_ps (s0, s1), _mm256_hadd_ps (s2, s3));
        return _mm_add_ps (_mm256_castps256_ps128 (pairs), _mm256_extractf128_ps (pairs, 1));
    }

    // Each output the dot product of TapVectors x 8 inputs, from history +
    // Step x (its index), with the taps; four outputs' sums side by side.
    template <int Step, int TapVectors>
    void firDotProducts (float* out, const float* history, const __m256 (&taps)[TapVectors], int count) noexcept
    {
        for (int i = 0; i < count; i += 4)
        {
            __m256 sums[4];
            for (int q = 0; q < 4; ++q)
            {
                const float* x = history + Step * (i + q);
                sums[q] = _mm256_mul_ps (taps[0], _mm256_loadu_ps (x));
                for (int t = 1; t < TapVectors; ++t)
                    sums[q] = _mm256_fmadd_ps (taps[t], _mm256_loadu_ps (x + 8 * t), sums[q]);
            }
            _mm_storeu_ps (out + i, sumAcross (sums[0], sums[1], sums[2], sums[3]));
        }
    }

    // The fast kernels, as their 4x FIR: each output the dot product of its
    // 24 inputs with the mirrored FIR, straight from the history.
    void decimate2xFir (float* out, const float* history, const float* c, int count)
    {
        const __m256 low = _mm256_loadu_ps (c), high = _mm256_loadu_ps (c + 4);
        const __m256 taps[3] = { low, _mm256_permutevar8x32_ps (high, _mm256_setr_epi32 (4, 5, 6, 7, 7, 6, 5, 4)),
                                 _mm256_permutevar8x32_ps (low, _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0)) };
        firDotProducts<2> (out, history, taps, count);
    }
#else
    void decimate2xFir (float* out, const float* history, const float* c, int count)
    {
        constexpr int maxCount = 32;
        alignas (64) float phases[2][44];
        const int length = 23 + 2 * smallest (count, maxCount);
        const v4i evens = { 0, 2, 4, 6 }, odds = { 1, 3, 5, 7 };
        int k = 0;
        for (; 2 * k + 8 <= length; k += 4)
        {
            const v4 low = load4 (history + 2 * k), high = load4 (history + 2 * k + 4);
            store4 (phases[0] + k, shuffle (low, high, evens));
            store4 (phases[1] + k, shuffle (low, high, odds));
        }
        for (; 2 * k < length; ++k)
        {
            phases[0][k] = history[2 * k];
            if (2 * k + 1 < length)
                phases[1][k] = history[2 * k + 1];
        }

        // Four vectors at a time: four sums side by side hide the latency
        // of each one's chain of twelve.
        int i = 0;
        for (; i + 4 * W <= count; i += 4 * W)
            decimate2xVectors<4> (out, phases, c, i);
        for (; i + 2 * W <= count; i += 2 * W)
            decimate2xVectors<2> (out, phases, c, i);
        for (; i + W <= count; i += W)
            decimate2xVectors<1> (out, phases, c, i);
        for (; i < count; ++i)
        {
            float sum = 0.0f;
            for (int h = 0; h < 12; ++h)
                sum = sum + c[h] * (phases[h & 1][i + (h >> 1)] + phases[1 - (h & 1)][i + ((23 - h) >> 1)]);
            out[i] = sum;
        }
    }
#endif

    // V vectors of outputs from first on: 4 V partial sums in registers.
    template <int V>
    inline void decimate4xVectors (float* out, const float (*phases)[48], const float* c, int first) noexcept
    {
        vf partial[4][V];
        for (int l = 0; l < 4; ++l)
            for (int v = 0; v < V; ++v)
                partial[l][v] = vf {};

#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
            for (int l = 0; l < 4; ++l)
            {
                // x[4 i + 4 j + l] and x[4 i + 63 - 4 j - l] = x[4 (i + 15 - j) + 3 - l].
                const float* near = phases[l] + first + j;
                const float* far = phases[3 - l] + first + 15 - j;
                const float g = c[4 * j + l];
                for (int v = 0; v < V; ++v)
                    partial[l][v] = partial[l][v] + g * (load (near + v * W) + load (far + v * W));
            }

        for (int v = 0; v < V; ++v)
            store (out + first + v * W, (partial[0][v] + partial[1][v]) + (partial[2][v] + partial[3][v]));
    }

#if KERNEL_FMA
    // The fast kernels take each output as the dot product of its 64 inputs
    // with the whole (mirrored) FIR, eight taps per fused multiply-add,
    // straight from the history: no phases to split. Four outputs' sums run
    // side by side and are added across their lanes at the end.
    void decimate4xFir (float* out, const float* history, const float* c)
    {
        const __m256i reversed = _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0);
        __m256 taps[8];
        for (int t = 0; t < 4; ++t)
        {
            taps[t] = _mm256_loadu_ps (c + 8 * t);
            taps[7 - t] = _mm256_permutevar8x32_ps (taps[t], reversed);
        }

        constexpr int outputs = 32;
        firDotProducts<4> (out, history, taps, outputs);
    }
#else
    void decimate4xFir (float* out, const float* history, const float* c)
    {
        constexpr int length = 63 + 128;
        alignas (64) float phases[4][48];
        int k = 0;
        for (; 4 * k + 16 <= length; k += 4)
        {
            v4 r0 = load4 (history + 4 * k), r1 = load4 (history + 4 * k + 4);
            v4 r2 = load4 (history + 4 * k + 8), r3 = load4 (history + 4 * k + 12);
            transpose4 (r0, r1, r2, r3);
            store4 (phases[0] + k, r0);
            store4 (phases[1] + k, r1);
            store4 (phases[2] + k, r2);
            store4 (phases[3] + k, r3);
        }
        for (; 4 * k < length; ++k)
            for (int m = 0; m < 4 && 4 * k + m < length; ++m)
                phases[m][k] = history[4 * k + m];

        // Two vectors at a time keep eight sums and their terms in registers.
        constexpr int outputs = 32;
        int i = 0;
        for (; i + 2 * W <= outputs; i += 2 * W)
            decimate4xVectors<2> (out, phases, c, i);
        for (; i + W <= outputs; i += W)
            decimate4xVectors<1> (out, phases, c, i);
    }
#endif

    //==========================================================================
    // The 4x interpolator: the cubic's value at t = 0, 1/4, 1/2 and 3/4
    // between each input and the next, W inputs at a time, turned into
    // output order four inputs (sixteen outputs) at a time.
    inline v4 quarter (vf v, int part) noexcept
    {
        v4 q;
        __builtin_memcpy (&q, reinterpret_cast<const float*> (&v) + 4 * part, sizeof q);
        return q;
    }

    void upsample4x (float* out, const float* s)
    {
        const v4i low = { 0, 4, 1, 5 }, high = { 2, 6, 3, 7 }, first = { 0, 1, 4, 5 }, second = { 2, 3, 6, 7 };
        for (int i = 0; i < blockSize; i += W)
        {
            const vf p0 = load (s + i), p1 = load (s + i + 1), p2 = load (s + i + 2), p3 = load (s + i + 3);
            const vf e = 0.5f * (3.0f * (p1 - p2) - p0 + p3);
            const vf f = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
            const vf g = 0.5f * (p2 - p0);

            vf at[4];
            for (int k = 0; k < 4; ++k)
            {
                const float t = static_cast<float> (k) * 0.25f;
                at[k] = ((e * t + f) * t + g) * t + p1;
            }

            // at[k][l] is output 4 (i + l) + k.
#if KERNEL_FMA
            if constexpr (W == 8)
            {
                // The 4 x 8 turn in the 256-bit unit: pairs interleaved, then
                // quads, then the halves put in order.
                const __m256 t0 = _mm256_unpacklo_ps (at[0], at[1]), t1 = _mm256_unpacklo_ps (at[2], at[3]);
                const __m256 t2 = _mm256_unpackhi_ps (at[0], at[1]), t3 = _mm256_unpackhi_ps (at[2], at[3]);
                const __m256 u0 = _mm256_shuffle_ps (t0, t1, 0x44), u1 = _mm256_shuffle_ps (t0, t1, 0xee);
                const __m256 u2 = _mm256_shuffle_ps (t2, t3, 0x44), u3 = _mm256_shuffle_ps (t2, t3, 0xee);
                float* const o = out + 4 * i;
                _mm256_storeu_ps (o, _mm256_permute2f128_ps (u0, u1, 0x20));
                _mm256_storeu_ps (o + 8, _mm256_permute2f128_ps (u2, u3, 0x20));
                _mm256_storeu_ps (o + 16, _mm256_permute2f128_ps (u0, u1, 0x31));
                _mm256_storeu_ps (o + 24, _mm256_permute2f128_ps (u2, u3, 0x31));
                continue;
            }
#endif
            for (int part = 0; part < W / 4; ++part)
            {
                const v4 a0 = quarter (at[0], part), a1 = quarter (at[1], part);
                const v4 a2 = quarter (at[2], part), a3 = quarter (at[3], part);
                const v4 t0 = shuffle (a0, a1, low), t1 = shuffle (a2, a3, low);
                const v4 t2 = shuffle (a0, a1, high), t3 = shuffle (a2, a3, high);
                float* const o = out + 4 * (i + 4 * part);
                store4 (o, shuffle (t0, t1, first));
                store4 (o + 4, shuffle (t0, t1, second));
                store4 (o + 8, shuffle (t2, t3, first));
                store4 (o + 12, shuffle (t2, t3, second));
            }
        }
    }
    //==========================================================================
    // The plate's fused kernels.

    // Every stage of a chain takes W samples at a time where its lanes are
    // independent (as runLine); a stage's W outputs are the next one's input.
    inline bool chainRunsVectors (const LineBlock* lines, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const int distance = (lines[i].write - lines[i].read) & lines[i].mask;
            if (distance != 0 && distance < W)
                return false;
        }
        return true;
    }

    // Samples k .. k + W - 1 of every stage; a stage whose read or write
    // crosses the wrap there runs them one by one.
    inline vf chainVector (const LineBlock* lines, int count, int k, vf x) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const LineBlock& l = lines[i];
            const int r = (l.read + k) & l.mask, w = (l.write + k) & l.mask;
            const float g = l.gain;
            if (r + W <= l.mask + 1 && w + W <= l.mask + 1)
            {
                const vf y = load (l.buffer + r) - g * x;
                store (l.buffer + w, g * y + x);
                x = y;
                continue;
            }
            for (int j = 0; j < W; ++j)
            {
                const float xj = x[j];
                const float y = l.buffer[(r + j) & l.mask] - g * xj;
                l.buffer[(w + j) & l.mask] = g * y + xj;
                x[j] = y;
            }
        }
        return x;
    }

    // Each stage over the whole block in turn, out in place.
    inline void chainStageByStage (const LineBlock* lines, int count, float* out) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const LineBlock& l = lines[i];
            runLine<true> (l.buffer, l.mask, l.read, l.write, l.gain, out, out);
        }
    }

    void allpassChain (const LineBlock* lines, int count, const float* in, float* out)
    {
        if (! chainRunsVectors (lines, count))
        {
            if (count > 0)
            {
                const LineBlock& l = lines[0];
                runLine<true> (l.buffer, l.mask, l.read, l.write, l.gain, in, out);
                chainStageByStage (lines + 1, count - 1, out);
            }
            return;
        }

        for (int k = 0; k < blockSize; k += W)
            store (out + k, chainVector (lines, count, k, load (in + k)));
    }

    // The input of a chain: a block, or a stereo or mono input's mono sum
    // through a comb (as monoSum and comb). vector (k) gives samples
    // k .. k + W - 1, called once for each k in order; fill gives them all.
    struct BlockInput
    {
        const float* in;
        vf vector (int k) const noexcept { return load (in + k); }
        void fill (float* out) const noexcept
        {
            if (in != out)
                for (int k = 0; k < blockSize; k += W)
                    store (out + k, load (in + k));
        }
    };

    struct MonoCombInput
    {
        const float* left;
        const float* right; // null for a mono input
        float gain;         // for a stereo input, half the level
        LineBlock comb;

        bool combRunsVectors() const noexcept
        {
            const int distance = (comb.write - comb.read) & comb.mask;
            return distance == 0 || distance >= W;
        }

        vf sum (int k) const noexcept
        {
            return right != nullptr ? (load (left + k) + load (right + k)) * gain : load (left + k) * gain;
        }

        // Needs combRunsVectors.
        vf vector (int k) const noexcept
        {
            const vf x = sum (k);
            const LineBlock& l = comb;
            const int r = (l.read + k) & l.mask, w = (l.write + k) & l.mask;
            if (r + W <= l.mask + 1 && w + W <= l.mask + 1)
            {
                const vf d = load (l.buffer + r);
                store (l.buffer + w, d * l.gain + x);
                return d;
            }
            vf y;
            for (int j = 0; j < W; ++j)
            {
                const float d = l.buffer[(r + j) & l.mask];
                l.buffer[(w + j) & l.mask] = d * l.gain + x[j];
                y[j] = d;
            }
            return y;
        }

        void fill (float* out) const noexcept
        {
            for (int k = 0; k < blockSize; k += W)
                store (out + k, sum (k));
            runLine<false> (comb.buffer, comb.mask, comb.read, comb.write, comb.gain, out, out);
        }
    };

    // The first-order section's recursion (as firstOrder) runs W samples
    // ahead of the allpasses, which work on its output while it goes on.
    template <typename Input>
    void firstOrderChainOf (const float* c, float* s, const LineBlock* lines, int count, const Input& input,
                            float* out) noexcept
    {
        if (! chainRunsVectors (lines, count))
        {
            input.fill (out);
            firstOrder (c, s, out);
            chainStageByStage (lines, count, out);
            return;
        }

        const float b0 = c[0], b1 = c[1], a1 = c[2];
#if KERNEL_FMA
        if constexpr (W == 8)
        {
            // y = u + a1 y1 with u = b0 x + b1 x1, eight samples at a time:
            // u's scan within the vector (three shifted fused multiply-adds),
            // then the previous vector's last output times a1, a1^2 .. a1^8,
            // so that one vector waits for the last by one fused multiply-add.
            const __m256i previous = _mm256_setr_epi32 (0, 0, 1, 2, 3, 4, 5, 6);
            const __m256i two = _mm256_setr_epi32 (0, 0, 0, 1, 2, 3, 4, 5);
            const __m256i four = _mm256_setr_epi32 (0, 0, 0, 0, 0, 1, 2, 3);
            const __m256i last = _mm256_set1_epi32 (7);
            const __m256 zero = _mm256_setzero_ps();
            float powers[8];
            powers[0] = a1;
            for (int l = 1; l < 8; ++l)
                powers[l] = powers[l - 1] * a1;
            const __m256 carry = _mm256_loadu_ps (powers);
            const __m256 g0 = _mm256_set1_ps (b0), g1 = _mm256_set1_ps (b1);
            const __m256 p1 = _mm256_set1_ps (a1), p2 = _mm256_set1_ps (powers[1]), p4 = _mm256_set1_ps (powers[3]);

            __m256 xLast = _mm256_set1_ps (s[0]), yLast = _mm256_set1_ps (s[1]);
            for (int k = 0; k < blockSize; k += W)
            {
                const __m256 x = input.vector (k);
                const __m256 xBefore = _mm256_blend_ps (_mm256_permutevar8x32_ps (x, previous), xLast, 0x01);
                __m256 y = _mm256_fmadd_ps (g1, xBefore, _mm256_mul_ps (g0, x));
                y = _mm256_fmadd_ps (p1, _mm256_blend_ps (_mm256_permutevar8x32_ps (y, previous), zero, 0x01), y);
                y = _mm256_fmadd_ps (p2, _mm256_blend_ps (_mm256_permutevar8x32_ps (y, two), zero, 0x03), y);
                y = _mm256_fmadd_ps (p4, _mm256_blend_ps (_mm256_permutevar8x32_ps (y, four), zero, 0x0f), y);
                y = _mm256_fmadd_ps (carry, yLast, y);
                xLast = _mm256_permutevar8x32_ps (x, last);
                yLast = _mm256_permutevar8x32_ps (y, last);
                store (out + k, chainVector (lines, count, k, y));
            }
            s[0] = _mm256_cvtss_f32 (xLast);
            s[1] = _mm256_cvtss_f32 (yLast);
            return;
        }
#endif
        float x1 = s[0], y1 = s[1];
        for (int k = 0; k < blockSize; k += W)
        {
            const vf inputs = input.vector (k);
            vf filtered;
            for (int j = 0; j < W; ++j)
            {
                const float x = inputs[j];
                const float y = firstOrderStep (x, x1, y1, b0, b1, a1);
                filtered[j] = y;
                x1 = x;
                y1 = y;
            }
            store (out + k, chainVector (lines, count, k, filtered));
        }
        s[0] = x1;
        s[1] = y1;
    }

    void monoCombFirstOrderAllpassChain (const float* left, const float* right, float gain, const LineBlock& comb,
                                         const float* c, float* s, const LineBlock* lines, int count, float* out)
    {
        const MonoCombInput input { left, right, gain, comb };
        if (input.combRunsVectors())
            firstOrderChainOf (c, s, lines, count, input, out);
        else
        {
            input.fill (out);
            firstOrderChainOf (c, s, lines, count, BlockInput { out }, out);
        }
    }

    // Both channels' sums side by side, so that their chains overlap.
    void tapsWetDry (float* const* outs, const TapRead* t, int count, int channels, float wetGain,
                     const float* const* dry, float dryGain)
    {
        constexpr int V = blockSize / W;
        constexpr int maxChannels = 2;
        alignas (64) float scratch[maxChannels][blockSize];
        vf acc[maxChannels][V];
        channels = smallest (channels, maxChannels);
        for (int ch = 0; ch < maxChannels; ++ch)
            for (int v = 0; v < V; ++v)
                acc[ch][v] = vf {};

        for (int i = 0; i < count; ++i)
            for (int ch = 0; ch < channels; ++ch)
            {
                const TapRead& tap = t[ch * count + i];
                const float* src = tapSamples (tap.buffer, tap.mask, tap.start, scratch[ch]);
                const float g = tap.gain;
                if (i == 0)
                    for (int v = 0; v < V; ++v)
                        acc[ch][v] = load (src + v * W) * g;
                else
                    for (int v = 0; v < V; ++v)
                        acc[ch][v] = acc[ch][v] + load (src + v * W) * g;
            }

        for (int ch = 0; ch < channels; ++ch)
            for (int v = 0; v < V; ++v)
                store (outs[ch] + v * W, acc[ch][v] * wetGain + load (dry[ch] + v * W) * dryGain);
    }

    // Two second-order sections (as biquad, one per lane of a pair) run
    // sample by sample, their recursion's wait filled with the taps' sums
    // (as tapsWetDry), a vector of each channel after every W samples.
    void shelvesAndTaps (const float* const* c, float* const* st, float* const* blocks, float* const* outs,
                         const TapRead* t, int count, int channels, float wetGain, const float* const* dry,
                         float dryGain)
    {
        constexpr int V = blockSize / W;
        constexpr int maxChannels = 2, maxTaps = 8;
        channels = smallest (channels, maxChannels);
        count = smallest (count, maxTaps);

        alignas (64) float scratch[maxChannels][maxTaps][blockSize];
        const float* sources[maxChannels][maxTaps];
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < count; ++i)
            {
                const TapRead& tap = t[ch * count + i];
                sources[ch][i] = tapSamples (tap.buffer, tap.mask, tap.start, scratch[ch][i]);
            }

        const float* const l = c[0];
        const float* const r = c[1];
        const v4 b0 = { l[0], r[0], 0, 0 }, b1 = { l[1], r[1], 0, 0 }, b2 = { l[2], r[2], 0, 0 };
        const v4 a1 = { l[3], r[3], 0, 0 }, a2 = { l[4], r[4], 0, 0 };
        float* const sl = st[0];
        float* const sr = st[1];
        v4 x1 = { sl[0], sr[0], 0, 0 }, x2 = { sl[1], sr[1], 0, 0 };
        v4 y1 = { sl[2], sr[2], 0, 0 }, y2 = { sl[3], sr[3], 0, 0 };
        float* const left = blocks[0];
        float* const right = blocks[1];

        for (int v = 0; v < V; ++v)
        {
            for (int n = v * W; n < (v + 1) * W; ++n)
            {
                const v4 x = { left[n], right[n], 0, 0 };
                const v4 y = secondOrderStep (x, x1, x2, y1, y2, b0, b1, b2, a1, a2);
                left[n] = y[0];
                right[n] = y[1];
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
            }

            for (int ch = 0; ch < channels; ++ch)
            {
                const int k = v * W;
                vf acc = vf {};
                for (int i = 0; i < count; ++i)
                {
                    const float g = t[ch * count + i].gain;
                    acc = i == 0 ? load (sources[ch][i] + k) * g : acc + load (sources[ch][i] + k) * g;
                }
                store (outs[ch] + k, acc * wetGain + load (dry[ch] + k) * dryGain);
            }
        }

        sl[0] = x1[0]; sl[1] = x2[0]; sl[2] = y1[0]; sl[3] = y2[0];
        sr[0] = x1[1]; sr[1] = x2[1]; sr[2] = y1[1]; sr[3] = y2[1];
    }

    //==========================================================================
    // The hall's sums. A ramped gain is from + n step at sample n, step being
    // (to - from) / 32, and the sum adds each tap as src x gain, as
    // blockScaleRamp and blockMultiplyAddRamp do.
    void rampedTaps (float* out, const TapRead* t, const float* endGains, int count, bool overwrite)
    {
        constexpr int V = blockSize / W;
        alignas (64) float scratch[blockSize];
        vf acc[V];
        vf n[V];
        for (int v = 0; v < V; ++v)
            n[v] = __builtin_convertvector (v * W + laneIndices(), vf);

        const auto add = [&] (int i, bool first)
        {
            const float* src = tapSamples (t[i].buffer, t[i].mask, t[i].start, scratch);
            const float from = t[i].gain, to = endGains != nullptr ? endGains[i] : from;
            if (from == to)
            {
                for (int v = 0; v < V; ++v)
                    acc[v] = first ? load (src + v * W) * from : acc[v] + load (src + v * W) * from;
                return;
            }

            const float step = (to - from) / (float) blockSize;
            for (int v = 0; v < V; ++v)
            {
                const vf gain = from + n[v] * step;
                acc[v] = first ? load (src + v * W) * gain : acc[v] + load (src + v * W) * gain;
            }
        };

        if (count == 0)
            return;

        int i = 0;
        if (overwrite)
            add (i++, true);
        else
            for (int v = 0; v < V; ++v)
                acc[v] = load (out + v * W);

        for (; i < count; ++i)
            add (i, false);

        for (int v = 0; v < V; ++v)
            store (out + v * W, acc[v]);
    }

    // Taps on a few lines, each line given as the read of its block last
    // written (start, at gain 0); tap i lies positions[i] samples further back
    // in line lineOf[i].
    void lineTaps (float* out, const TapRead* lines, const int* lineOf, const int* positions, const float* gains,
                   const float* endGains, int count)
    {
        if (count == 0)
            return;

        if (endGains != nullptr)
        {
            TapRead reads[64];
            for (int done = 0; done < count;)
            {
                const int n = smallest (count - done, 64);
                for (int i = 0; i < n; ++i)
                {
                    const TapRead& line = lines[lineOf[done + i]];
                    reads[i] = { line.buffer, line.mask, (line.start - positions[done + i]) & line.mask, gains[done + i] };
                }
                rampedTaps (out, reads, endGains + done, n, done == 0);
                done += n;
            }
            return;
        }

        constexpr int V = blockSize / W;
        alignas (64) float scratch[blockSize];
        vf acc[V];
        const auto samples = [&] (int i) noexcept
        {
            const TapRead& line = lines[lineOf[i]];
            return tapSamples (line.buffer, line.mask, (line.start - positions[i]) & line.mask, scratch);
        };

        const float* src = samples (0);
        for (int v = 0; v < V; ++v)
            acc[v] = load (src + v * W) * gains[0];
        for (int i = 1; i < count; ++i)
        {
            src = samples (i);
            const float g = gains[i];
            for (int v = 0; v < V; ++v)
                acc[v] = acc[v] + load (src + v * W) * g;
        }

        for (int v = 0; v < V; ++v)
            store (out + v * W, acc[v]);
    }

    //==========================================================================
    // The engine's spine. The gate's sums must not depend on the set: the
    // fast set puts the left channel in the low half of a vector and the
    // right in the high half, so that each lane sums the same samples in the
    // same order as the baseline's four lanes, and keeps its products apart
    // from its sums (no fused multiply-add).
    inline vf unfused (vf v) noexcept
    {
        asm ("" : "+x" (v));
        return v;
    }

    // A vector read just after the kernels before stored it four samples at
    // a time: four at a time too, so that each load takes its samples
    // straight from the store before it, which a load across two stores
    // cannot.
    inline vf loadAsStored (const float* p) noexcept
    {
#if KERNEL_FMA
        if constexpr (W == 8)
            return (vf) _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_load_ps (p)), _mm_load_ps (p + 4), 1);
#endif
        return load (p);
    }

    // Lanes first .. first + 3 of v: their maximum and their sum, in the
    // order blockPeak and blockSumOfSquares take them.
    inline void reduceQuarter (vf peak, vf sum, int first, float& peakOut, float& sumOut) noexcept
    {
        float result = peak[first];
        for (int i = 1; i < 4; ++i)
            result = peak[first + i] > result ? peak[first + i] : result;
        peakOut = result;
        sumOut = sum[first] + sum[first + 1] + sum[first + 2] + sum[first + 3];
    }

    int spineInput (float* const* out, const float* const* host, const float* noise, float gain, float limit,
                    float* peaks, float* sums)
    {
#if KERNEL_FMA
        if constexpr (W == 8)
        {
            const float* const left = host[0];
            const float* const right = host[1];
            float* const outLeft = out[0];
            float* const outRight = out[1];
            const __m256 gv = _mm256_set1_ps (gain), limitv = _mm256_set1_ps (limit);
            const __m256 mask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
            __m256 peak = _mm256_setzero_ps(), sum = _mm256_setzero_ps();
            __m256 within = _mm256_castsi256_ps (_mm256_set1_epi32 (-1));
            for (int i = 0; i < blockSize; i += 4)
            {
                const __m256 h = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (left + i)), _mm_loadu_ps (right + i), 1);
                const __m256 n = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (noise + i));
                const __m256 x = _mm256_mul_ps (_mm256_add_ps (h, n), gv);
                _mm_store_ps (outLeft + i, _mm256_castps256_ps128 (x));
                _mm_store_ps (outRight + i, _mm256_extractf128_ps (x, 1));
                const __m256 magnitude = _mm256_and_ps (x, mask);
                within = _mm256_and_ps (within, _mm256_cmp_ps (magnitude, limitv, _CMP_LE_OQ));
                peak = _mm256_max_ps (peak, magnitude);
                sum = _mm256_add_ps (sum, (__m256) unfused ((vf) _mm256_mul_ps (x, x)));
            }
            // Per half: the maximum of its four lanes, and ((l0 + l1) + l2) + l3, in lane 0.
            __m256 peakOf = _mm256_max_ps (peak, _mm256_permute_ps (peak, 0xb1));
            peakOf = _mm256_max_ps (peakOf, _mm256_permute_ps (peakOf, 0x4e));
            __m256 sumOf = _mm256_add_ps (sum, _mm256_permute_ps (sum, 1));
            sumOf = _mm256_add_ps (sumOf, _mm256_permute_ps (sum, 2));
            sumOf = _mm256_add_ps (sumOf, _mm256_permute_ps (sum, 3));
            peaks[0] = _mm256_cvtss_f32 (peakOf);
            peaks[1] = _mm_cvtss_f32 (_mm256_extractf128_ps (peakOf, 1));
            sums[0] = _mm256_cvtss_f32 (sumOf);
            sums[1] = _mm_cvtss_f32 (_mm256_extractf128_ps (sumOf, 1));
            const int lanesWithin = _mm256_movemask_ps (within);
            return ((lanesWithin & 0x0f) != 0x0f ? 1 : 0) | ((lanesWithin & 0xf0) != 0xf0 ? 2 : 0);
        }
        else
#endif
        {
            const vi absMask = vi {} + 0x7fffffff;
            const vf g = vf {} + gain, lim = vf {} + limit;
            vf peak[2] = {}, sum[2] = {};
            vi within[2] = { vi {} - 1, vi {} - 1 };
            const float* const in[2] = { host[0], host[1] };
            float* const to[2] = { out[0], out[1] };
            for (int i = 0; i < blockSize; i += W)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const vf x = (load (in[ch] + i) + load (noise + i)) * g;
                    store (to[ch] + i, x);
                    const vf magnitude = (vf) ((vi) x & absMask);
                    within[ch] &= magnitude <= lim;
                    peak[ch] = peak[ch] > magnitude ? peak[ch] : magnitude;
                    sum[ch] = sum[ch] + x * x;
                }
            int beyond = 0;
            for (int ch = 0; ch < 2; ++ch)
            {
                reduceQuarter (peak[ch], sum[ch], 0, peaks[ch], sums[ch]);
                for (int l = 0; l < W; ++l)
                    beyond |= within[ch][l] == 0 ? 1 << ch : 0;
            }
            return beyond;
        }
    }

    void spineMix (float* const* out, const float* const* wet, const float* const* dry, const float* pan,
                   const float* dryGains, float wetGain, bool scaleWet, float* peaks)
    {
        const vf p0 = vf {} + pan[0], p1 = vf {} + pan[1], p2 = vf {} + pan[2], p3 = vf {} + pan[3];
        const vf d0 = vf {} + dryGains[0], d1 = vf {} + dryGains[1], d2 = vf {} + dryGains[2], d3 = vf {} + dryGains[3];
        const vf wg = vf {} + wetGain;
        const vi absMask = vi {} + 0x7fffffff;
        const float* const wetLeft = wet[0];
        const float* const wetRight = wet[1];
        const float* const dryLeft = dry[0];
        const float* const dryRight = dry[1];
        float* const outLeft = out[0];
        float* const outRight = out[1];
        vf leftPeak = {}, rightPeak = {};
        for (int i = 0; i < blockSize; i += W)
        {
            vf wl = loadAsStored (wetLeft + i), wr = loadAsStored (wetRight + i);
            if (scaleWet)
            {
                wl = wl * wg;
                wr = wr * wg;
            }
            const vf il = loadAsStored (dryLeft + i), ir = loadAsStored (dryRight + i);
            const vf left = wl * p0 + wr * p2 + il * d0 + ir * d2;
            const vf right = wl * p1 + wr * p3 + il * d1 + ir * d3;
            store (outLeft + i, left);
            store (outRight + i, right);
            const vf leftMagnitude = (vf) ((vi) left & absMask), rightMagnitude = (vf) ((vi) right & absMask);
            leftPeak = leftPeak > leftMagnitude ? leftPeak : leftMagnitude;
            rightPeak = rightPeak > rightMagnitude ? rightPeak : rightMagnitude;
        }
#if KERNEL_FMA
        if constexpr (W == 8)
        {
            // Left's halves in the low half, right's in the high, then each
            // half's maximum in its lane 0.
            const __m256 l = (__m256) leftPeak, r = (__m256) rightPeak;
            __m256 m = _mm256_max_ps (_mm256_permute2f128_ps (l, r, 0x20), _mm256_permute2f128_ps (l, r, 0x31));
            m = _mm256_max_ps (m, _mm256_permute_ps (m, 0xb1));
            m = _mm256_max_ps (m, _mm256_permute_ps (m, 0x4e));
            peaks[0] = _mm256_cvtss_f32 (m);
            peaks[1] = _mm_cvtss_f32 (_mm256_extractf128_ps (m, 1));
            return;
        }
#endif
        float left = leftPeak[0], right = rightPeak[0];
        for (int l = 1; l < W; ++l)
        {
            left = leftPeak[l] > left ? leftPeak[l] : left;
            right = rightPeak[l] > right ? rightPeak[l] : right;
        }
        peaks[0] = left;
        peaks[1] = right;
    }

    void spineLanesAndMix (FilterLanes& f, float* const* out, float* const* wet, const float* const* dry,
                           const float* pan, const float* dryGains, float wetGain, float* peaks)
    {
#if KERNEL_FMA
        bool fused = f.numLanes == 2 && f.numSections >= 1 && ! f.unity[0] && f.kinds[0] == FilterLanes::firstOrder;
        for (int section = 1; section < f.numSections; ++section)
            fused = fused && f.unity[section];
        if (fused && stepsAtHand (f, 0, 0, f.pairSteps[0]))
        {
            const auto& form = f.pairSteps[0].form;
            const __m256 b0 = _mm256_loadu_ps (form[0]), b1 = _mm256_loadu_ps (form[1]);
            const __m256 h0 = _mm256_loadu_ps (form[3]), h1 = _mm256_loadu_ps (form[4]);
            const __m256 g1 = _mm256_loadu_ps (form[7]), g2 = _mm256_loadu_ps (form[8]);

            auto& st = f.state[0];
            __m256 x = _mm256_set_m128 (_mm_set1_ps (st[0][1]), _mm_set1_ps (st[0][0]));
            __m256 y = _mm256_set_m128 (_mm_set1_ps (st[2][1]), _mm_set1_ps (st[2][0]));

            // With the wet pair as [left | right] and the dry one the same way,
            // an output pair [left | right] is w A + swapped (w) B + d C + swapped (d) D.
            const __m256 wetA = _mm256_setr_m128 (_mm_set1_ps (wetGain * pan[0]), _mm_set1_ps (wetGain * pan[3]));
            const __m256 wetB = _mm256_setr_m128 (_mm_set1_ps (wetGain * pan[2]), _mm_set1_ps (wetGain * pan[1]));
            const __m256 dryC = _mm256_setr_m128 (_mm_set1_ps (dryGains[0]), _mm_set1_ps (dryGains[3]));
            const __m256 dryD = _mm256_setr_m128 (_mm_set1_ps (dryGains[2]), _mm_set1_ps (dryGains[1]));
            const __m256 absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
            __m256 peak = _mm256_setzero_ps();

            const float* const wetLeft = wet[0];
            const float* const wetRight = wet[1];
            const float* const dryLeft = dry[0];
            const float* const dryRight = dry[1];
            float* const outLeft = out[0];
            float* const outRight = out[1];

            auto mix = [&] (__m256 w, int n) noexcept {
                const __m256 d = _mm256_set_m128 (_mm_load_ps (dryRight + n), _mm_load_ps (dryLeft + n));
                __m256 o = _mm256_mul_ps (w, wetA);
                o = _mm256_fmadd_ps (_mm256_permute2f128_ps (w, w, 1), wetB, o);
                o = _mm256_fmadd_ps (d, dryC, o);
                o = _mm256_fmadd_ps (_mm256_permute2f128_ps (d, d, 1), dryD, o);
                _mm_store_ps (outLeft + n, _mm256_castps256_ps128 (o));
                _mm_store_ps (outRight + n, _mm256_extractf128_ps (o, 1));
                peak = _mm256_max_ps (peak, _mm256_and_ps (o, absMask));
            };

            // The first-order pair's steps as in stepLoop, two at a time.
            for (int n = 0; n < blockSize; n += 8)
            {
                const __m256 xa = _mm256_set_m128 (_mm_loadu_ps (wetRight + n), _mm_loadu_ps (wetLeft + n));
                const __m256 xb = _mm256_set_m128 (_mm_loadu_ps (wetRight + n + 4), _mm_loadu_ps (wetLeft + n + 4));
                const __m256 va = _mm256_fmadd_ps (b1, delayed<1> (xa, x), _mm256_mul_ps (b0, xa));
                const __m256 vb = _mm256_fmadd_ps (b1, delayed<1> (xb, xa), _mm256_mul_ps (b0, xb));
                x = xb;

                __m256 ra = _mm256_fmadd_ps (h0, shiftedIn<1> (va), va);
                __m256 rb = _mm256_fmadd_ps (h0, shiftedIn<1> (vb), vb);
                ra = _mm256_fmadd_ps (h1, shiftedIn<2> (ra), ra);
                rb = _mm256_fmadd_ps (h1, shiftedIn<2> (rb), rb);
                rb = _mm256_fmadd_ps (g1, spread<3> (ra), rb);

                const __m256 last = spread<3> (y);
                const __m256 ya = _mm256_fmadd_ps (g1, last, ra);
                y = _mm256_fmadd_ps (g2, last, rb);

                mix (ya, n);
                mix (y, n + 4);
            }

            // The shelf keeps x1 and y1; the unity sections after it hold its
            // last two outputs, as running them would leave them.
            const __m256i lastTwo = _mm256_setr_epi32 (3, 7, 2, 6, 3, 7, 2, 6);
            const __m128 xl = _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (x, lastTwo));
            const __m128 yl = _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (y, lastTwo));
            _mm_storel_pi (reinterpret_cast<__m64*> (st[0]), xl);
            _mm_storel_pi (reinterpret_cast<__m64*> (st[2]), yl);
            for (int section = 1; section < f.numSections; ++section)
            {
                auto& unity = f.state[section];
                _mm_storel_pi (reinterpret_cast<__m64*> (unity[0]), yl);
                _mm_storel_pi (reinterpret_cast<__m64*> (unity[2]), yl);
                _mm_storeh_pi (reinterpret_cast<__m64*> (unity[1]), yl);
                _mm_storeh_pi (reinterpret_cast<__m64*> (unity[3]), yl);
            }

            __m256 m = _mm256_max_ps (peak, _mm256_permute_ps (peak, 0xb1));
            m = _mm256_max_ps (m, _mm256_permute_ps (m, 0x4e));
            peaks[0] = _mm256_cvtss_f32 (m);
            peaks[1] = _mm_cvtss_f32 (_mm256_extractf128_ps (m, 1));
            return;
        }
#endif
        filterLanes (f, wet);
        spineMix (out, wet, dry, pan, dryGains, wetGain, true, peaks);
    }
}

extern const VectorKernels kernelSet;
const VectorKernels kernelSet = {
    allpass, comb, tap, taps, modulatedAllpass, modulatedTap, biquad, firstOrder, biquadPair, filterLanes,
    decimate4xFir, decimate2xFir, upsample4x,
    allpassChain, modulatedAllpassMix, tapsWetDry, shelvesAndTaps,
    monoCombFirstOrderAllpassChain,
    // The hall's.
    rampedTaps, lineTaps,
    spineInput, spineMix, spineLanesAndMix
};
} // namespace KERNEL_NAMESPACE
