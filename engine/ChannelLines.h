#pragma once

#include "engine/SpacesKernels.h"
#include "engine/dsp/DelayLine.h"
#include "engine/dsp/ModulatedDelayLine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The lines of a feedback channel that the spaces' fused pass runs
// (SpacesKernels.h): each hands its block to the pass, which leaves the
// positions for the owner to move on afterwards, in the line or in the
// block it keeps (moveTo hands those back). Audio thread, like the lines
// they extend.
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

    using DelayLine::moveTo;
    using DelayLine::samples;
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

    // What a step taken outside the line needs (ModulationLanes): the LFO's
    // phase and increment, the depth as nextTriangleTimes takes it, and the
    // offset's limits (for as long as neither the delay nor the ring
    // changes).
    using ModulatedDelayLine::OffsetLimits;
    struct Modulation
    {
        std::int32_t phase, increment;
        float amplitude;
        OffsetLimits limits;
    };
    Modulation modulation() const noexcept
    {
        return { lfo.getPhase(), lfo.getIncrement(), scaledDepth, offsetLimits() };
    }

    // After such a step: the LFO where it left it.
    void continueLfoAt (std::int32_t phase) noexcept { lfo.continueAt (phase); }

    using DelayLine::moveTo;
    using DelayLine::samples;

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
// than by moving on (cleared, a new delay, resized, regained, new memory, a
// new LFO rate): before the pass only the modulation moves on
// (ModulationLanes, within the limits taken when the block was made), and
// after it the kept block's places move on and the lines take them.
//
// A kept block's places one block on, as its line's. Moved on their own
// rather than read back from the lines just written: the compiler took a
// line's two 4-byte places as one 8-byte load, which waits for both stores
// to land (some 5 % of the source reverb's block). The read and the write
// lie side by side and move on as one 64-bit value, with the ring's mask
// in both halves (placesMask): each half moves on and wraps on its own
// (neither reaches 2^31, so no carry crosses), and the lines take the
// places as one 8-byte store each.
constexpr std::uint64_t placesMask (int mask) noexcept
{
    return (std::uint64_t) (std::uint32_t) mask * 0x100000001u;
}

inline void moveOnKept (LineBlock& kept, std::uint64_t bothMasks) noexcept
{
    static_assert (offsetof (LineBlock, write) == offsetof (LineBlock, read) + sizeof (kept.read));
    constexpr std::uint64_t bothSteps = (std::uint64_t) DelayLine::blockSize * 0x100000001u;
    std::uint64_t places;
    std::memcpy (&places, &kept.read, sizeof places);
    places = (places + bothSteps) & bothMasks;
    std::memcpy (&kept.read, &places, sizeof places);
}

// The modulated channels of a kept side stepped side by side, one lane
// each (four: one SSE2 register), with the operations of ModulatedDelayLine's
// step lane by lane, so the same values bit for bit: each LFO's phase,
// increment and amplitude and each offset's limits (offsetLimits), taken
// from the lines when the blocks are made; the phases handed back after
// each step. The lanes' copies hold while the blocks are kept: an owner
// that gives a line a new rate or depth makes its blocks again.
class ModulationLanes
{
public:
    static constexpr int count = 4;
    typedef std::int32_t Ints __attribute__ ((vector_size (count * sizeof (std::int32_t))));

    // Lane lane as line now stands (lanes not taken stay still at offset 0).
    void take (int lane, const ChannelAllpass& line) noexcept
    {
        const ChannelAllpass::Modulation m = line.modulation();
        phases[lane] = m.phase;
        increments[lane] = m.increment;
        amplitudes[lane] = m.amplitude;
        lowest[lane] = m.limits.lowest;
        highest[lane] = m.limits.highest;
    }

    std::int32_t phase (int lane) const noexcept { return phases[lane]; }

    // Every lane one block on: offsets (where the last block left them)
    // clamped within the limits, and steps towards the LFOs' next values,
    // as ModulatedDelayLine's step leaves its offset and step.
    void step (Ints& offsets, Ints& steps) noexcept
    {
        // Lfo::nextTriangleTimes: (|p| - 2^30) times the scaled amplitude.
        const Floats magnitudes = (Floats) ((Ints) __builtin_convertvector (phases, Floats) & signless);
        const Floats values = (magnitudes - Lfo::quarterCycle) * amplitudes;
        phases = (Ints) ((Unsigned) phases + (Unsigned) increments);

        const Ints targets = limit (__builtin_convertvector (values, Ints));
        offsets = limit (offsets);

        // (target - offset) / 32, rounded toward zero, without its 64 bits:
        // the quotients of the two by 32 (rounded down) and their remainders
        // give the difference's quotient rounded down (one less where the
        // target's remainder is the smaller), then one more where the
        // difference is negative and not a whole multiple.
        const Ints targetRemainders = targets & (DelayLine::blockSize - 1);
        const Ints offsetRemainders = offsets & (DelayLine::blockSize - 1);
        const Ints downward = (targets >> blockShift) - (offsets >> blockShift)
                              + (Ints) (targetRemainders < offsetRemainders);
        steps = downward - (Ints) ((targets < offsets) & (targetRemainders != offsetRemainders));
    }

private:
    typedef std::uint32_t Unsigned __attribute__ ((vector_size (count * sizeof (std::uint32_t))));
    typedef float Floats __attribute__ ((vector_size (count * sizeof (float))));

    static constexpr std::int32_t signless = 0x7fffffff;
    static constexpr int blockShift = 5;
    static_assert (1 << blockShift == DelayLine::blockSize);

    // std::max (lowest, std::min (value, highest)), as the line's step.
    Ints limit (Ints values) const noexcept
    {
        values = highest < values ? highest : values;
        return lowest < values ? values : lowest;
    }

