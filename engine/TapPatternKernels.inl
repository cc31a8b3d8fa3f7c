// The tap patterns' fused pass (TapPatternKernels.h), written once for both
// sets on the kernels' shared primitives; built by the set files of this folder.
#include "engine/dsp/KernelPrimitives.inl"
#include "engine/TapPatternKernels.h"

namespace KERNEL_NAMESPACE
{
namespace
{
    constexpr int patternVectors = blockSize / W;

    // acc += gain x the cubic read of a swept tap, vector by vector, with
    // modulatedTap's operations in its order.
    inline void addSwept (vf (&acc)[patternVectors], const float* b, int mask, int base, const SweptTapRead& tap) noexcept
    {
        const std::int32_t start = tap.start, step = tap.step;
        const float g = tap.gain;

        // The whole block at one integer part, away from the wrap.
        const auto last = (std::int32_t) ((std::uint32_t) start + (std::uint32_t) (blockSize - 1) * (std::uint32_t) step);
        const int first = start >> 16;
        const int p = (base - first) & mask;
        if (first == (last >> 16) && p >= 2 && p + blockSize <= mask)
        {
            vi offsets = start + laneIndices() * step;
            const std::int32_t stride = (std::int32_t) ((std::uint32_t) W * (std::uint32_t) step);
            const float* s = b + p;
            for (int v = 0; v < patternVectors; ++v)
            {
                const int k = v * W;
                const vf fraction = __builtin_convertvector (offsets & 0xffff, vf) * (1.0f / 65536.0f);
                acc[v] = acc[v] + cubic (load (s + k + 1), load (s + k), load (s + k - 1), load (s + k - 2), fraction) * g;
                offsets += stride;
            }
            return;
        }

        for (int v = 0; v < patternVectors; ++v)
        {
            const int k = v * W;
            const auto reads = cubicReads (start, step, k);
            const int firstHere = reads.integer[0];
            const int q = (base + k - firstHere) & mask;
            if (firstHere == reads.integer[W - 1] && q >= 2 && q + W <= mask)
            {
                const float* s = b + q;
                acc[v] = acc[v] + cubic (load (s + 1), load (s), load (s - 1), load (s - 2), reads.fraction) * g;
                continue;
            }
            for (int l = 0; l < W; ++l)
            {
                const int pl = (base + k + l - reads.integer[l]) & mask;
                acc[v][l] = acc[v][l] + cubic (b[(pl + 1) & mask], b[pl], b[(pl - 1) & mask], b[(pl - 2) & mask],
                                               reads.fraction[l]) * g;
            }
        }
    }

    void patternTaps (float* out, const float* b, int mask, int base, const int* positions, const float* gains,
                      float gain, int numFixed, const SweptTapRead* swept, int numSwept, bool overwrite)
    {
        alignas (64) float scratch[blockSize];
        vf acc[patternVectors];
        int i = 0;

        if (overwrite && numFixed > 0)
        {
            const float* src = tapSamples (b, mask, (base - positions[0]) & mask, scratch);
            const float g = gains[0] * gain;
            for (int v = 0; v < patternVectors; ++v)
                acc[v] = load (src + v * W) * g;
            i = 1;
        }
        else
        {
            for (int v = 0; v < patternVectors; ++v)
                acc[v] = load (out + v * W);
        }

        for (int s = 0; s < numSwept; ++s)
            addSwept (acc, b, mask, base, swept[s]);

        for (; i < numFixed; ++i)
        {
            const float* src = tapSamples (b, mask, (base - positions[i]) & mask, scratch);
            const float g = gains[i] * gain;
            for (int v = 0; v < patternVectors; ++v)
                acc[v] = acc[v] + load (src + v * W) * g;
        }

        for (int v = 0; v < patternVectors; ++v)
            store (out + v * W, acc[v]);
    }
}

const TapPatternKernels tapPatternKernelSet = { patternTaps };
} // namespace KERNEL_NAMESPACE
