// What the kernels share: vector types and loads, the delay-line and
// modulated-allpass loops, the recursions' steps and the stereo pair's step
// form. Included by VectorKernels.inl and by the fused passes kept beside
// their callers (PlateKernels.inl and the like), each built once per set
// with KERNEL_NAMESPACE, KERNEL_WIDTH (lanes per vector) and KERNEL_FMA
// defined.
//
// Bit-identity rule for the baseline: every vector lane and every scalar
// fallback performs exactly the operations of the plain per-sample loop, in
// its order (the baseline is built without fused multiply-adds). Vectors
// only replace loops whose iterations do not depend on each other: a delay
// line's read lies at least one vector behind its write, or a lane holds a
// filter of its own. Under KERNEL_FMA the compiler fuses multiply-adds and
// the recursions put the feedback term last, which shortens the dependency
// chain; the results then differ by rounding.
//
// Everything here lies in an unnamed namespace inside the set's, so that no
// function built for one set stands in for another's at link time.
#pragma once

#include "engine/dsp/FilterLanes.h"
#include "engine/dsp/VectorKernels.h"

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

    // The 32 samples from start copied across the ring's end into scratch.
    inline const float* gatherTap (const float* b, int mask, int start, float* scratch) noexcept
    {
        for (int k = 0; k < blockSize; ++k)
            scratch[k] = b[(start + k) & mask];
        return scratch;
    }

    // The 32 samples from start, contiguous: in place, or copied out of the
    // wrap into scratch.
    inline const float* tapSamples (const float* b, int mask, int start, float* scratch) noexcept
    {
        if (start + blockSize <= mask + 1)
            return b + start;
        return gatherTap (b, mask, start, scratch);
    }

    __attribute__ ((noinline, cold)) const float* gatherTapOutOfLine (const float* b, int mask, int start,
                                                                      float* scratch) noexcept
    {
        return gatherTap (b, mask, start, scratch);
    }

    // As tapSamples with the rare copy (one block in 128 or more) out of
    // line, so that the code a block runs stays small: after a host's period
    // it comes back from memory line by line. For callers that take their
    // taps' blocks before any sum is live, since a call spills every vector
    // held across it.
    inline const float* tapSamplesCopyOutOfLine (const float* b, int mask, int start, float* scratch) noexcept
    {
        if (__builtin_expect (start + blockSize <= mask + 1, 1))
            return b + start;
        return gatherTapOutOfLine (b, mask, start, scratch);
    }


    // acc (a block in vectors) += the taps, each count samples behind base
    // on the line, in their order. (Two chains of every second tap, added at
    // the end, were no faster: the taps are bound by their loads.)
    inline void addLineTaps (vf* acc, const float* buffer, int mask, int base, const int* delays, const float* gains,
                             int count) noexcept
    {
        alignas (64) float scratch[blockSize];
        for (int i = 0; i < count; ++i)
        {
            const float* src = tapSamples (buffer, mask, (base - delays[i]) & mask, scratch);
            const float g = gains[i];
            for (int v = 0; v < blockSize / W; ++v)
                acc[v] = acc[v] + load (src + v * W) * g;
        }
    }

    // One allpass of a block lying in one piece whose lanes are independent
    // (as runLine) takes W samples at a time: allpassVector at k.
    inline bool allpassRunsVectors (const LineBlock& l) noexcept
    {
        const int size = l.mask + 1;
        const int distance = (l.write - l.read) & l.mask;
        return l.read + blockSize <= size && l.write + blockSize <= size && (distance == 0 || distance >= W);
    }

    // One allpass's W samples from read, written to write (g a gain or a
    // vector of it).
    template <typename Gain>
    inline vf allpassAt (const float* read, float* write, Gain g, vf x) noexcept
    {
        const vf y = load (read) - g * x;
        store (write, g * y + x);
        return y;
    }

    inline vf allpassVector (const LineBlock& l, int k, vf x) noexcept
    {
        return allpassAt (l.buffer + l.read + k, l.buffer + l.write + k, l.gain, x);
    }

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
                x = allpassAt (l.buffer + r, l.buffer + w, g, x);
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

    // An allpass chain's vectors (as chainVector) with its stages' places
    // for the block taken once and kept in registers: a stage whose block
    // lies in one piece (allpassRunsVectors) costs a load, two steps and a
    // store per vector; another goes through chainVector's checks. When every
    // stage lies in one piece (checked false) the per-stage test goes, which
    // frees the registers the places need (with it, four stages' places were
    // spilled and reloaded every vector).
    template <int count, bool checked = true>
    struct PlacedChain
    {
        const LineBlock* lines;
        const float* reads[count];
        float* writes[count];
        vf gains[count];
        bool whole[count];

        explicit PlacedChain (const LineBlock* l) noexcept : lines (l)
        {
            for (int i = 0; i < count; ++i)
            {
                whole[i] = ! checked || allpassRunsVectors (l[i]);
                reads[i] = l[i].buffer + l[i].read;
                writes[i] = l[i].buffer + l[i].write;
                gains[i] = vf {} + l[i].gain;
            }
        }

        vf vector (int k, vf x) const noexcept
        {
#pragma GCC unroll 8
            for (int i = 0; i < count; ++i)
                x = whole[i] ? allpassAt (reads[i] + k, writes[i] + k, gains[i], x) : chainVector (lines + i, 1, k, x);
            return x;
        }
    };

    // Any number of stages, each vector through chainVector.
    struct LineChain
    {
        const LineBlock* lines;
        int count;
        vf vector (int k, vf x) const noexcept { return chainVector (lines, count, k, x); }
    };

    // A chain's block, in to out, a vector at a time.
    template <typename Chain>
    inline void chainBlockOf (const Chain& chain, const float* in, float* out) noexcept
    {
        for (int k = 0; k < blockSize; k += W)
            store (out + k, chain.vector (k, load (in + k)));
    }

    // A chain of count stages (PlacedChain), unchecked when every stage's
    // block lies in one piece.
    template <int count>
    inline void placedChainBlock (const LineBlock* lines, const float* in, float* out) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (! allpassRunsVectors (lines[i]))
                return chainBlockOf (PlacedChain<count, true> (lines), in, out);
        chainBlockOf (PlacedChain<count, false> (lines), in, out);
    }

    // count allpasses in turn (as runLine each), in to out; safe in place.
    inline void allpassChainBlock (const LineBlock* lines, int count, const float* in, float* out) noexcept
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

        // The usual chains take their stages' places once (PlacedChain).
        switch (count)
        {
            case 1:  placedChainBlock<1> (lines, in, out); return;
            case 2:  placedChainBlock<2> (lines, in, out); return;
            case 3:  placedChainBlock<3> (lines, in, out); return;
            case 4:  placedChainBlock<4> (lines, in, out); return;
            default: chainBlockOf (LineChain { lines, count }, in, out); return;
        }
    }

    //==========================================================================
    // A block's samples moved between a ring and a contiguous block, across
    // the ring's end in two pieces. A piece of W samples or more goes a
    // vector at a time, its last vector overlapping the one before where
    // its length is not a multiple of W (the same samples again); a shorter
    // piece sample by sample.
    inline void copyPiece (float* out, const float* in, int count) noexcept
    {
        if (count < W)
        {
            for (int k = 0; k < count; ++k)
                out[k] = in[k];
            return;
        }
        for (int k = 0; k < count - W; k += W)
            store (out + k, load (in + k));
        store (out + count - W, load (in + count - W));
    }

    // out = the block from start on the ring.
    inline void ringBlockRead (float* out, const float* b, int mask, int start) noexcept
    {
        const int first = smallest (blockSize, mask + 1 - start);
        copyPiece (out, b + start, first);
        copyPiece (out + first, b, blockSize - first);
    }

    // The block written to the ring from start on.
    inline void ringBlockWrite (float* b, int mask, int start, const float* in) noexcept
    {
        const int first = smallest (blockSize, mask + 1 - start);
        copyPiece (b + start, in, first);
        copyPiece (b, in + first, blockSize - first);
    }

    // addLineTaps where no tap reaches across the ring's end (every delay
    // at most the newest block's start): each tap's samples read in place,
    // delays[i] before newest, without a check per tap.
    inline void addTapsInOnePiece (vf* acc, const float* newest, const int* delays, const float* gains,
                                   int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            // The tap's place as an address, so that its vectors are read at
            // fixed offsets from it rather than each from an index of its own.
            const auto place = reinterpret_cast<std::uintptr_t> (newest) - (std::uintptr_t) delays[i] * sizeof (float);
            const float* src = reinterpret_cast<const float*> (place);
            const float g = gains[i];
            for (int v = 0; v < blockSize / W; ++v)
                acc[v] = acc[v] + load (src + v * W) * g;
        }
    }


    //==========================================================================
    // Cubic reads at a 16.16 offset that moves by step per sample. Within one
    // vector the integer part rarely changes (the offset moves by a fraction
    // of a sample per block), so the four neighbours are usually plain
    // contiguous loads; otherwise the lanes it moved for take theirs from
    // loads one place over.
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

    // The four neighbours of a vector's cubic reads (p + 1, p, p - 1, p - 2
    // for lane 0, at p its integer part's place on the ring, and on by one
    // place a lane). Where the integer part moves on by shift (-1 or 1)
    // within the vector, the lanes in moved take theirs shift places
    // earlier. Where they would reach across the ring's end they are first
    // copied out in one row, so that every lane still reads exactly the
    // samples it would alone.
    struct Neighbours
    {
        vf ym, y0, y1, y2;
    };

    inline Neighbours ringNeighbours (const float* b, int mask, int p, int shift, vi moved) noexcept
    {
        // The farthest a moved lane reads before p and after p + W - 1.
        constexpr int before = 3, beyond = 2;
        float row[before + W + beyond];
        const float* s = b + p;
        // The copy rolled, as the write across the end in the vector path:
        // unrolled, the registers they took cost the block path more than
        // the loops' counting.
        if (p < before || p + W + beyond > mask + 1)
        {
#pragma GCC unroll 1
            for (int i = 0; i < before + W + beyond; ++i)
                row[i] = b[(p - before + i) & mask];
            s = row + before;
        }

        const Neighbours plain { load (s + 1), load (s), load (s - 1), load (s - 2) };
        if (shift == 0)
            return plain;
        const float* t = s - shift;
        return { moved ? load (t + 1) : plain.ym, moved ? load (t) : plain.y0, moved ? load (t - 1) : plain.y1,
                 moved ? load (t - 2) : plain.y2 };
    }


    // The modulated allpass's cubic read. With fused multiply-adds it takes
    // the polynomial's terms from shared differences, with one constant
    // where cubic holds five in registers across the unrolled block (the
    // rounding differs from cubic's by parts in 1e7).
    template <typename T>
    inline T modulatedCubic (T ym, T y0, T y1, T y2, T t) noexcept
    {
#if KERNEL_FMA
        const T c1 = 0.5f * (y1 - ym);
        const T w = y0 - y1;
        const T v = c1 + w;
        const T a = v + w + 0.5f * (y2 - y0);
        const T b = v + a;
        return ((a * t - b) * t + c1) * t + y0;
#else
        return cubic (ym, y0, y1, y2, t);
#endif
    }

    // The modulated allpass's block a vector at a time, where the block
    // does not lie at one integer part away from the ring's end (a few
    // blocks in a hundred).
    template <typename Input>
    inline void modulatedAllpassVectors (float* b, int mask, int r, int w, std::int32_t offset, std::int32_t step,
                                         float g, const Input& input, float* out)
    {
        const int distance = (w - r) & mask;
        for (int k = 0; k < blockSize; k += W)
        {
            const auto reads = cubicReads (offset, step, k);
            const int first = reads.integer[0];
            const int shift = reads.integer[W - 1] - first;
            const int p = (r + k - first) & mask;
            const int q = (w + k) & mask;

            // The integer part moves by at most one within the vector, and
            // every lane's newest neighbour lies at least a vector behind
            // the write: the lanes run together, across the ring's end too.
            if (shift >= -1 && shift <= 1 && distance + first + smallest (shift, 0) >= W + 1)
            {
                const auto n = ringNeighbours (b, mask, p, shift, reads.integer != first);
                const vf x = input.vector (k);
                const vf y = modulatedCubic (n.ym, n.y0, n.y1, n.y2, reads.fraction) - g * x;
                const vf fed = g * y + x;
                if (q + W <= mask + 1)
                {
                    store (b + q, fed);
                }
                else
                {
#pragma GCC unroll 1
                    for (int l = 0; l < W; ++l)
                        b[(q + l) & mask] = fed[l];
                }
                store (out + k, y);
                continue;
            }

            for (int l = 0; l < W; ++l)
            {
                const int pl = (r + k + l - reads.integer[l]) & mask;
                const float x = input.sample (k + l);
                const float y = modulatedCubic (b[(pl + 1) & mask], b[pl], b[(pl - 1) & mask], b[(pl - 2) & mask],
                                                reads.fraction[l]) - g * x;
                b[(w + k + l) & mask] = g * y + x;
                out[k + l] = y;
            }
        }
    }

    // A modulated allpass over a block fed by input: vector (k) gives samples
    // k .. k + W - 1, sample (k) sample k. Always inlined: left to itself the
    // compiler no longer inlines it into the plate's and the lines' kernels
    // since it holds the vector path, and the call costs them more.
    template <typename Input>
    __attribute__ ((always_inline)) inline std::int32_t
    modulatedAllpassOf (float* b, int mask, int r, int w, std::int32_t offset, std::int32_t step, float g,
                        Input input, float* out)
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
            // Marked as the likely path, so that the registers go to it
            // rather than to the vector path below.
            if (__builtin_expect (first == (last >> 16) && p >= 2 && p + blockSize <= mask
                                      && w + blockSize <= mask + 1 && distance + first >= W + 1,
                                  1))
            {
                // Within the block the fraction is the offset less its one
                // integer part: multiples of 2^-16 below one, which a float
                // holds and adds exactly, so it moves on by a vector's step
                // in one add.
                vf fraction = __builtin_convertvector ((offset & 0xffff) + laneIndices() * step, vf) * (1.0f / 65536.0f);
                const float stride = (float) (std::int32_t) ((std::uint32_t) W * (std::uint32_t) step) * (1.0f / 65536.0f);
                const float* s = b + p;
                for (int k = 0; k < blockSize; k += W)
                {
                    const vf x = input.vector (k);
                    const vf y = modulatedCubic (load (s + k + 1), load (s + k), load (s + k - 1), load (s + k - 2), fraction) - g * x;
                    store (b + w + k, g * y + x);
                    store (out + k, y);
                    fraction += stride;
                }
                return after;
            }
        }

        modulatedAllpassVectors (b, mask, r, w, offset, step, g, input, out);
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

    // Four lanes, whatever W.
    typedef float v4 __attribute__ ((vector_size (16)));
    typedef float v4u __attribute__ ((vector_size (16), aligned (4), may_alias));
    typedef std::int32_t v4i __attribute__ ((vector_size (16)));

    inline v4 load4 (const float* p) noexcept { return *reinterpret_cast<const v4u*> (p); }
    inline void store4 (float* p, v4 v) noexcept { *reinterpret_cast<v4u*> (p) = v; }

    //==========================================================================
    // A stereo pair's section design: two lanes, each with its own.
    struct PairDesign
    {
        float b0[2], b1[2], b2[2], a1[2], a2[2];
    };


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

    template <bool secondOrder>
    bool stepsSuit (const PairDesign& d) noexcept
    {
        return ! secondOrder || (stepsKeepPrecision (d.a1[0], d.a2[0]) && stepsKeepPrecision (d.a1[1], d.a2[1]));
    }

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
#endif

