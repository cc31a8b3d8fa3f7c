// The source reverb's fused passes (SourceKernels.h), written once for both
// sets on the kernels' shared primitives; built by the set files of this
// folder.
#include "engine/dsp/KernelPrimitives.inl"
#include "engine/SourceKernels.h"

namespace KERNEL_NAMESPACE
{
namespace
{
    constexpr int sourceVectors = blockSize / W;

    // x through one allpass, in registers where its block allows: a read a
    // block or more behind the write comes before the block's writes, so the
    // read is taken whole (tapSamples) and each vector written where it lies,
    // across the end of the ring too (only the vector across it lane by lane:
    // a block stored and read back in other widths stalls); else in one piece
    // with independent lanes (as runLine). The diffusers circle through rings
    // of a few blocks, whose end one block in eight to sixteen crosses with
    // its read or its write.
    inline void sourceAllpassBlock (const LineBlock& l, vf* x) noexcept
    {
        const int distance = (l.write - l.read) & l.mask;
        if (distance >= blockSize)
        {
            alignas (64) float scratch[blockSize];
            const float* read = tapSamples (l.buffer, l.mask, l.read, scratch);
            const float g = l.gain;
            if (l.write + blockSize <= l.mask + 1)
            {
                float* write = l.buffer + l.write;
                for (int v = 0; v < sourceVectors; ++v)
                    x[v] = allpassAt (read + v * W, write + v * W, g, x[v]);
                return;
            }
            for (int v = 0; v < sourceVectors; ++v)
            {
                const vf y = load (read + v * W) - g * x[v];
                const vf into = g * y + x[v];
                const int at = l.write + v * W;
                if (at + W <= l.mask + 1)
                    store (l.buffer + at, into);
                else if (at > l.mask)
                    store (l.buffer + at - (l.mask + 1), into);
                else
                    for (int j = 0; j < W; ++j)
                        l.buffer[(at + j) & l.mask] = into[j];
                x[v] = y;
            }
            return;
        }
        if (allpassRunsVectors (l))
        {
            float* b = l.buffer;
            for (int v = 0; v < sourceVectors; ++v)
                x[v] = allpassAt (b + l.read + v * W, b + l.write + v * W, l.gain, x[v]);
            return;
        }
        alignas (64) float block[blockSize];
        for (int v = 0; v < sourceVectors; ++v)
            store (block + v * W, x[v]);
        runLine<true> (l.buffer, l.mask, l.read, l.write, l.gain, block, block);
        for (int v = 0; v < sourceVectors; ++v)
            x[v] = load (block + v * W);
    }

    void sourceEarlySide (float* out, const float* buffer, int mask, int base, const int* delays, const float* gains,
                          int count, const SourceTapList* lists, int numLists, int reach)
    {
        // Where no tap wraps, each is read in place without a check.
        const bool inOnePiece = reach <= base && base + blockSize <= mask + 1;
        const auto addTaps = [=] (vf* to, const int* tapDelays, const float* tapGains, int taps) {
            if (inOnePiece)
                addTapsInOnePiece (to, buffer + base, tapDelays, tapGains, taps);
            else
                addLineTaps (to, buffer, mask, base, tapDelays, tapGains, taps);
        };

        vf acc[sourceVectors];
        for (int v = 0; v < sourceVectors; ++v)
            acc[v] = load (out + v * W);
        addTaps (acc, delays, gains, count);

        for (int list = 0; list < numLists; ++list)
        {
            const SourceTapList& l = lists[list];
            vf sum[sourceVectors];
            for (int v = 0; v < sourceVectors; ++v)
                sum[v] = vf {};
            addTaps (sum, l.delays, l.gains, l.count);
            for (int d = 0; d < l.numDiffusers; ++d)
                sourceAllpassBlock (l.diffusers[d], sum);
            for (int v = 0; v < sourceVectors; ++v)
                acc[v] = acc[v] + sum[v];
        }

        for (int v = 0; v < sourceVectors; ++v)
            store (out + v * W, acc[v]);
    }

#if KERNEL_FMA
    // A first-order section, y = u + a1 y1 with u = b0 x + b1 x1, over a block
    // in place, eight samples at a time: u from the block's samples and the
    // ones before them (plain loads, all taken before the first store); u's
    // scan within each 128-bit half (two in-lane shifts), the low half's last
    // sum carried into the high half; then the previous vector's last output
    // times a1 .. a1^8. The next vector takes this one's last output by a
    // shuffle (the same value a fused multiply-add of a1^8 would make again,
    // without its turn on the multipliers). x1 and y1 carry the state.
    struct SourceFirstOrderScan
    {
        __m256 g0, g1, p1, p2, high, carry;

