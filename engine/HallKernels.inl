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

    // tapsAllpass for a count known here: the sources, gains and the line's
    // places held in registers (the stores may alias anything, so fields
    // read through pointers would be read again for every vector). The sum
    // is formed the same way whether the allpass then runs on vectors or
    // across its line's wrap, so that both round alike.
    template <int count>
    void tapsAllpassOf (float* out, const TapRead* t, const LineBlock& line)
    {
        alignas (64) float scratch[count][blockSize];
        const float* sources[count];
        float gains[count];
        for (int i = 0; i < count; ++i)
        {
            sources[i] = tapSamples (t[i].buffer, t[i].mask, t[i].start, scratch[i]);
            gains[i] = t[i].gain;
        }
        const auto sum = [&] (int k) noexcept
        {
            vf x = load (sources[0] + k) * gains[0];
            for (int i = 1; i < count; ++i)
                x = x + load (sources[i] + k) * gains[i];
            return x;
        };

        if (__builtin_expect (! allpassRunsVectors (line), 0))
        {
            for (int k = 0; k < blockSize; k += W)
                store (out + k, sum (k));
            runLine<true> (line.buffer, line.mask, line.read, line.write, line.gain, out, out);
            return;
        }

        const float* const read = line.buffer + line.read;
        float* const write = line.buffer + line.write;
        const vf g = vf {} + line.gain;
        for (int k = 0; k < blockSize; k += W)
            store (out + k, allpassAt (read + k, write + k, g, sum (k)));
    }

    void tapsAllpass (float* out, const TapRead* t, int count, const LineBlock& line)
    {
        static_assert (HallKernels::maxAllpassTaps == 4, "a case for every count");
        switch (count)
        {
            case 1:  tapsAllpassOf<1> (out, t, line); return;
            case 2:  tapsAllpassOf<2> (out, t, line); return;
            case 3:  tapsAllpassOf<3> (out, t, line); return;
            case 4:  tapsAllpassOf<4> (out, t, line); return;
            default: break;
        }
        kernelSet.taps (out, t, count, true);
        runLine<true> (line.buffer, line.mask, line.read, line.write, line.gain, out, out);
    }
}

const HallKernels hallKernelSet = { rampedTaps, lineTaps, tapsAllpass };
} // namespace KERNEL_NAMESPACE
