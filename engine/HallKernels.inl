// The hall's fused passes (HallKernels.h), written once for both sets on
// the kernels' shared primitives; built by the set files of this folder.
#include "engine/HallKernels.h"
#include "engine/dsp/KernelPrimitives.inl"

namespace KERNEL_NAMESPACE
{
namespace
{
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

    void tapsAllpass (float* out, const TapRead* t, int count, const LineBlock& line)
    {
        if (count < 1 || count > HallKernels::maxAllpassTaps || ! allpassRunsVectors (line))
        {
            kernelSet.taps (out, t, count, true);
            runLine<true> (line.buffer, line.mask, line.read, line.write, line.gain, out, out);
            return;
        }

        alignas (64) float scratch[HallKernels::maxAllpassTaps][blockSize];
        const float* sources[HallKernels::maxAllpassTaps];
        for (int i = 0; i < count; ++i)
            sources[i] = tapSamples (t[i].buffer, t[i].mask, t[i].start, scratch[i]);

        for (int k = 0; k < blockSize; k += W)
        {
            vf x = load (sources[0] + k) * t[0].gain;
            for (int i = 1; i < count; ++i)
                x = x + load (sources[i] + k) * t[i].gain;
            store (out + k, allpassVector (line, k, x));
        }
    }
}

const HallKernels hallKernelSet = { rampedTaps, lineTaps, tapsAllpass };
} // namespace KERNEL_NAMESPACE
