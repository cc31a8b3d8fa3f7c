#include "engine/dsp/DelayLine.h"

#include "engine/dsp/Levels.h"
#include "engine/dsp/VectorKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
    // The longest buffer a line holds.
    constexpr int largestLength = 1 << 24;

    constexpr std::uintptr_t cacheLineBytes = 64;

    // One fetch per cache line of the span. An asm statement rather than
    // __builtin_prefetch: the compiler deletes a loop of those as a loop
    // without effects.
    void prefetchSpan (const float* first, int count) noexcept
    {
        const auto end = (std::uintptr_t) (first + count);
#pragma GCC unroll 4
        for (auto line = (std::uintptr_t) first & ~(cacheLineBytes - 1); line < end; line += cacheLineBytes)
        {
#if defined(__x86_64__) || defined(__i386__)
            asm volatile ("prefetcht0 %0" : : "m" (*(const char*) line));
#else
            __builtin_prefetch ((const void*) line);
#endif
        }
    }

    // samples of a ring from position on, wrapping at its end.
    void prefetchRing (const float* ring, int mask, int position, int samples) noexcept
    {
        const int count = std::min (samples, mask + 1);
        const int start = position & mask;
        const int first = std::min (count, mask + 1 - start);
        prefetchSpan (ring + start, first);
        if (count > first)
            prefetchSpan (ring, count - first);
    }

    std::int32_t clampPosition (std::int64_t position, std::int64_t lowest, std::int64_t highest) noexcept
    {
        return (std::int32_t) std::max (lowest, std::min (position, highest));
    }
}

DelayLine::DelayLine (int maximumLength)
    : capacity (nextPowerOfTwo (maximumLength, largestLength)),
      size (capacity),
      mask (size - 1),
      delay (size / 2),
      writePosition (delay),
      readPosition (0),
      reach (capacity)
{
    // Lines cleared together would otherwise read at the same place in
    // their buffers, which lie a power of two apart: the same cache sets,
    // more lines than the cache has ways. Each line starts elsewhere.
    static std::atomic<unsigned> lineCount { 0 };
    phase = (int) ((lineCount.fetch_add (1, std::memory_order_relaxed) * phaseStep) & (unsigned) mask & phaseSpan);
    readPosition = phase;
    writePosition = (phase + delay) & mask;

    if (auto* collector = DelayLineCollector::current())
    {
        collector->lines.push_back (this);
        return;
    }

    own.allocate (capacity);
    buffer.samples = own.data();
    buffer.ring = size;
}

DelayLine::~DelayLine()
{
    if (auto* collector = DelayLineCollector::current())
        collector->lines.erase (std::remove (collector->lines.begin(), collector->lines.end(), this), collector->lines.end());
}

void DelayLine::lend (float* zeroedSamples) noexcept
{
    buffer.samples = zeroedSamples;
    buffer.written = 0;
}

void DelayLine::takeBack() noexcept
{
    buffer.samples = own.data();
    buffer.written = 0;
}

int DelayLine::ringFor (int delaySamples) const noexcept
{
    const int needed = std::max (delaySamples + beyondDelay, reach) + ringMargin;
    int ring = std::min (2 * blockSize, capacity);
    while (ring < needed && ring < capacity)
        ring <<= 1;
    return ring;
}

void DelayLine::clear() noexcept
{
    size = ringFor (delay);
    mask = size - 1;
    buffer.ring = size;

    // What a larger ring wrote beyond this one is never read: a ring grows
    // over it (growRing) before it reaches there.
    if (buffer.samples != nullptr && buffer.written > 0)
        std::memset (buffer.samples, 0, sizeof (float) * (std::size_t) std::min (buffer.written, size));
    buffer.written = 0;
    active = true;
    readPosition = phase & mask;
    writePosition = (readPosition + delay) & mask;
}

void DelayLine::growRing (int ring) noexcept
{
    // Unrolled into the larger ring, the samples from the write position to
    // the old ring's end (the oldest) move to the new ring's end; what lies
    // between is older than the line held, and silent.
    const int added = ring - size;
    if (buffer.samples != nullptr)
    {
        std::memmove (buffer.samples + writePosition + added, buffer.samples + writePosition,
                      sizeof (float) * (std::size_t) (size - writePosition));
        std::memset (buffer.samples + writePosition, 0, sizeof (float) * (std::size_t) added);
        buffer.written = std::max (buffer.written, ring);
    }
    size = ring;
    mask = size - 1;
    buffer.ring = size;
    readPosition = (writePosition - delay) & mask;
}

void DelayLine::reserveReach (int samples) noexcept
{
    reach = std::max (0, std::min (samples, capacity));
    if (active && ringFor (delay) > size)
        growRing (ringFor (delay));
}

void DelayLine::setReachBeyondDelay (int samples) noexcept
{
    beyondDelay = std::max (0, samples);
    if (active && ringFor (delay) > size)
        growRing (ringFor (delay));
}

void DelayLine::setDelay (int samples) noexcept
{
    const int newDelay = std::max (0, std::min (samples, capacity - 1));

    if (! active || newDelay == delay)
    {
        delay = newDelay;
        return;
    }

    if (ringFor (newDelay) > size)
        growRing (ringFor (newDelay));

    const int newRead = (writePosition - newDelay) & mask;

    if (newDelay > delay && buffer.samples != nullptr && buffer.written > 0)
    {
        // The samples between the new and the old read position were written
        // a buffer ago; silence them so that lengthening inserts a gap.
        const int count = newDelay - delay;
        const int first = std::min (count, size - newRead);
        std::memset (buffer.samples + newRead, 0, sizeof (float) * (std::size_t) first);
        std::memset (buffer.samples, 0, sizeof (float) * (std::size_t) (count - first));
    }

    delay = newDelay;
    readPosition = newRead;
}

