/*
 * Runs one stage of a uniformly partitioned FFT convolution. The response is cut into partitions
 * of a samples, each kept as a spectrum of 2a floats. Each frame of input is transformed once,
 * multiplied against all partitions, and summed into accumulators that fall due one partition
 * apart. The stage's work is spread over the a / block calls of one cycle. loadImpulse fills a
 * spare spectrum set and publishes it through exchange.
 */
#include "dsp-library/convolution/ConvolverStage.h"
#include "engine/dsp/Levels.h"
#include "dsp-library/fft/RealFft.h"

#include <algorithm>
#include <cstring>

namespace
{
    int largestPowerOfTwoNotAbove (int v) noexcept
    {
        int p = 1;
        while (p * 2 <= v)
            p *= 2;
        return p;
    }
}

bool ConvolverStage::configure (int partitionSize, int sampleCount, int block)
{
    if (! isPowerOfTwo (partitionSize) || ! isPowerOfTwo (block) || partitionSize < 2
        || partitionSize % block != 0 || sampleCount < 1)
        return false;

    // Lay the tasks out first: a layout that does not fit changes nothing.
    ConvolverStage candidate;
    candidate.a = partitionSize;
    candidate.transformSize = 2 * partitionSize;
    // For example, a = 128 and 1000 samples give 8 partitions, a 24-sample zero tail and, with
    // 32-sample blocks, 4 calls per cycle.
    candidate.partitions = (sampleCount + partitionSize - 1) / partitionSize;
    candidate.tail = candidate.partitions * partitionSize - sampleCount;
    candidate.calls = partitionSize / block;
    candidate.blockSize = block;
    candidate.steps = RealFft::stepCount (candidate.transformSize);
    candidate.tasks.allocate (candidate.calls);
    if (! candidate.planTasks())
        return false;

    plan.build (candidate.transformSize);
    a = candidate.a;
    transformSize = candidate.transformSize;
    partitions = candidate.partitions;
    tail = candidate.tail;
    length = sampleCount;
    calls = candidate.calls;
    blockSize = block;
    steps = candidate.steps;
    tasks = std::move (candidate.tasks);

    const int spectrumFloats = partitions * transformSize;
    inputs[0].allocate (a);
    inputs[1].allocate (a);
    output.allocate (a);
    work.allocate (transformSize);
    accumulators.allocate (spectrumFloats);
    for (auto& set : spectra)
        set.allocate (spectrumFloats);
    exchange.reset();
    current = exchange.audioSet();
    reset();
    return true;
}

// a >= 2048: S forward steps, the products in the M = C - 2S calls between,
// S inverse steps. The products are counted in complex bins, a per partition:
// chunks of f bins (the largest power of two not above the even share) and
// then of g = 2f, switching at F so that the chunks fill the M calls.
bool ConvolverStage::planTasks() noexcept
{
    for (int i = 0; i < calls; ++i)
        tasks[i] = Task {};

    // A single call does the transform, the products and the inverse itself, so it needs no plan.
    if (calls == 1)
        return true;

    if (a < steppedPartitionSize)
    {
        // Whole products, an even share per call; the remainder goes to
        // calls 1 + j floor (C / r), which keeps it off the transform calls
        // as far as it can.
        const int share = partitions / calls;
        const int remainder = partitions % calls;
        for (int i = 0; i < calls; ++i)
            tasks[i].argument = share;
        // For example, 10 partitions over 4 calls: share 2, remainder 2, and the extra partitions
        // go to calls 1 and 3, giving 2, 3, 2, 3.
        for (int j = 0; j < remainder; ++j)
            tasks[1 + j * (calls / remainder)].argument += 1;
        return true;
    }

    const int middle = calls - 2 * steps;
    if (middle < 1)
        return false;
    for (int s = 0; s < steps; ++s)
    {
        tasks[s] = Task { TaskKind::forwardStep, s, 0 };
        tasks[calls - steps + s] = Task { TaskKind::inverseStep, s, 0 };
    }

    // Every bin of every partition, including those of a zero tail.
    const long long totalBins = (long long) partitions * a;
    const long long share = totalBins / middle;
    // A chunk must stay inside one partition.
    if (share >= a)
        return false;
    const int f = share < 2 ? 1 : largestPowerOfTwoNotAbove ((int) share);
    const int g = 2 * f;
    // switchAt is a whole number of partitions, and f, g and a are powers of two, so no chunk
    // crosses a partition. With a = 2048, 4 partitions and M = 50: share 163, f = 128, g = 256,
    // switchAt = 2048 times ((50 - 32) / 8) = 4096, giving 32 chunks then 16, so 48 calls.
    const long long switchAt = (long long) a * ((middle - totalBins / g) / (a / g));

    int call = steps;
    for (long long s = 0; s < totalBins;)
    {
        const int bins = s < switchAt ? f : g;
        // Chunks reaching the inverse steps mean the products do not fit the middle calls.
        if (call >= calls - steps)
            return false;
        const int offset = (int) (s % a);
        tasks[call++] = Task { offset == 0 ? TaskKind::partitionStart : TaskKind::partitionRange, bins, offset };
        s += bins;
    }
    return true;
}