        SourceFirstOrderScan (float b0, float b1, float a1) noexcept
        {
            alignas (32) float powers[8];
            powers[0] = a1;
            for (int l = 1; l < 8; ++l)
                powers[l] = powers[l - 1] * a1;
            carry = _mm256_load_ps (powers);
            high = _mm256_setr_ps (0.0f, 0.0f, 0.0f, 0.0f, powers[0], powers[1], powers[2], powers[3]);
            g0 = _mm256_set1_ps (b0);
            g1 = _mm256_set1_ps (b1);
            p1 = _mm256_set1_ps (a1);
            p2 = _mm256_set1_ps (powers[1]);
        }

        template <int shift>
        static __m256 shiftedInHalves (__m256 v) noexcept
        {
            return _mm256_castsi256_ps (_mm256_slli_si256 (_mm256_castps_si256 (v), 4 * shift));
        }

        void run (float* io, float& x1, float& y1) const noexcept
        {
            constexpr int V = blockSize / 8;
            const __m256i previous = _mm256_setr_epi32 (0, 0, 1, 2, 3, 4, 5, 6);
            const __m256i lowLast = _mm256_set1_epi32 (3);
            const __m256i last = _mm256_set1_epi32 (7);

            __m256 x[V], xBefore[V];
            for (int v = 0; v < V; ++v)
                x[v] = _mm256_loadu_ps (io + 8 * v);
            xBefore[0] = _mm256_blend_ps (_mm256_permutevar8x32_ps (x[0], previous), _mm256_set1_ps (x1), 0x01);
            for (int v = 1; v < V; ++v)
                xBefore[v] = _mm256_loadu_ps (io + 8 * v - 1);
            x1 = io[blockSize - 1];

            __m256 yLast = _mm256_set1_ps (y1);
            for (int v = 0; v < V; ++v)
            {
                __m256 y = _mm256_fmadd_ps (g1, xBefore[v], _mm256_mul_ps (g0, x[v]));
                y = _mm256_fmadd_ps (p1, shiftedInHalves<1> (y), y);
                y = _mm256_fmadd_ps (p2, shiftedInHalves<2> (y), y);
                y = _mm256_fmadd_ps (high, _mm256_permutevar8x32_ps (y, lowLast), y);
                const __m256 out = _mm256_fmadd_ps (carry, yLast, y);
                yLast = _mm256_permutevar8x32_ps (out, last);
                _mm256_storeu_ps (io + 8 * v, out);
            }
            y1 = _mm256_cvtss_f32 (yLast);
        }
    };
#endif

#if KERNEL_FMA
    // A FactoredPair over one block of each of its lanes, on state rows
    // (x1, x2, y1, y2) that hold the pair's two lanes side by side; out may
    // equal in.
    inline void factoredPairBlock (const PairStepCache& cache, float* x1, float* x2, float* y1, float* y2,
                                   const float* inLeft, const float* inRight, float* outLeft, float* outRight) noexcept
    {
        FactoredPair pair (cache.form, x1, x2, y1, y2);
        for (int n = 0; n < blockSize; n += 8)
            pair.step (inLeft + n, inRight + n, outLeft + n, outRight + n);
        pair.finish (x1, x2, y1, y2);
    }

