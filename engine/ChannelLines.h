#pragma once

#include "engine/SpacesKernels.h"
#include "engine/dsp/DelayLine.h"
#include "engine/dsp/ModulatedDelayLine.h"

#include <cstdint>
#include <utility>

// The lines of a feedback channel that the spaces' fused pass runs
// (SpacesKernels.h): each hands its block to the pass, which leaves the
// positions for the line to move on afterwards. Audio thread, like the
// lines they extend.
class ChannelDelay : public DelayLine
{
public:
    explicit ChannelDelay (int maximumLength) : DelayLine (maximumLength) {}
    LineBlock block() noexcept { return passBlock(); }
    using DelayLine::advance;

    // Where the next block reads and writes, into a block kept from the last.
    void placeNext (LineBlock& kept) const noexcept
    {
        kept.read = readPosition;
        kept.write = writePosition;
    }

    // The samples a block made now would point at (marking nothing written).
    const float* samples() const noexcept { return std::as_const (buffer).data(); }

    // Where a kept block's places say the line now stands.
    void moveTo (const LineBlock& kept) noexcept
    {
        readPosition = kept.read;
        writePosition = kept.write;
    }
};

class ChannelAllpass : public ModulatedDelayLine
{
public:
    explicit ChannelAllpass (int maximumLength) : ModulatedDelayLine (maximumLength) {}
    LineBlock block() noexcept { return passBlock(); }

    // The modulation one block on, as processAllpass moves it first.
    void stepModulation (std::int32_t& offset, std::int32_t& step) noexcept
    {
        ModulatedDelayLine::stepModulation();
        offset = currentOffset;
        step = offsetStep;
    }

    // The same within limits taken before (offsetLimits), while the delay
    // and the ring stay as they were.
    using ModulatedDelayLine::OffsetLimits;
    using ModulatedDelayLine::offsetLimits;
    void stepModulation (std::int32_t& offset, std::int32_t& step, const OffsetLimits& limits) noexcept
    {
        stepModulationWithin (limits);
        offset = currentOffset;
        step = offsetStep;
    }

    using DelayLine::advance;

    // The samples a block made now would point at (marking nothing written).
    const float* samples() const noexcept { return std::as_const (buffer).data(); }

    // Where a kept block's places say the line now stands.
    void moveTo (const LineBlock& kept) noexcept
    {
        readPosition = kept.read;
        writePosition = kept.write;
    }

    // After the block: where a modulated read ended, and the line where kept says.
    void finishBlockAt (std::int32_t offsetAfter, const LineBlock& kept) noexcept
    {
        currentOffset = offsetAfter;
        moveTo (kept);
    }
};

// A channel as the fused pass takes it, its modulation moved one block on
// where modulated. Filled in place: a block built elsewhere and copied in
// would be read back in wider pieces than it was written, which stalls.
inline void fillChannelBlock (SpacesChannelBlock& block, ChannelAllpass& allpass, ChannelDelay& delay, float* loop,
                              bool modulated) noexcept
{
    block.allpass = allpass.block();
    block.modulated = modulated;
    block.offset = 0;
    block.step = 0;
    if (modulated)
        allpass.stepModulation (block.offset, block.step);
    block.delay = delay.block();
    block.loop = loop;
}

// A channel's block kept from block to block by its owner, which makes it
// again (fillChannelBlock) whenever the lines may have changed otherwise
// than by moving on (cleared, a new delay, resized, regained, new memory):
// before the pass only the modulation moves on (within the limits taken
// when the block was made), and after it the kept block's places move on
// and the lines take them.
inline void stepKeptChannel (SpacesChannelBlock& kept, ChannelAllpass& allpass,
                             const ChannelAllpass::OffsetLimits& limits) noexcept
{
    if (kept.modulated)
        allpass.stepModulation (kept.offset, kept.step, limits);
}

// A kept block's places one block on, as its line's. Moved on their own
// rather than read back from the lines just written: the compiler took a
// line's two 4-byte places as one 8-byte load, which waits for both stores
// to land (some 5 % of the source reverb's block).
inline void moveOnKept (LineBlock& kept) noexcept
{
    kept.read = (kept.read + DelayLine::blockSize) & kept.mask;
    kept.write = (kept.write + DelayLine::blockSize) & kept.mask;
}

// After the pass: both lines one block on, a modulated read where it
// ended. The lines take the kept places rather than each moving its own as
// well: the same places, one step instead of two.
inline void finishKeptChannel (ChannelAllpass& allpass, ChannelDelay& delay, SpacesChannelBlock& kept) noexcept
{
    moveOnKept (kept.allpass);
    moveOnKept (kept.delay);
    if (kept.modulated)
        allpass.finishBlockAt (kept.offset, kept.allpass);
    else
        allpass.moveTo (kept.allpass);
    delay.moveTo (kept.delay);
}

// One side's input allpasses (one chain, never modulated: the plain allpass
// reads the same samples as an unmoving modulated read, without its
// interpolation) and its channels (odd ones modulated) through the spaces'
// passes, their blocks kept from block to block. The owner calls forget()
// whenever the lines may have changed otherwise than by moving on (cleared,
// a new delay, resized, regained); lent memory comes with a restart, and its place is
// checked as well. channel(i) gives channel i's lines and loop as a
// ChannelLinesOf.
struct ChannelLinesOf
{
    ChannelAllpass& allpass;
    ChannelDelay& delay;
    float* loop;
};

template <int numInputAllpasses, int numChannels>
class KeptSideBlocks
{
public:
    void forget() noexcept { made = false; }

    // The input through the chain into work, then each channel: loop +=
    // work, its allpass, its delay, out += gain x loop; in one pass
    // (SpacesKernels.h).
    template <typename ChannelOf>
    void run (ChannelAllpass* inputAllpasses, ChannelOf channel, const float* input, float* work, float* out,
              float gain) noexcept
    {
        if (made && channels[0].allpass.buffer == channel (0).allpass.samples())
        {
            for (int i = 0; i < numChannels; ++i)
                stepKeptChannel (channels[i], channel (i).allpass, limits[i]);
        }
        else
        {
            for (int i = 0; i < numInputAllpasses; ++i)
                inputs[i] = inputAllpasses[i].block();
            for (int i = 0; i < numChannels; ++i)
            {
                const ChannelLinesOf lines = channel (i);
                fillChannelBlock (channels[i], lines.allpass, lines.delay, lines.loop, (i & 1) != 0);
                limits[i] = lines.allpass.offsetLimits();
            }
            made = true;
        }

        vectorKernels().allpassChain (inputs, numInputAllpasses, input, work);
        for (int i = 0; i < numInputAllpasses; ++i)
        {
            moveOnKept (inputs[i]);
            inputAllpasses[i].moveTo (inputs[i]);
        }

        spacesKernels().channels (work, channels, numChannels, out, gain);
        for (int i = 0; i < numChannels; ++i)
        {
            const ChannelLinesOf lines = channel (i);
            finishKeptChannel (lines.allpass, lines.delay, channels[i]);
        }
    }

private:
    LineBlock inputs[numInputAllpasses] {};
    SpacesChannelBlock channels[numChannels] {};
    // Each channel's modulation limits (its delay's and ring's, which a
    // kept block's lines keep).
    ChannelAllpass::OffsetLimits limits[numChannels] {};
    bool made = false;
};
