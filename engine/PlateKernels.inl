// The plate's fused passes (PlateKernels.h), written once for both sets on
// the kernels' shared primitives; built by the set files of this folder.
#include "engine/dsp/KernelPrimitives.inl"
#include "engine/PlateKernels.h"

namespace KERNEL_NAMESPACE
{
namespace
{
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

        // The comb's read and write each lie in one piece this block (and
        // combRunsVectors): WholeCombInput runs it without a check per vector.
        bool combWhole() const noexcept
        {
            const int size = comb.mask + 1;
            return comb.read + blockSize <= size && comb.write + blockSize <= size;
        }
    };

    // MonoCombInput where combWhole: its places taken once.
    struct WholeCombInput
    {
        const MonoCombInput& input;
        const float* read;
        float* write;
        float gain;

        explicit WholeCombInput (const MonoCombInput& i) noexcept
            : input (i), read (i.comb.buffer + i.comb.read), write (i.comb.buffer + i.comb.write), gain (i.comb.gain)
        {
        }

        vf vector (int k) const noexcept
        {
            const vf x = input.sum (k);
            const vf d = load (read + k);
            store (write + k, d * gain + x);
            return d;
        }

        void fill (float* out) const noexcept { input.fill (out); }
    };

    // The first-order section's recursion (as firstOrder) runs W samples
    // ahead of the allpasses, which work on its output while it goes on.
    // Needs chainRunsVectors.
    template <typename Chain, typename Input>
    void firstOrderScanOf (const float* c, float* s, const Chain& chain, const Input& input, float* out) noexcept
    {
        const float b0 = c[0], b1 = c[1], a1 = c[2];
#if KERNEL_FMA
        if constexpr (W == 8)
        {
            // y = u + a1 y1 with u = b0 x + b1 x1, eight samples at a time:
            // u's scan within the vector (three shifted fused multiply-adds),
            // then the previous vector's last output times a1, a1^2 .. a1^8,
            // so that one vector waits for the last by one fused multiply-add.
            // The powers go into their vector from registers (eight stores
            // read back as one vector would wait for the stores to land).
            const __m256i previous = _mm256_setr_epi32 (0, 0, 1, 2, 3, 4, 5, 6);
            const __m256i two = _mm256_setr_epi32 (0, 0, 0, 1, 2, 3, 4, 5);
            const __m256i four = _mm256_setr_epi32 (0, 0, 0, 0, 0, 1, 2, 3);
            const __m256i last = _mm256_set1_epi32 (7);
            const __m256 zero = _mm256_setzero_ps();
            const float a2 = a1 * a1, a3 = a2 * a1, a4 = a3 * a1, a5 = a4 * a1, a6 = a5 * a1, a7 = a6 * a1;
            const __m256 carry = _mm256_setr_ps (a1, a2, a3, a4, a5, a6, a7, a7 * a1);
            const __m256 g0 = _mm256_set1_ps (b0), g1 = _mm256_set1_ps (b1);
            const __m256 p1 = _mm256_set1_ps (a1), p2 = _mm256_set1_ps (a2), p4 = _mm256_set1_ps (a4);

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
                store (out + k, chain.vector (k, y));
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
            store (out + k, chain.vector (k, filtered));
        }
        s[0] = x1;
        s[1] = y1;
    }

    // The plate's input chain has four stages, its halves' one each.
    constexpr int inputStages = 4, halfStages = 1;

    // Every stage's block lies in one piece (allpassRunsVectors, most
    // blocks): the chain then runs unchecked, its places in registers
    // instead of reloaded for every vector.
    inline bool chainWhole (const LineBlock* lines, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (! allpassRunsVectors (lines[i]))
                return false;
        return true;
    }

    template <typename Input>
    void firstOrderChainOf (const float* c, float* s, const LineBlock* lines, int count, const Input& input,
                            float* out) noexcept
    {
        if ((count == inputStages || count == halfStages) && chainWhole (lines, count))
        {
            if (count == inputStages)
                firstOrderScanOf (c, s, PlacedChain<inputStages, false> (lines), input, out);
            else
                firstOrderScanOf (c, s, PlacedChain<halfStages, false> (lines), input, out);
        }
        else if (! chainRunsVectors (lines, count))
        {
            input.fill (out);
            kernelSet.firstOrder (c, s, out);
            chainStageByStage (lines, count, out);
        }
        else if (count == inputStages)
            firstOrderScanOf (c, s, PlacedChain<inputStages> (lines), input, out);
        else if (count == halfStages)
            firstOrderScanOf (c, s, PlacedChain<halfStages> (lines), input, out);
        else
            firstOrderScanOf (c, s, LineChain { lines, count }, input, out);
    }

