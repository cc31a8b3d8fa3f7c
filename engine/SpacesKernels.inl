// The spaces and source reverbs' fused passes (SpacesKernels.h), written once for both
// sets on the kernels' shared primitives; built by the set files of this
// folder.
#include "engine/dsp/KernelPrimitives.inl"
#include "engine/SpacesKernels.h"

namespace KERNEL_NAMESPACE
{
namespace
{
    // A delay's block is read before it is written (as DelayLine::process
    // does for a delay of a block or more); W samples at a time where the
    // write lands on none of the block's reads and both lie in one piece.
    inline bool spacesDelayRunsVectors (const LineBlock& l) noexcept
    {
        const int size = l.mask + 1;
        const int distance = (l.write - l.read) & l.mask;
        return l.read + blockSize <= size && l.write + blockSize <= size && distance >= blockSize
               && distance <= size - blockSize;
    }

    // out = in delayed, as DelayLine::process: a delay shorter than a block
    // reads samples of the block it writes, so those go in first.
    inline void spacesDelayBlock (const LineBlock& l, const float* in, float* out) noexcept
    {
        const int distance = (l.write - l.read) & l.mask;
        if (distance < blockSize)
            for (int k = 0; k < blockSize; ++k)
                l.buffer[(l.write + k) & l.mask] = in[k];
        ringBlockRead (out, l.buffer, l.mask, l.read);
        if (distance >= blockSize)
            ringBlockWrite (l.buffer, l.mask, l.write, in);
    }

    // A channel's allpass input: the loop plus the diffused input.
    struct SpacesLoopInput
    {
        const float* loop;
        const float* w;
        vf vector (int k) const noexcept { return load (loop + k) + load (w + k); }
        float sample (int k) const noexcept { return loop[k] + w[k]; }
    };

    // One channel whose lines may lie anywhere (across their rings' ends,
    // modulated or not), its allpass and delay into its loop. Inlined: a
    // call would take the passes' sums out of registers for the whole pass.
    __attribute__ ((always_inline)) inline void spacesChannelAnyPlace (const float* w, SpacesChannelBlock& ch)
    {
        alignas (64) float x[blockSize];
        const LineBlock& a = ch.allpass;
        const LineBlock& d = ch.delay;
        const bool delayVectors = spacesDelayRunsVectors (d);
        const bool direct = ch.modulated && delayVectors;
        if (ch.modulated)
        {
            ch.offset = modulatedAllpassOf (a.buffer, a.mask, a.read, a.write, ch.offset, ch.step, a.gain,
                                            SpacesLoopInput { ch.loop, w }, direct ? d.buffer + d.write : x);
        }
        else
        {
            for (int k = 0; k < blockSize; k += W)
                store (x + k, load (ch.loop + k) + load (w + k));
            runLine<true> (a.buffer, a.mask, a.read, a.write, a.gain, x, x);
        }

        if (delayVectors)
        {
            for (int k = 0; k < blockSize; k += W)
            {
                const vf out = load (d.buffer + d.read + k);
                if (! direct)
                    store (d.buffer + d.write + k, load (x + k));
                store (ch.loop + k, out);
            }
            return;
        }
        spacesDelayBlock (d, x, ch.loop);
    }

    // A plain allpass and its delay in vectors, both blocks in one piece,
    // into the loop and the sum.
    __attribute__ ((always_inline)) inline void spacesPlainChannel (const float* w, const SpacesChannelBlock& ch,
                                                                    vf* acc, float gain)
    {
        constexpr int V = blockSize / W;
        const LineBlock& a = ch.allpass;
        const LineBlock& d = ch.delay;
        // The places taken once: read through the blocks, they would be
        // read again after every store, which may alias them.
        const float* const allpassRead = a.buffer + a.read;
        float* const allpassWrite = a.buffer + a.write;
        const vf allpassGain = vf {} + a.gain;
        const float* const delayRead = d.buffer + d.read;
        float* const delayWrite = d.buffer + d.write;
        float* const loop = ch.loop;
        for (int v = 0; v < V; ++v)
        {
            const int k = v * W;
            const vf y = allpassAt (allpassRead + k, allpassWrite + k, allpassGain, load (loop + k) + load (w + k));
            const vf out = load (delayRead + k);
            store (delayWrite + k, y);
            store (loop + k, out);
            acc[v] = acc[v] + out * gain;
        }
    }

    void spacesChannels (const float* w, SpacesChannelBlock* list, int count, float* sum, float gain)
    {
        constexpr int V = blockSize / W;

        vf acc[V];
        for (int v = 0; v < V; ++v)
            acc[v] = load (sum + v * W);

        for (int c = 0; c < count; ++c)
        {
            SpacesChannelBlock& ch = list[c];
            if (! ch.modulated && spacesDelayRunsVectors (ch.delay) && allpassRunsVectors (ch.allpass))
            {
                spacesPlainChannel (w, ch, acc, gain);
                continue;
            }

            spacesChannelAnyPlace (w, ch);
            for (int v = 0; v < V; ++v)
                acc[v] = acc[v] + load (ch.loop + v * W) * gain;
        }

        for (int v = 0; v < V; ++v)
            store (sum + v * W, acc[v]);
    }

    // A line's block of writes lies in one piece.
    inline bool writesInOnePiece (const LineBlock& l) noexcept { return l.write + blockSize <= l.mask + 1; }