void ConvolverStage::loadSet (int set, const float* samples, int available) noexcept
{
    for (int p = 0; p < partitions; ++p)
    {
        float* target = spectrum (set, p);
        std::memset (target, 0, sizeof (float) * (size_t) transformSize);
        // The last partition takes only what remains. The second half of each frame stays zero,
        // since the output keeps the second half of the inverse.
        const int count = std::max (0, std::min (a, available - p * a));
        if (count > 0)
            std::memcpy (target, samples + (size_t) p * (size_t) a, sizeof (float) * (size_t) count);
        plan.forward (target);
    }
}

void ConvolverStage::copySet (int set, const ConvolverStage& other, int otherSet) noexcept
{
    std::memcpy (spectra[set].data(), other.spectra[otherSet].data(),
                 sizeof (float) * (size_t) partitions * (size_t) transformSize);
}

void ConvolverStage::loadImpulse (const float* samples) noexcept
{
    if (partitions == 0)
        return;
    loadSet (exchange.loaderSet(), samples, length);
    exchange.publish();
}

bool ConvolverStage::copyImpulseFrom (const ConvolverStage& other) noexcept
{
    // Copying needs equal a and partitions, since a set holds partitions times transformSize
    // floats.
    if (&other == this || other.a != a || other.partitions != partitions || partitions == 0)
        return false;
    copySet (exchange.loaderSet(), other, other.exchange.newestSet());
    exchange.publish();
    return true;
}

void ConvolverStage::reset() noexcept
{
    // History and accumulators are cleared; the loaded spectra stay.
    inputs[0].clear();
    inputs[1].clear();
    output.clear();
    work.clear();
    accumulators.clear();
    position = 0;
    inputIndex = 0;
    call = 0;
    progress = 0;
}

void ConvolverStage::process (float* out, const float* in) noexcept
{
    if (partitions == 0)
    {
        std::memset (out, 0, sizeof (float) * (size_t) blockSize);
        return;
    }

    if (exchange.take())
        current = exchange.audioSet();
    const size_t half = sizeof (float) * (size_t) a;

    if (calls == 1)
    {
        // The previous block and this one form the frame. Partition i is added into slot(position
        // + i), which is inverted i blocks later. The slot falling due after the others is zeroed
        // first.
        float* previous = inputs[0].data();
        std::memcpy (work.data(), previous, half);
        std::memcpy (work.data() + a, in, half);
        std::memcpy (previous, in, half);
        plan.forward (work.data());
        std::memset (slot (position + partitions - 1), 0, 2 * half);
        for (int i = 0; i < partitions; ++i)
            spectrumMultiplyAdd (slot (position + i), work.data(), spectrum (current, i), a);
        float* result = slot (position);
        plan.inverseScaled (result);
        std::memcpy (out, result + a, half);
        position = (position + 1) % partitions;
        return;
    }

    const bool stepped = a >= steppedPartitionSize;
    if (call == 0)
    {
        // The older full buffer and the one just filled form the frame, and flipping inputIndex
        // sends new blocks to the older buffer. Input from one cycle is transformed in the next
        // and heard in the cycle after, so this path lags by 2a samples.
        std::memcpy (work.data(), inputs[inputIndex ^ 1].data(), half);
        std::memcpy (work.data() + a, inputs[inputIndex].data(), half);
        inputIndex ^= 1;
        std::memset (slot (position + partitions - 1), 0, 2 * half);
        // progress counts the partition being multiplied. In the stepped plan each partitionStart
        // advances it before use, hence -1.
        progress = stepped ? -1 : 0;
        if (! stepped)
            plan.forward (work.data());
    }

    std::memcpy (inputs[inputIndex].data() + call * blockSize, in, sizeof (float) * (size_t) blockSize);

    const Task& t = tasks[call];
    if (stepped)
    {
        switch (t.kind)
        {
            case TaskKind::forwardStep:
                plan.forwardStep (work.data(), t.argument);
                break;
            case TaskKind::inverseStep:
                plan.inverseStep (slot (position), t.argument);
                break;
            case TaskKind::partitionStart:
                ++progress;
                spectrumMultiplyAdd (slot (progress + position), work.data(), spectrum (current, progress), t.argument);
                break;
            case TaskKind::partitionRange:
            {
                // Offsets count complex bins, which take two floats each.
                const int first = 2 * t.offset;
                spectrumMultiplyAddRange (slot (progress + position) + first, work.data() + first,
                                          spectrum (current, progress) + first, t.argument);
                break;
            }
            case TaskKind::none:
                break;
        }
    }
    else
    {
        for (int j = 0; j < t.argument; ++j, ++progress)
            spectrumMultiplyAdd (slot (progress + position), work.data(), spectrum (current, progress), a);
    }

    std::memcpy (out, output.data() + call * blockSize, sizeof (float) * (size_t) blockSize);

    if (call == calls - 1)
    {
        float* result = slot (position);
        if (! stepped)
            plan.inverseScaled (result);
        // In the stepped plan the last inverse steps have already turned the slot back into
        // samples.
        std::memcpy (output.data(), result + a, half);
    }

    if (++call == calls)
    {
        call = 0;
        position = (position + 1) % partitions;
    }
}