    Ints phases {}, increments {}, lowest {}, highest {};
    Floats amplitudes {};
};

// After the pass: a kept channel's places one block on (its modulated
// read's offset the pass left where the read ended). The lines take them
// later (KeptSideBlocks::handBack).
inline void moveOnKeptChannel (SpacesChannelBlock& kept, const std::uint64_t (&bothMasks)[2]) noexcept
{
    moveOnKept (kept.allpass, bothMasks[0]);
    moveOnKept (kept.delay, bothMasks[1]);
}

// One side's input allpasses (one chain, never modulated: the plain allpass
// reads the same samples as an unmoving modulated read, without its
// interpolation) and its channels (odd ones modulated) through the spaces'
// passes, their blocks kept from block to block. The owner calls forget
// whenever the lines may have changed otherwise than by moving on (cleared,
// a new delay, resized, regained), before it changes them; lent memory comes
// with a restart, and its place is checked as well. channel(i) gives
// channel i's lines and loop as a ChannelLinesOf.
//
// While the blocks are kept, they alone hold the lines' places (and the
// modulated reads' offsets): each pass moves them on there, and the lines
// take them only when handed back (handBack: the owner's before a host
// block, ahead of the lines' prefetch; forget; new memory), rather than
// twice a block, once in the kept block and once in the line (some 20
// stores a side and block). Between the owner's host blocks, and whenever
// the owner reads or changes its lines, they stand where the blocks say.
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
    // The lines where the kept blocks have moved them, the blocks kept.
    template <typename ChannelOf>
    void handBack (ChannelAllpass* inputAllpasses, ChannelOf channel) noexcept
    {
        if (!made)
            return;
        for (int i = 0; i < numInputAllpasses; ++i)
            inputAllpasses[i].moveTo (inputs[i]);
        for (int i = 0; i < numChannels; ++i)
        {
            const ChannelLinesOf lines = channel (i);
            if (modulated (i))
                lines.allpass.finishBlockAt (channels[i].offset, channels[i].allpass);
            else
                lines.allpass.moveTo (channels[i].allpass);
            lines.delay.moveTo (channels[i].delay);
        }
    }

    // The lines handed back, then the blocks made again at the next run.
    template <typename ChannelOf>
    void forget (ChannelAllpass* inputAllpasses, ChannelOf channel) noexcept
    {
        handBack (inputAllpasses, channel);
        made = false;
    }

    // The input through the chain into work, then each channel: loop +=
    // work, its allpass, its delay, out += gain x loop; in one pass
    // (SpacesKernels.h).
    template <typename ChannelOf>
    void run (ChannelAllpass* inputAllpasses, ChannelOf channel, const float* input, float* work, float* out,
              float gain) noexcept
    {
        if (made && channels[0].allpass.buffer == channel (0).allpass.samples())
        {
            stepModulation (channel);
        }
        else
        {
            // New memory: the lines stand where the blocks left them.
            handBack (inputAllpasses, channel);
            for (int i = 0; i < numInputAllpasses; ++i)
            {
                inputs[i] = inputAllpasses[i].block();
                inputMasks[i] = placesMask (inputs[i].mask);
            }
            pathsDecided = true;
            for (int i = 0; i < numChannels; ++i)
            {
                const ChannelLinesOf lines = channel (i);
                fillChannelBlock (channels[i], lines.allpass, lines.delay, lines.loop, modulated (i));
                if (modulated (i))
                    modulation.take (i / 2, lines.allpass);
                masks[i][0] = placesMask (channels[i].allpass.mask);
                masks[i][1] = placesMask (channels[i].delay.mask);
                pathsDecided = pathsDecided && delayApart (channels[i].delay) && readsWhole (channels[i].delay)
                               && (modulated (i)
                                   || (allpassLanesApart (channels[i].allpass) && readsWhole (channels[i].allpass)));
            }
            made = true;
        }

        vectorKernels().allpassChain (inputs, numInputAllpasses, input, work);
        for (int i = 0; i < numInputAllpasses; ++i)
            moveOnKept (inputs[i], inputMasks[i]);

        if (pathsDecided)
            spacesKernels().channelsDecided (work, channels, numChannels, out, gain);
        else
            spacesKernels().channels (work, channels, numChannels, out, gain);
        for (int i = 0; i < numChannels; ++i)
            moveOnKeptChannel (channels[i], masks[i]);
    }

private:
    static constexpr int numModulated = numChannels / 2;
    static_assert (numModulated <= ModulationLanes::count);

    // The odd channels' modulation one block on (their lanes), the lines'
    // LFOs where it left them.
    template <typename ChannelOf>
    void stepModulation (ChannelOf channel) noexcept
    {
        ModulationLanes::Ints offsets {}, steps;
        for (int j = 0; j < numModulated; ++j)
            offsets[j] = channels[2 * j + 1].offset;
        modulation.step (offsets, steps);
        for (int j = 0; j < numModulated; ++j)
        {
            channels[2 * j + 1].offset = offsets[j];
            channels[2 * j + 1].step = steps[j];
            channel (2 * j + 1).allpass.continueLfoAt (modulation.phase (j));
        }
    }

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
    // The odd channels' modulation, lane j channel 2j + 1's (its limits
    // its delay's and ring's, which a kept block's lines keep).
    ModulationLanes modulation;
    // Each line's mask in both halves (placesMask): the channels' allpass
    // and delay, the input allpasses.
    std::uint64_t masks[numChannels][2] {};
    std::uint64_t inputMasks[numInputAllpasses] {};
    bool made = false;
    // Made with every channel's lines as channelsDecided takes them (where
    // the lines lie and how far apart their places are, which moving on
    // keeps), so that its pass checks only where the writes lie.
    bool pathsDecided = false;
};