#if KERNEL_FMA
    //==========================================================================
    // A stereo pair's second-order section in its factored form
    // (PairStepCache::factored: the feed-forward part, then two first-order
    // all-pole sections), eight samples of each lane per step, so that a
    // caller can put other work beside each step. State per lane as
    // x1, x2, y1, y2 arrays of both lanes.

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

    struct FactoredPair
    {
        __m256 b0, b1, b2, pRows[4], qRows[4], x, y, u;

        FactoredPair (const float (*form)[8], const float* x1, const float* x2, const float* y1,
                      const float* y2) noexcept
            : b0 (_mm256_loadu_ps (form[0])), b1 (_mm256_loadu_ps (form[1])), b2 (_mm256_loadu_ps (form[2])),
              pRows { _mm256_loadu_ps (form[3]), _mm256_loadu_ps (form[4]), _mm256_loadu_ps (form[5]), _mm256_loadu_ps (form[6]) },
              qRows { _mm256_loadu_ps (form[7]), _mm256_loadu_ps (form[8]), _mm256_loadu_ps (form[9]), _mm256_loadu_ps (form[10]) }
        {
            x = _mm256_setr_ps (0.0f, 0.0f, x2[0], x1[0], 0.0f, 0.0f, x2[1], x1[1]);
            y = _mm256_setr_ps (0.0f, 0.0f, y2[0], y1[0], 0.0f, 0.0f, y2[1], y1[1]);
            // The first section's last output, from the second's: u1 = y1 - q y2.
            const float q0 = form[7][0], q1 = form[7][4];
            u = _mm256_setr_ps (0.0f, 0.0f, 0.0f, y1[0] - q0 * y2[0], 0.0f, 0.0f, 0.0f, y1[1] - q1 * y2[1]);
        }

        // Eight samples of each lane; out may equal in.
        void step (const float* inLeft, const float* inRight, float* outLeft, float* outRight) noexcept
        {
            const __m256 xa = _mm256_set_m128 (_mm_loadu_ps (inRight), _mm_loadu_ps (inLeft));
            const __m256 xb = _mm256_set_m128 (_mm_loadu_ps (inRight + 4), _mm_loadu_ps (inLeft + 4));
            __m256 ra = _mm256_fmadd_ps (b2, delayed<2> (xa, x), _mm256_fmadd_ps (b1, delayed<1> (xa, x), _mm256_mul_ps (b0, xa)));
            __m256 rb = _mm256_fmadd_ps (b2, delayed<2> (xb, xa), _mm256_fmadd_ps (b1, delayed<1> (xb, xa), _mm256_mul_ps (b0, xb)));
            x = xb;

            allPolePair (ra, rb, u, pRows);
            allPolePair (ra, rb, y, qRows);

            _mm_storeu_ps (outLeft, _mm256_castps256_ps128 (ra));
            _mm_storeu_ps (outRight, _mm256_extractf128_ps (ra, 1));
            _mm_storeu_ps (outLeft + 4, _mm256_castps256_ps128 (rb));
            _mm_storeu_ps (outRight + 4, _mm256_extractf128_ps (rb, 1));
        }

        void finish (float* x1, float* x2, float* y1, float* y2) const noexcept
        {
            alignas (32) float lastX[8], lastY[8];
            _mm256_store_ps (lastX, x);
            _mm256_store_ps (lastY, y);
            for (int lane = 0; lane < 2; ++lane)
            {
                x1[lane] = lastX[4 * lane + 3];
                x2[lane] = lastX[4 * lane + 2];
                y1[lane] = lastY[4 * lane + 3];
                y2[lane] = lastY[4 * lane + 2];
            }
        }
    };