    void monoCombFirstOrderAllpassChain (const float* left, const float* right, float gain, const LineBlock& comb,
                                         const float* c, float* s, const LineBlock* lines, int count, float* out)
    {
        const MonoCombInput input { left, right, gain, comb };
        if (input.combRunsVectors() && input.combWhole())
            firstOrderChainOf (c, s, lines, count, WholeCombInput (input), out);
        else if (input.combRunsVectors())
            firstOrderChainOf (c, s, lines, count, input, out);
        else
        {
            input.fill (out);
            firstOrderChainOf (c, s, lines, count, BlockInput { out }, out);
        }
    }

    void firstOrderAllpassChain (const float* in, const float* c, float* s, const LineBlock* lines, int count,
                                 float* out)
    {
        firstOrderChainOf (c, s, lines, count, BlockInput { in }, out);
    }

    // One channel's taps (PlateKernels::taps[ch], unrolled) x wetGain + dry x
    // dryGain, its sources and sum in registers for the whole block. A tap
    // of unit gain costs an add, where a multiply-add by one would give the
    // same sum; x (-g) is -(x g), so every sum is as with each tap's gain.
    // (Both channels side by side need more registers than there are: their
    // sources and gains went to the stack and came back for every vector.)
    // The AVX2 set sums a channel's taps by their gain: groups of the added
    // and subtracted taps of unit gain, then of the weighted ones.
    constexpr int unitGroups = 0, weightedGroups = 2;

    template <int ch>
    constexpr int tapGroup (int i) noexcept
    {
        const auto& tap = PlateKernels::taps[ch][i];
        return (tap.weighted ? weightedGroups : unitGroups) + (tap.subtracted ? 1 : 0);
    }

    template <int ch>
    constexpr bool firstOfGroup (int i) noexcept
    {
        for (int j = 0; j < i; ++j)
            if (tapGroup<ch> (j) == tapGroup<ch> (i))
                return false;
        return true;
    }

    template <int ch>
    constexpr bool groupUsed (int group) noexcept
    {
        for (int i = 0; i < PlateKernels::tapsPerChannel; ++i)
            if (tapGroup<ch> (i) == group)
                return true;
        return false;
    }

    // The added group less the subtracted one (first, first + 1).
    template <int ch>
    inline vf groupDifference (const vf* sums, int first) noexcept
    {
        if (groupUsed<ch> (first))
            return groupUsed<ch> (first + 1) ? sums[first] - sums[first + 1] : sums[first];
        return groupUsed<ch> (first + 1) ? -sums[first + 1] : vf {};
    }

    template <int ch>
    void channelOutput (float* out, const TapRead* lines, const int* delays, float weight, float wetGain,
                        const float* dry, float dryGain) noexcept
    {
        constexpr int n = PlateKernels::tapsPerChannel;
        constexpr const PlateKernels::OutputTap* taps = PlateKernels::taps[ch];
        alignas (64) float scratch[n][blockSize];
        const float* sources[n];
#pragma GCC unroll 8
        for (int i = 0; i < n; ++i)
        {
            const TapRead& line = lines[taps[i].line];
            sources[i] = tapSamplesCopyOutOfLine (line.buffer, line.mask, (line.start - delays[i]) & line.mask,
                                                  scratch[i]);
        }

        const vf w = vf {} + weight;
        for (int k = 0; k < blockSize; k += W)
        {
#if KERNEL_FMA
            // Four sums of a gain each (1, -1, the weight and its negative),
            // each kept in the table's order, then (unit - its negatives) +
            // weight x (weighted - theirs): one multiply-add for the weighted
            // taps and chains of two or three adds instead of seven steps.
            vf sums[4];
#pragma GCC unroll 8
            for (int i = 0; i < n; ++i)
            {
                const vf x = load (sources[i] + k);
                const int g = tapGroup<ch> (i);
                sums[g] = firstOfGroup<ch> (i) ? x : sums[g] + x;
            }
            const vf unit = groupDifference<ch> (sums, unitGroups);
            const vf acc = groupUsed<ch> (weightedGroups) || groupUsed<ch> (weightedGroups + 1)
                               ? unit + groupDifference<ch> (sums, weightedGroups) * w
                               : unit;
#else
            vf acc {};
#pragma GCC unroll 8
            for (int i = 0; i < n; ++i)
            {
                const vf x = load (sources[i] + k);
                const vf term = taps[i].weighted ? x * w : x;
                if (i == 0)
                    acc = taps[i].subtracted ? -term : term;
                else
                    acc = taps[i].subtracted ? acc - term : acc + term;
            }
#endif
            store (out + k, acc * wetGain + load (dry + k) * dryGain);
        }
    }