void DelayLine::copyOut (float* out, int position) const noexcept
{
    if (position + blockSize <= size)
    {
        std::memcpy (out, buffer.data() + position, sizeof (float) * blockSize);
        return;
    }

    // Across the wrap (a short line's ring, such as a predelay's, is crossed
    // by many of its blocks): the two pieces.
    if (size >= blockSize)
    {
        const int first = size - position;
        std::memcpy (out, buffer.data() + position, sizeof (float) * (std::size_t) first);
        std::memcpy (out + first, buffer.data(), sizeof (float) * (std::size_t) (blockSize - first));
        return;
    }

    for (int k = 0; k < blockSize; ++k)
        out[k] = buffer[(position + k) & mask];
}

void DelayLine::copyIn (const float* in, int position) noexcept
{
    if (position + blockSize <= size)
    {
        std::memcpy (buffer.data() + position, in, sizeof (float) * blockSize);
        return;
    }

    if (size >= blockSize)
    {
        float* const samples = buffer.data();
        const int first = size - position;
        std::memcpy (samples + position, in, sizeof (float) * (std::size_t) first);
        std::memcpy (samples, in + first, sizeof (float) * (std::size_t) (blockSize - first));
        return;
    }

    for (int k = 0; k < blockSize; ++k)
        buffer[(position + k) & mask] = in[k];
}

void DelayLine::process (float* out, const float* in) noexcept
{
    // A delay shorter than a block reads samples of the block being written,
    // so those must be in the buffer first; a longer one must be read before
    // the write, or a delay near the size would read what was just overwritten.
    if (delay < blockSize)
    {
        copyIn (in, writePosition);
        copyOut (out, readPosition);
    }
    else
    {
        copyOut (out, readPosition);
        copyIn (in, writePosition);
    }

    advance();
}

void DelayLine::write (const float* in) noexcept
{
    readPosition = (readPosition + blockSize) & mask;
    copyIn (in, writePosition);
    writePosition = (writePosition + blockSize) & mask;
}

void DelayLine::readTap (float* out, int tapDelay) const noexcept
{
    assert (withinRing (tapDelay));
    copyOut (out, (writePosition + size - tapDelay - blockSize) & mask);
}

void DelayLine::readTapScaled (float* out, int tapDelay, float tapGain) const noexcept
{
    assert (withinRing (tapDelay));
    vectorKernels().tap (out, buffer.data(), mask, (writePosition + size - tapDelay - blockSize) & mask, tapGain, true);
}

void DelayLine::addTap (float* out, int tapDelay, float tapGain) const noexcept
{
    assert (withinRing (tapDelay));
    vectorKernels().tap (out, buffer.data(), mask, (writePosition + size - tapDelay - blockSize) & mask, tapGain, false);
}

DelayLine::ModulatedRead DelayLine::modulatedRead (std::int32_t startOffset, float endDelay) const noexcept
{
    // Keep every interpolation neighbour inside the samples already written:
    // at least two samples behind, and the oldest not older than the buffer.
    const std::int64_t lowest = (std::int64_t) minimumModulatedDelay * 65536;
    const std::int64_t highest = std::max (lowest, (std::int64_t) std::min (size - blockSize - 3, 32767) * 65536);

    double end = std::isfinite (endDelay) ? (double) endDelay * 65536.0 : 0.0;
    end = std::max (-2147483648.0, std::min (end, 2147483647.0));

    const std::int32_t start = clampPosition (startOffset, lowest, highest);
    const std::int32_t target = clampPosition ((std::int64_t) end, lowest, highest);
    assert (withinRing ((std::max (start, target) >> 16) + 3) || size == capacity);
    return { start, (std::int32_t) (((std::int64_t) target - start) / blockSize) };
}

std::int32_t DelayLine::addModulatedTap (float* out, std::int32_t startOffset, float endDelay, float tapGain) const noexcept
{
    const auto read = modulatedRead (startOffset, endDelay);
    return vectorKernels().modulatedTap (out, buffer.data(), mask, writePosition - blockSize, read.start, read.step, tapGain);
}

void DelayLine::prefetch (int samples) const noexcept
{
    // The reads alone: a write that misses waits in the store buffer, not in
    // the block, and fetching it too measured slower when the lines are cached.
    if (buffer.samples != nullptr)
        prefetchRing (buffer.samples, mask, writePosition - delay - beyondDelay, samples + 2 * beyondDelay);
}

void prefetchTap (const TapRead& tap, int samples) noexcept
{
    if (tap.buffer != nullptr)
        prefetchRing (tap.buffer, tap.mask, tap.start, samples + DelayLine::blockSize);
}

DelayLineCollector*& DelayLineCollector::current() noexcept
{
    thread_local DelayLineCollector* collector = nullptr;
    return collector;
}

DelayLineCollector::DelayLineCollector() noexcept : previous (current())
{
    current() = this;
}

DelayLineCollector::~DelayLineCollector()
{
    current() = previous;
}
