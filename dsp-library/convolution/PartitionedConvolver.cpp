/*
 * Splits one response across ConvolverStage objects whose partition sizes grow by the multipliers,
 * and sums their outputs each block. configure computes sizes, offsets and covered lengths, and
 * builds the new stages before replacing anything. Loads write the loader set of every stage and
 * then publish once. process takes the newest set for all stages before any of them runs.
 */
#include "dsp-library/convolution/PartitionedConvolver.h"

#include "engine/dsp/Levels.h"

#include <cstring>

namespace
{
    // Example: roundUp (100, 32) gives 128.
    int roundUp (int value, int step) noexcept { return (value + step - 1) / step * step; }
}

bool PartitionedConvolver::configure (int baseSize, int stageCount, const int* multipliers, int length, int blockSize)
{
    if (! isPowerOfTwo (blockSize) || blockSize > maxBlockSize || ! isPowerOfTwo (baseSize)
        || baseSize < blockSize || stageCount < 1 || stageCount > maxStages || length < 1 || multipliers == nullptr)
        return false;
    // multipliers[0] is read even for one stage, because firstCover uses it.
    const int multiplierCount = stageCount > 1 ? stageCount - 1 : 1;
    for (int i = 0; i < multiplierCount; ++i)
        if (! isPowerOfTwo (multipliers[i]) || multipliers[i] < 2)
            return false;

    int newSizes[maxStages] = {}, newOffsets[maxStages] = {}, counts[maxStages] = {};
    int newCount = stageCount;
    int end = 0;
    // Example: b = block = 32 and m[0] = 4 give 256, while b = 64 with block 32 gives 6 x 64 =
    // 384.
    const int firstCover = baseSize == blockSize ? 2 * multipliers[0] * baseSize : (2 * multipliers[0] - 2) * baseSize;
    newSizes[0] = baseSize;
    // One stage also when asked for one: it then covers the whole response.
    if (length <= firstCover || stageCount == 1)
    {
        newCount = 1;
        end = roundUp (length, baseSize);
        counts[0] = end;
    }
    else
    {
        counts[0] = firstCover;
        newOffsets[1] = firstCover;
        for (int i = 1; i < stageCount; ++i)
        {
            const long long size = (long long) multipliers[i - 1] * newSizes[i - 1];
            if (size > (1 << 20))
                return false;
            newSizes[i] = (int) size;
            // Example: stage 1 of size 128 at offset 256, with m[1] = 4, ends at 256 + 6 x 128 =
            // 1024.
            const long long next = i + 1 < stageCount ? newOffsets[i] + (2LL * multipliers[i] - 2) * newSizes[i] : 0;
            // The last stage, or the response ends before the next one would start.
            if (i == stageCount - 1 || length <= next)
            {
                // Last stage: L = 8192 with size 512 gives an end of 8192, so it covers 7168
                // samples, which is 14 partitions.
                end = roundUp (length, newSizes[i]);
                counts[i] = end - newOffsets[i];
                newCount = i + 1;
                break;
            }
            counts[i] = (int) (next - newOffsets[i]);
            newOffsets[i + 1] = (int) next;
        }
    }

    // The stages are built first, so a failed stage configure leaves the old stages in place.
    std::unique_ptr<ConvolverStage> newStages[maxStages];
    for (int i = 0; i < newCount; ++i)
    {
        newStages[i] = std::make_unique<ConvolverStage>();
        if (! newStages[i]->configure (newSizes[i], counts[i], blockSize))
            return false;
    }

    for (int i = 0; i < maxStages; ++i)
    {
        // Moving through all maxStages slots also empties the slots beyond newCount.
        stages[i] = std::move (newStages[i]);
        sizes[i] = newSizes[i];
        offsets[i] = newOffsets[i];
    }
    count = newCount;
    block = blockSize;
    responseLength = length;
    zeroPad = end - length;
    exchange.reset();
    for (int i = 0; i < count; ++i)
        stages[i]->useSet (exchange.audioSet());
    return true;
}

// The padding at the end of the last partition is read as zeros by the
// stage, so no padded copy of the response is needed.
void PartitionedConvolver::loadImpulse (const float* samples) noexcept
{
    if (count == 0)
        return;
    const int set = exchange.loaderSet();
    for (int i = 0; i < count; ++i)
        stages[i]->loadSet (set, samples + offsets[i], responseLength - offsets[i]);
    exchange.publish();
}

bool PartitionedConvolver::copyImpulseFrom (const PartitionedConvolver& other) noexcept
{
    if (&other == this || other.count != count || count == 0 || other.block != block)
        return false;
    for (int i = 0; i < count; ++i)
        if (other.sizes[i] != sizes[i] || other.offsets[i] != offsets[i]
            || other.stages[i]->partitionCount() != stages[i]->partitionCount())
            return false;
    // The other convolver's newest set is read without taking it.
    const int set = exchange.loaderSet(), otherSet = other.exchange.newestSet();
    for (int i = 0; i < count; ++i)
        stages[i]->copySet (set, *other.stages[i], otherSet);
    exchange.publish();
    return true;
}

void PartitionedConvolver::reset() noexcept
{
    for (int i = 0; i < count; ++i)
        stages[i]->reset();
}

void PartitionedConvolver::process (float* out, const float* in) noexcept
{
    if (count == 0)
    {
        std::memset (out, 0, sizeof (float) * (size_t) block);
        return;
    }

    if (exchange.take())
        for (int i = 0; i < count; ++i)
            stages[i]->useSet (exchange.audioSet());

    // The later stages first, so that out may be the input block itself.
    alignas (16) float later[maxBlockSize] = {};
    for (int i = 1; i < count; ++i)
    {
        stages[i]->process (scratch, in);
        for (int j = 0; j < block; ++j)
            later[j] += scratch[j];
    }
    stages[0]->process (out, in);
    for (int j = 0; j < block; ++j)
        out[j] += later[j];
}
