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
                             const ChannelAllpass::OffsetLimits& limits, bool modulated) noexcept
{
    if (modulated)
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
inline void finishKeptChannel (ChannelAllpass& allpass, ChannelDelay& delay, SpacesChannelBlock& kept,
                               bool modulated) noexcept
{
    moveOnKept (kept.allpass);
    moveOnKept (kept.delay);
    if (modulated)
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
                stepKeptChannel (channels[i], channel (i).allpass, limits[i], modulated (i));
        }
        else
        {
            for (int i = 0; i < numInputAllpasses; ++i)
                inputs[i] = inputAllpasses[i].block();
            pathsDecided = true;
            for (int i = 0; i < numChannels; ++i)
            {
                const ChannelLinesOf lines = channel (i);
                fillChannelBlock (channels[i], lines.allpass, lines.delay, lines.loop, modulated (i));
                limits[i] = lines.allpass.offsetLimits();
                pathsDecided = pathsDecided && delayApart (channels[i].delay) && readsWhole (channels[i].delay)
                               && (modulated (i)
                                   || (allpassLanesApart (channels[i].allpass) && readsWhole (channels[i].allpass)));
            }
            made = true;
        }

        vectorKernels().allpassChain (inputs, numInputAllpasses, input, work);
        for (int i = 0; i < numInputAllpasses; ++i)
        {
            moveOnKept (inputs[i]);
            inputAllpasses[i].moveTo (inputs[i]);
        }

        if (pathsDecided)
            spacesKernels().channelsDecided (work, channels, numChannels, out, gain);
        else
            spacesKernels().channels (work, channels, numChannels, out, gain);
        for (int i = 0; i < numChannels; ++i)
        {
            const ChannelLinesOf lines = channel (i);
            finishKeptChannel (lines.allpass, lines.delay, channels[i], modulated (i));
        }
    }

private:
    // The odd channels, as the passes take them (known here while the
    // blocks are kept, rather than read from them).
    static constexpr bool modulated (int channel) noexcept { return (channel & 1) != 0; }

    // Both places of a block on the ring stay as far apart while it is kept
    // (they move on together): a delay's write a block or more from its
    // read both ways, a plain allpass's write none or a block or more after
    // its read, as the pass's vectors need.
    static bool delayApart (const LineBlock& l) noexcept
    {
        const int distance = (l.write - l.read) & l.mask;
        return distance >= DelayLine::blockSize && distance <= l.mask + 1 - DelayLine::blockSize;
    }

    static bool allpassLanesApart (const LineBlock& l) noexcept
    {
        const int distance = (l.write - l.read) & l.mask;
        return distance == 0 || distance >= DelayLine::blockSize;
    }

    // A read on a multiple of the block in a ring of whole blocks stays on
    // one and never reaches across the ring's end (the lines' reads start
    // on one; their writes lie a delay ahead).
    static bool readsWhole (const LineBlock& l) noexcept
    {
        return l.read % DelayLine::blockSize == 0 && (l.mask + 1) % DelayLine::blockSize == 0;
    }

    LineBlock inputs[numInputAllpasses] {};
    SpacesChannelBlock channels[numChannels] {};
    // Each channel's modulation limits (its delay's and ring's, which a
    // kept block's lines keep).
    ChannelAllpass::OffsetLimits limits[numChannels] {};
    bool made = false;
    // Made with every channel's lines as channelsDecided takes them (where
    // the lines lie and how far apart their places are, which moving on
    // keeps), so that its pass checks only where the writes lie.
    bool pathsDecided = false;
};