    void outputTaps (float* const* outs, const TapRead* lines, const int* delays, float weight, int channels,
                     float wetGain, const float* const* dry, float dryGain)
    {
        channelOutput<0> (outs[0], lines, delays, weight, wetGain, dry[0], dryGain);
        if (channels > 1)
            channelOutput<1> (outs[1], lines, delays + PlateKernels::tapsPerChannel, weight, wetGain, dry[1], dryGain);
    }

    // Two second-order sections (as biquad, one per lane of a pair), then the
    // taps (which do not wait for them). Where the pair runs in steps
    // (biquadPair; a decay shelf's real poles as two first-order sections,
    // FactoredPair, here inline) the steps are bound by their own
    // operations: taps beside them (rather than after) filled no wait.
    void shelvesAndOutputTaps (const float* const* c, float* const* st, float* const* blocks, PairStepCache* steps,
                               float* const* outs, const TapRead* lines, const int* delays, float weight,
                               int channels, float wetGain, const float* const* dry, float dryGain)
    {
        float* const sl = st[0];
        float* const sr = st[1];
        float* const left = blocks[0];
        float* const right = blocks[1];
        bool shelved = false;
#if KERNEL_FMA
        if constexpr (W == 8)
            if (steps->kind == PairStepCache::factored)
            {
                FactoredPair pair = factoredPairOfSections (steps->form, sl, sr);
                for (int k = 0; k < blockSize; k += W)
                    pair.step (left + k, right + k, left + k, right + k);
                finishSections (pair, sl, sr);
                shelved = true;
            }
        if (! shelved && steps->kind != PairStepCache::runsPlain)
        {
            kernelSet.biquadPair (c, st, blocks, blocks, blockSize, steps);
            shelved = true;
        }
#else
        (void) steps;
#endif
        if (! shelved)
        {
            const float* const l = c[0];
            const float* const r = c[1];
            const v4 b0 = { l[0], r[0], 0, 0 }, b1 = { l[1], r[1], 0, 0 }, b2 = { l[2], r[2], 0, 0 };
            const v4 a1 = { l[3], r[3], 0, 0 }, a2 = { l[4], r[4], 0, 0 };
            v4 x1 = { sl[0], sr[0], 0, 0 }, x2 = { sl[1], sr[1], 0, 0 };
            v4 y1 = { sl[2], sr[2], 0, 0 }, y2 = { sl[3], sr[3], 0, 0 };
            for (int n = 0; n < blockSize; ++n)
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
            sl[0] = x1[0]; sl[1] = x2[0]; sl[2] = y1[0]; sl[3] = y2[0];
            sr[0] = x1[1]; sr[1] = x2[1]; sr[2] = y1[1]; sr[3] = y2[1];
        }
        outputTaps (outs, lines, delays, weight, channels, wetGain, dry, dryGain);
    }

    // The modulated allpass's input: a + b x gain.
    struct MixedInput
    {
        const float* a;
        const float* b;
        float gain;
        vf vector (int k) const noexcept { return load (a + k) + load (b + k) * gain; }
        float sample (int k) const noexcept { return a[k] + b[k] * gain; }
    };

    std::int32_t modulatedAllpassMix (float* b, int mask, int r, int w, std::int32_t offset, std::int32_t step,
                                      float g, const float* inA, const float* inB, float bGain, float* out)
    {
        return modulatedAllpassOf (b, mask, r, w, offset, step, g, MixedInput { inA, inB, bGain }, out);
    }
}

const PlateKernels plateKernelSet = {
    modulatedAllpassMix, outputTaps, shelvesAndOutputTaps, monoCombFirstOrderAllpassChain, firstOrderAllpassChain
};
} // namespace KERNEL_NAMESPACE