#endif

#if KERNEL_FMA
    //==========================================================================
    // A FactoredPair on two second-order sections' own state (x1, x2, y1, y2
    // each, as biquad keeps it), taken in and given back as one vector each
    // way: the steps' first wait no longer starts behind sixteen floats moved
    // one by one through arrays.
    inline FactoredPair factoredPairOfSections (const float (*form)[8], const float* left, const float* right) noexcept
    {
        const float none[2] {};
        FactoredPair pair (form, none, none, none, none);
        const __m256 s = _mm256_set_m128 (_mm_loadu_ps (right), _mm_loadu_ps (left));
        pair.x = _mm256_permute_ps (s, _MM_SHUFFLE (0, 1, 0, 0)); // lanes 2, 3: x2, x1
        pair.y = _mm256_permute_ps (s, _MM_SHUFFLE (2, 3, 0, 0)); // lanes 2, 3: y2, y1
        // As the constructor: lane 3 of u, y1 - q y2.
        pair.u = _mm256_fnmadd_ps (spread<0> (pair.qRows[0]), _mm256_permute_ps (s, _MM_SHUFFLE (3, 0, 0, 0)), pair.y);
        return pair;
    }

    inline void finishSections (const FactoredPair& pair, float* left, float* right) noexcept
    {
        const __m256 s = _mm256_shuffle_ps (pair.x, pair.y, _MM_SHUFFLE (2, 3, 2, 3)); // x1, x2, y1, y2
        _mm_storeu_ps (left, _mm256_castps256_ps128 (s));
        _mm_storeu_ps (right, _mm256_extractf128_ps (s, 1));
    }
#endif
}
} // namespace KERNEL_NAMESPACE
