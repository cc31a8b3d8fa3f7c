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

    // Both channels' sums side by side, so that their chains overlap, a
    // vector of each at a time: the sums stay in registers. At most eight
    // taps per channel. beside (k) runs before the sums of samples k ..
    // k + W - 1: other work whose waits the sums fill.
    template <int channels, int fixedCount, typename Beside>
    void tapsWetDryOf (float* const* outs, const TapRead* t, int count, float wetGain, const float* const* dry,
                       float dryGain, Beside&& beside)
    {
        constexpr int V = blockSize / W, maxTaps = PlateKernels::maxWetDryTaps;
        if constexpr (fixedCount > 0)
            count = fixedCount;
        const int used = smallest (count, maxTaps);
        alignas (64) float scratch[channels][maxTaps][blockSize];
        const float* sources[channels][maxTaps];
        float gains[channels][maxTaps];
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < used; ++i)
            {
                const TapRead& tap = t[ch * count + i];
                sources[ch][i] = tapSamples (tap.buffer, tap.mask, tap.start, scratch[ch][i]);
                gains[ch][i] = tap.gain;
            }

        for (int v = 0; v < V; ++v)
        {
            const int k = v * W;
            beside (k);
            vf acc[channels] {};
            for (int ch = 0; ch < channels; ++ch)
                if (used > 0)
                    acc[ch] = load (sources[ch][0] + k) * gains[ch][0];
            for (int i = 1; i < used; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    acc[ch] = acc[ch] + load (sources[ch][i] + k) * gains[ch][i];
            for (int ch = 0; ch < channels; ++ch)
                store (outs[ch] + k, acc[ch] * wetGain + load (dry[ch] + k) * dryGain);
        }
    }

    void tapsWetDry (float* const* outs, const TapRead* t, int count, int channels, float wetGain,
                     const float* const* dry, float dryGain)
    {
        const auto nothing = [] (int) {};
        if (channels > 1 && count == PlateKernels::usualTaps)
            tapsWetDryOf<2, PlateKernels::usualTaps> (outs, t, count, wetGain, dry, dryGain, nothing);
        else if (channels > 1)
            tapsWetDryOf<2, 0> (outs, t, count, wetGain, dry, dryGain, nothing);
        else
            tapsWetDryOf<1, 0> (outs, t, count, wetGain, dry, dryGain, nothing);
    }

    // Two second-order sections (as biquad, one per lane of a pair) run
    // sample by sample, their recursion's wait filled with the taps' sums
    // (as tapsWetDry), a vector of each channel after every W samples.
    // Where the pair runs in steps (biquadPair: a decay shelf's real poles
    // as two first-order sections, which wait once per eight samples), the
    // taps go beside its steps, or follow it.
    void shelvesAndTaps (const float* const* c, float* const* st, float* const* blocks, PairStepCache* steps,
                         float* const* outs, const TapRead* t, int count, int channels, float wetGain,
                         const float* const* dry, float dryGain)
    {
#if KERNEL_FMA
        if constexpr (W == 8)
            if (steps->kind == PairStepCache::factored && channels > 1 && count == PlateKernels::usualTaps)
            {
                float* const sl = st[0];
                float* const sr = st[1];
                float x1[2] = { sl[0], sr[0] }, x2[2] = { sl[1], sr[1] };
                float y1[2] = { sl[2], sr[2] }, y2[2] = { sl[3], sr[3] };
                FactoredPair pair (steps->form, x1, x2, y1, y2);
                float* const left = blocks[0];
                float* const right = blocks[1];
                const auto shelveStep = [&] (int k) { pair.step (left + k, right + k, left + k, right + k); };
                tapsWetDryOf<2, PlateKernels::usualTaps> (outs, t, count, wetGain, dry, dryGain, shelveStep);
                pair.finish (x1, x2, y1, y2);
                sl[0] = x1[0]; sl[1] = x2[0]; sl[2] = y1[0]; sl[3] = y2[0];
                sr[0] = x1[1]; sr[1] = x2[1]; sr[2] = y1[1]; sr[3] = y2[1];
                return;
            }
        if (steps->kind != PairStepCache::runsPlain)
        {
            kernelSet.biquadPair (c, st, blocks, blocks, blockSize, steps);
            tapsWetDry (outs, t, count, channels, wetGain, dry, dryGain);
            return;
        }
#else
        (void) steps;
#endif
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
    modulatedAllpassMix, tapsWetDry, shelvesAndTaps, monoCombFirstOrderAllpassChain, firstOrderAllpassChain
};
} // namespace KERNEL_NAMESPACE