    // Each channel's path decided by KeptSideBlocks but where its writes lie.
    void spacesChannelsDecided (const float* w, SpacesChannelBlock* list, int count, float* sum, float gain)
    {
        constexpr int V = blockSize / W;

        vf acc[V];
        for (int v = 0; v < V; ++v)
            acc[v] = load (sum + v * W);

        for (int c = 0; c < count; ++c)
        {
            SpacesChannelBlock& ch = list[c];
            const bool modulated = (c & 1) != 0;
            if (__builtin_expect (! writesInOnePiece (ch.delay) || (! modulated && ! writesInOnePiece (ch.allpass)), 0))
            {
                spacesChannelAnyPlace (w, ch);
                for (int v = 0; v < V; ++v)
                    acc[v] = acc[v] + load (ch.loop + v * W) * gain;
                continue;
            }
            const LineBlock& a = ch.allpass;
            const LineBlock& d = ch.delay;
            const float* const delayRead = d.buffer + d.read;
            float* const delayWrite = d.buffer + d.write;
            float* const loop = ch.loop;

            if (modulated)
            {
                // Straight into the delay's block, which is then read.
                ch.offset = modulatedAllpassOf (a.buffer, a.mask, a.read, a.write, ch.offset, ch.step, a.gain,
                                                SpacesLoopInput { loop, w }, delayWrite);
                for (int v = 0; v < V; ++v)
                {
                    const vf out = load (delayRead + v * W);
                    store (loop + v * W, out);
                    acc[v] = acc[v] + out * gain;
                }
                continue;
            }

            spacesPlainChannel (w, ch, acc, gain);
        }

        for (int v = 0; v < V; ++v)
            store (sum + v * W, acc[v]);
    }

    void spacesLineTaps (float* out, const float* buffer, int mask, int base, const int* delays, const float* gains,
                         int count, int reach)
    {
        constexpr int V = blockSize / W;
        vf acc[V];
        for (int v = 0; v < V; ++v)
            acc[v] = vf {};
        if (reach <= base && base + blockSize <= mask + 1)
            addTapsInOnePiece (acc, buffer + base, delays, gains, count);
        else
            addLineTaps (acc, buffer, mask, base, delays, gains, count);
        for (int v = 0; v < V; ++v)
            store (out + v * W, acc[v]);
    }

    void spacesMix (float* left, float* right, const float* sumLeft, const float* sumRight, float near, float far)
    {
        // Every load before the first store: through the plug-in, with some
        // builds' layout, a later vector's load waited for the stores before
        // it (1.8 % of the block in this pass).
        constexpr int V = blockSize / W;
        vf outLeft[V], outRight[V];
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v)
        {
            const vf l = load (sumLeft + v * W), r = load (sumRight + v * W);
            outLeft[v] = load (left + v * W) + l * near + r * far;
            outRight[v] = load (right + v * W) + l * far + r * near;
        }
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v)
        {
            store (left + v * W, outLeft[v]);
            store (right + v * W, outRight[v]);
        }
    }

    void spacesTone (const float* design, float* state, const ToneBlockForm& form, const float* in, float* out)
    {
#if KERNEL_FMA
        static_assert (W == ToneBlockForm::span, "the tone's eights are the AVX2 set's vectors");
        constexpr int V = blockSize / W;

        // Every feed-forward term first (they wait on nothing), each vector's
        // inputs one and two samples back from the vector before it.
        const vf b0 = vf {} + design[0], b1 = vf {} + design[1], b2 = vf {} + design[2];
        __m256 before = _mm256_setr_ps (0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, state[1], state[0]);
        vf terms[V];
        for (int v = 0; v < V; ++v)
        {
            const __m256 x = load (in + v * W);
            const __m256 across = _mm256_permute2f128_ps (before, x, 0x21);
            terms[v] = b2 * (vf) delayed<2> (x, across) + (b1 * (vf) delayed<1> (x, across) + b0 * (vf) x);
            before = x;
        }
        state[0] = before[W - 1];
        state[1] = before[W - 2];

        // Lane k of v in every lane (vpermps), which both compilers build.
        const auto lane = [] (vf v, int k) { return (vf) _mm256_permutevar8x32_ps ((__m256) v, _mm256_set1_epi32 (k)); };
        vf last = vf {} + state[2], lastButOne = vf {} + state[3];
        for (int v = 0; v < V; ++v)
        {
            // Two sums side by side, so that neither chain is eight long.
            const vf t = terms[v];
            vf even = load (form.fromInput[0]) * lane (t, 0);
            vf odd = load (form.fromInput[1]) * lane (t, 1);
            for (int j = 2; j < W; j += 2)
            {
                even = load (form.fromInput[j]) * lane (t, j) + even;
                odd = load (form.fromInput[j + 1]) * lane (t, j + 1) + odd;
            }
            const vf y = load (form.fromLast) * last + (load (form.fromStep) * (last - lastButOne) + (even + odd));
            store (out + v * W, y);
            last = lane (y, W - 1);
            lastButOne = lane (y, W - 2);
        }
        state[2] = last[0];
        state[3] = lastButOne[0];
#else
        (void) form;
        kernelSet.biquad (design, state, in, out);
#endif
    }
}

const SpacesKernels spacesKernelSet = { spacesChannels, spacesChannelsDecided, spacesLineTaps, spacesMix, spacesTone };
} // namespace KERNEL_NAMESPACE