    // Up to three lanes of one second-order section (the source's tone and
    // colours) as stereo pairs: a pair runs in steps, or as two first-order
    // steps where its poles are real but too near the unit circle for steps
    // (biquadPair, its form kept in the lanes' caches), which wait far less
    // than one recursion per sample with the lanes turned around. A pair
    // already in its factored form runs here on the lanes' own state,
    // without moving it and the design through arrays for biquadPair.
    //
    // A third lane runs as a pair beside a copy of itself where its form is
    // factored (upperPairSteps, which no pair of three lanes takes, holds
    // that form for lane 2), else on its own (biquad): the pair's steps cost
    // less than the plain recursion's wait on every sample.
    void secondOrderPairs (FilterLanes& f, float* const* blocks, int lanes) noexcept
    {
        const auto& c = f.coefficients[0];
        auto& st = f.state[0];
        if (lanes >= 2)
        {
            PairStepCache& cache = f.pairSteps[0];
            if (cache.kind == PairStepCache::factored)
            {
                factoredPairBlock (cache, st[0], st[1], st[2], st[3], blocks[0], blocks[1], blocks[0], blocks[1]);
            }
            else
            {
                float coefficients[2][5], states[2][4];
                for (int i = 0; i < 2; ++i)
                {
                    for (int k = 0; k < 5; ++k)
                        coefficients[i][k] = c[k][i];
                    for (int k = 0; k < 4; ++k)
                        states[i][k] = st[k][i];
                }
                const float* const coefficientRows[2] = { coefficients[0], coefficients[1] };
                float* const stateRows[2] = { states[0], states[1] };
                float* const io[2] = { blocks[0], blocks[1] };
                kernelSet.biquadPair (coefficientRows, stateRows, io, io, blockSize, &cache);
                for (int i = 0; i < 2; ++i)
                    for (int k = 0; k < 4; ++k)
                        st[k][i] = states[i][k];
            }
        }
        if ((lanes & 1) == 0)
            return;

        const int odd = lanes - 1;
        float* const io = blocks[odd];
        alignas (32) float copy[blockSize];
        PairStepCache& cache = f.upperPairSteps[0];
        const bool third = odd == 2;
        if (third && cache.kind == PairStepCache::factored)
        {
            // The copy's state is the lane's own, in the pair's second place.
            float twin[4][2];
            for (int k = 0; k < 4; ++k)
                twin[k][0] = twin[k][1] = st[k][odd];
            factoredPairBlock (cache, twin[0], twin[1], twin[2], twin[3], io, io, io, copy);
            for (int k = 0; k < 4; ++k)
                st[k][odd] = twin[k][0];
            return;
        }

        float coefficients[5] = { c[0][odd], c[1][odd], c[2][odd], c[3][odd], c[4][odd] };
        float state[4] = { st[0][odd], st[1][odd], st[2][odd], st[3][odd] };
        if (third && cache.kind == PairStepCache::notDerived)
        {
            // biquadPair derives the form on this first block (and runs it).
            float twinState[4] = { state[0], state[1], state[2], state[3] };
            const float* const coefficientRows[2] = { coefficients, coefficients };
            float* const stateRows[2] = { state, twinState };
            const float* const in[2] = { io, io };
            float* const out[2] = { io, copy };
            kernelSet.biquadPair (coefficientRows, stateRows, in, out, blockSize, &cache);
        }
        else
        {
            kernelSet.biquad (coefficients, state, io, io);
        }
        for (int k = 0; k < 4; ++k)
            st[k][odd] = state[k];
    }
#endif

#if KERNEL_FMA
    // Lanes of a single first-order section, all of lane 0's design, each
    // along its own block on lane 0's scan (false where the lanes are not
    // that).
    bool firstOrderScans (FilterLanes& f, float* const* blocks) noexcept
    {
        if (f.numSections != 1 || f.kinds[0] != FilterLanes::firstOrder || f.unity[0])
            return false;
        const auto& c = f.coefficients[0];
        auto& st = f.state[0];
        const int lanes = smallest (f.numLanes, FilterLanes::maxLanes);
        const SourceFirstOrderScan scan (c[0][0], c[1][0], c[3][0]);
        for (int lane = 0; lane < lanes; ++lane)
            scan.run (blocks[lane], st[0][lane], st[2][lane]);
        return true;
    }
#endif

    void sourceFilterLanes (FilterLanes& f, float* const* blocks)
    {
#if KERNEL_FMA
        if constexpr (W == 8)
        {
            const int lanes = smallest (f.numLanes, FilterLanes::maxLanes);
            if (f.numSections == 1 && f.kinds[0] == FilterLanes::secondOrder && ! f.unity[0] && lanes <= 3)
            {
                secondOrderPairs (f, blocks, lanes);
                return;
            }
        }
#endif
        kernelSet.filterLanes (f, blocks);
    }

    void sourceSharedFirstOrderLanes (FilterLanes& f, float* const* blocks)
    {
#if KERNEL_FMA
        if constexpr (W == 8)
            if (firstOrderScans (f, blocks))
                return;
#endif
        kernelSet.filterLanes (f, blocks);
    }
}

const SourceKernels sourceKernelSet = { sourceEarlySide, sourceFilterLanes, sourceSharedFirstOrderLanes };
} // namespace KERNEL_NAMESPACE
