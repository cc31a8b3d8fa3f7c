/*
 * A multi-tap delay on a power-of-two ring buffer. Each block is written at writeIndex, every tap
 * then adds a block read delay samples behind it, and writeIndex advances by one block. A gain
 * change made by setTaps is ramped across the next block.
 */
#include "dsp-library/delays/EchoTapLine.h"

#include "engine/dsp/Levels.h"

#include <algorithm>
#include <cstring>

EchoTapLine::EchoTapLine (int size)
{
    const int n = std::max ((int) blockSize, nextPowerOfTwo (size));
    buffer.allocate (n);
    mask = (std::uint32_t) n - 1;
}

void EchoTapLine::clear() noexcept
{
    buffer.clear();
    writeIndex = 0;
}

void EchoTapLine::setTaps (int newCount, const int* newDelays, const float* newGains) noexcept
{
    const int oldCount = count;
    count = std::clamp (newCount, 0, maxTaps);
    for (int i = 0; i < maxTaps; ++i)
    {
        const int delay = i < count ? std::clamp (newDelays[i], 0, getLongestDelay()) : 0;
        const float gain = i < count ? newGains[i] : 0.0f;
        // A tap keeps its old start gain, and so ramps, only where it existed before with an
        // unchanged delay. A moved or new tap jumps straight to the new gain.
        startGains[i] = i < oldCount && delay == delays[i] ? startGains[i] : gain;
        delays[i] = delay;
        gains[i] = gain;
    }
}

void EchoTapLine::addRun (float* out, std::uint32_t start, float gain, float step) const noexcept
{
    // Two contiguous runs (the second from the buffer's start after a wrap),
    // walked through plain pointers so that the loops vectorise.
    const float* first = buffer.data() + start;
    const float* second = buffer.data();
    // Example: a buffer of 4096 with start 4090 gives a first run of 6 samples, and the rest comes
    // from index 0.
    const int firstCount = (int) std::min<std::uint32_t> (blockSize, mask + 1 - start);

    if (step == 0.0f)
    {
        for (int n = 0; n < firstCount; ++n)
            out[n] += gain * first[n];
        for (int n = firstCount; n < blockSize; ++n)
            out[n] += gain * second[n - firstCount];
        return;
    }
    // At n = blockSize - 1 the gain reaches gain + blockSize x step, which is the target passed by
    // process.
    for (int n = 0; n < firstCount; ++n)
        out[n] += (gain + step * (float) (n + 1)) * first[n];
    for (int n = firstCount; n < blockSize; ++n)
        out[n] += (gain + step * (float) (n + 1)) * second[n - firstCount];
}

void EchoTapLine::process (float* out, const float* in) noexcept
{
    std::memcpy (buffer.data() + writeIndex, in, sizeof (float) * blockSize);
    std::memset (out, 0, sizeof (float) * blockSize);

    for (int i = 0; i < count; ++i)
    {
        const std::uint32_t start = (writeIndex - (std::uint32_t) delays[i]) & mask;
        if (startGains[i] != gains[i])
        {
            addRun (out, start, startGains[i], (gains[i] - startGains[i]) / (float) blockSize);
            startGains[i] = gains[i];
        }
        else if (gains[i] != 0.0f)
            addRun (out, start, gains[i]);
    }

    writeIndex = (writeIndex + blockSize) & mask;
}

void EchoTapLine::readTap (float* out, int delay) const noexcept
{
    std::memset (out, 0, sizeof (float) * blockSize);
    const auto d = (std::uint32_t) std::clamp (delay, 0, getLongestDelay());
    // writeIndex has already moved past the last block, so that block starts at writeIndex -
    // blockSize, and delay 0 reads it.
    addRun (out, (writeIndex - blockSize - d) & mask, 1.0f);
}
