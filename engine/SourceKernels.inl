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

    // An allpass takes W samples at a time where its block lies in one
    // piece and its lanes are independent (as runLine).
    inline bool sourceAllpassRunsVectors (const LineBlock& l) noexcept
    {
        const int size = l.mask + 1;
        const int distance = (l.write - l.read) & l.mask;
        return l.read + blockSize <= size && l.write + blockSize <= size && (distance == 0 || distance >= W);
    }

    // W samples of an allpass, as runLine's vectors.
    inline vf sourceAllpassVector (const LineBlock& l, int k, vf x) noexcept
    {
        const vf y = load (l.buffer + l.read + k) - l.gain * x;
        store (l.buffer + l.write + k, l.gain * y + x);
        return y;
    }

    // acc += the taps in their order.
    inline void sourceAddTaps (vf* acc, const float* buffer, int mask, int base, const int* delays, const float* gains,
                               int count) noexcept
    {
        alignas (64) float scratch[blockSize];
        for (int i = 0; i < count; ++i)
        {
            const float* src = tapSamples (buffer, mask, (base - delays[i]) & mask, scratch);
            const float g = gains[i];
            for (int v = 0; v < sourceVectors; ++v)
                acc[v] = acc[v] + load (src + v * W) * g;
        }
    }

    // x through one allpass, in registers where its block allows.
    inline void sourceAllpassBlock (const LineBlock& l, vf* x) noexcept
    {
        if (sourceAllpassRunsVectors (l))
        {
            for (int v = 0; v < sourceVectors; ++v)
                x[v] = sourceAllpassVector (l, v * W, x[v]);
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
                          int count, const SourceTapList* lists, int numLists)
    {
        vf acc[sourceVectors];
        for (int v = 0; v < sourceVectors; ++v)
            acc[v] = load (out + v * W);
        sourceAddTaps (acc, buffer, mask, base, delays, gains, count);

        for (int list = 0; list < numLists; ++list)
        {
            const SourceTapList& l = lists[list];
            vf sum[sourceVectors];
            for (int v = 0; v < sourceVectors; ++v)
                sum[v] = vf {};
            sourceAddTaps (sum, buffer, mask, base, l.delays, l.gains, l.count);
            for (int d = 0; d < l.numDiffusers; ++d)
                sourceAllpassBlock (l.diffusers[d], sum);
            for (int v = 0; v < sourceVectors; ++v)
                acc[v] = acc[v] + sum[v];
        }

        for (int v = 0; v < sourceVectors; ++v)
            store (out + v * W, acc[v]);
    }

    void sourceAllpassChain (const LineBlock* lines, int count, const float* in, float* out)
    {
        bool vectors = true;
        for (int i = 0; i < count; ++i)
            vectors = vectors && sourceAllpassRunsVectors (lines[i]);

        if (vectors)
        {
            for (int v = 0; v < sourceVectors; ++v)
            {
                const int k = v * W;
                vf x = load (in + k);
                for (int i = 0; i < count; ++i)
                    x = sourceAllpassVector (lines[i], k, x);
                store (out + k, x);
            }
            return;
        }

        const float* from = in;
        for (int i = 0; i < count; ++i)
        {
            runLine<true> (lines[i].buffer, lines[i].mask, lines[i].read, lines[i].write, lines[i].gain, from, out);
            from = out;
        }
    }
}

const SourceKernels sourceKernelSet = { sourceEarlySide, sourceAllpassChain };
} // namespace KERNEL_NAMESPACE
