#pragma once

#include "engine/dsp/AlignedMemory.h"
#include "engine/dsp/VectorKernels.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A circular buffer of power-of-two size, processed in 32-sample blocks, with
// integer read and write positions that wrap by masking. The read position
// always trails the write position by the delay.
//
// Memory: a line built on its own allocates its zeroed buffer in the
// constructor. A line built while a DelayLineCollector is open on the thread
// takes no memory: its owner lends it zeroed memory (lend) before it runs
// and takes it back when it stops (takeBack); without memory a line keeps
// its positions and delay but must not process. Nothing allocates after
// construction. A line starts inactive with its delay stored only; its
// owner clears it (normally from reset) before using it. clear() zeroes only
// what has been written since the memory was last zero.
//
// Ring: the buffer holds the longest delay the line may ever have, but a
// line whose owner says how far back it is read (reserveReach) circles
// through only the smallest power of two that holds that reach, its own
// delay and a block's margin: the samples it writes land where it read a
// moment ago, not on memory untouched since the whole buffer came round,
// which a block would otherwise fetch from main memory only to overwrite.
// The ring is sized when the line is cleared and grows at once, keeping
// the stream, when a longer delay or reach asks for more; a line never told
// its reach circles through the whole buffer.
class DelayLine
{
public:
    static constexpr int blockSize = 32;
    static constexpr int defaultLength = 16384;

    // Modulated reads never come closer to the write position than this, so
    // that the interpolation's newest neighbour is always a sample already
    // written and never one a whole buffer old.
    static constexpr int minimumModulatedDelay = 2;

    DelayLine() : DelayLine (defaultLength) {}
    explicit DelayLine (int maximumLength);

    // The maximumLength whose rings hold reads reaching samples back (a
    // delay with a modulated read's swing, or a tap) with their margin, so
    // that no ring is ever cut short by the buffer.
    static constexpr int lengthReaching (int samples) noexcept { return samples + ringMargin; }
    ~DelayLine();

    DelayLine (const DelayLine&) = delete;
    DelayLine& operator= (const DelayLine&) = delete;

    // Memory lent by the owner: getSize() zeroed floats at a 16-byte
    // boundary, the line's until takeBack. No allocation, no zeroing.
    void lend (float* zeroedSamples) noexcept;
    void takeBack() noexcept;
    bool hasMemory() const noexcept { return buffer.data() != nullptr; }

    // Zeroes the ring (what of it has been written since the memory was last
    // zero), sizes it for the delay and the reach, makes the line active and
    // puts the read position the delay behind the write position.
    void clear() noexcept;

    // Limited to 0..size-1. On an active line a shorter delay keeps the stream
    // continuous; a longer one first zeroes the samples between the new and
    // the old read position, so that no stale audio comes out. The same delay
    // again changes nothing.
    void setDelay (int samples) noexcept;

    // How far back taps read (tapRead and the tap calls take that delay),
    // beyond the line's own delay, until the line is next cleared; 0 when
    // only the delay is read. Given before clear, it sizes the ring there;
    // on an active line a longer reach grows the ring at once (samples older
    // than the ring held read as silence).
    void reserveReach (int samples) noexcept;

    // out = in delayed by the delay, whatever delay the line holds.
    void process (float* out, const float* in) noexcept;

    // What the next process call will put out, when the delay is a block
    // or more (the line holds it already); the line does not move.
    void peek (float* out) const noexcept { copyOut (out, readPosition); }

    // Writes a block without reading; taps read it afterwards.
    void write (const float* in) noexcept;

    // The line as a fused pass over several lines takes it (buffer,
    // positions, gain); the pass leaves the positions, which passed then
    // moves one block on.
    LineBlock passBlock() noexcept { return { buffer.data(), mask, readPosition, writePosition, gain }; }
    void passed() noexcept { advance(); }

    // process in two halves, so that the block can be made where it goes
    // and the output read in the pass that uses it: the block is built at
    // writeTarget (in the buffer where it lies there in one piece, else in
    // scratch) and stored by commitWrite. outputRead then reads what process
    // would have put out, as long as outputReadableAfterWrite (a delay more
    // than a block short of the size: a longer one reads samples the write
    // has just replaced).
    float* writeTarget (float* scratch) noexcept
    {
        return writePosition + blockSize <= size ? buffer.data() + writePosition : scratch;
    }
    void commitWrite (const float* block) noexcept
    {
        if (block != buffer.samples + writePosition)
            copyIn (block, writePosition);
        advance();
    }
    bool outputReadableAfterWrite() const noexcept { return tapReadableAfterWrite (delay); }
    // The same for a read tapDelay behind the block (as outputRead's).
    bool tapReadableAfterWrite (int tapDelay) const noexcept { return tapDelay <= size - blockSize; }
    TapRead outputRead (float tapGain) const noexcept { return tapRead (delay, tapGain); }

    // The 32 samples lying tapDelay behind the block last written.
    void readTap (float* out, int tapDelay) const noexcept;
    void readTapScaled (float* out, int tapDelay, float tapGain) const noexcept;
    void addTap (float* out, int tapDelay, float tapGain) const noexcept;

    // The same tap as one entry of a multi-tap read (vectorKernels().taps).
    TapRead tapRead (int tapDelay, float tapGain) const noexcept
    {
        assert (withinRing (tapDelay));
        return { buffer.data(), mask, (writePosition + size - tapDelay - blockSize) & mask, tapGain };
    }

    // Per sample: y = line; line = y * gain + x; out = y. Safe in place.
    void processComb (float* out, const float* in) noexcept
    {
        vectorKernels().comb (buffer.data(), mask, readPosition, writePosition, gain, in, out);
        advance();
    }

    // Per sample: y = line - gain * x; line = gain * y + x; out = y. Safe in place.
    void processAllpass (float* out, const float* in) noexcept
    {
        vectorKernels().allpass (buffer.data(), mask, readPosition, writePosition, gain, in, out);
        advance();
    }

    // Adds gain times a tap whose delay (16.16 fixed point, counted from each
    // sample of the block last written) moves linearly from startOffset to
    // endDelay over the block, read with cubic interpolation. Returns the end
    // position in 16.16, to be passed as the next block's start.
    std::int32_t addModulatedTap (float* out, std::int32_t startOffset, float endDelay, float tapGain) const noexcept;

    // addModulatedTap's read without reading: where it starts and its step
    // per sample (16.16), for kernels that read several taps in one pass.
    struct ModulatedRead
    {
        std::int32_t start, step;

        // The position after the block, the next block's start.
        std::int32_t end() const noexcept
        {
            return (std::int32_t) ((std::uint32_t) start + (std::uint32_t) blockSize * (std::uint32_t) step);
        }
    };
    ModulatedRead modulatedRead (std::int32_t startOffset, float endDelay) const noexcept;

    // Hints that the next samples will read the line (the delay's read, a
    // modulated read's swing included; taps: prefetchTap), so that the
    // memory fetches a host block's reads together rather than as each
    // 32-sample block asks: a host runs other plug-ins between two blocks,
    // which leave little of the lines in the caches. Changes nothing.
    void prefetch (int samples) const noexcept;

    void setGain (float newGain) noexcept { gain = newGain; }
    float getGain() const noexcept { return gain; }
    int getDelay() const noexcept { return delay; }
    // The buffer's length, and the ring the line circles through now.
    int getSize() const noexcept { return capacity; }
    int getRingSize() const noexcept { return size; }
    bool isActive() const noexcept { return active; }

    // Catmull-Rom cubic between y0 (t = 0) and y1 (t = 1); ym is the sample
    // after y0 in time, y2 the one before y1.
    static float interpolateCubic (float ym, float y0, float y1, float y2, float t) noexcept
    {
        return y0 + t * (0.5f * (y1 - ym)
                         + t * ((ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)
                                + t * (0.5f * (y2 - ym) + 1.5f * (y0 - y1))));
    }

protected:
    // A tap that far back reads samples the ring still holds (a reach
    // reserved too short would read samples already overwritten).
    bool withinRing (int tapDelay) const noexcept { return tapDelay + blockSize <= size; }

    // Both positions one block on.
    void advance() noexcept
    {
        readPosition = (readPosition + blockSize) & mask;
        writePosition = (writePosition + blockSize) & mask;
    }

    void copyOut (float* out, int position) const noexcept;
    void copyIn (const float* in, int position) noexcept;

    // For lines whose owners keep their blocks from pass to pass (the
    // spaces' and source reverbs' channels): where a kept block's places say
    // the line now stands, and the samples a block made now would point at
    // (marking nothing written).
    void moveTo (const LineBlock& kept) noexcept
    {
        readPosition = kept.read;
        writePosition = kept.write;
    }
    const float* samples() const noexcept { return std::as_const (buffer).data(); }

    // Reads reach this far beyond the delay (a modulated read's swing), for
    // the ring's size; the ring grows at once on an active line.
    void setReachBeyondDelay (int samples) noexcept;

    // The samples: the line's own buffer or memory lent to it. Writing access
    // marks the ring as holding audio, so that clear() knows what to zero.
    class Samples
    {
    public:
        float* data() noexcept { markWritten(); return samples; }
        const float* data() const noexcept { return samples; }
        float& operator[] (int i) noexcept { markWritten(); return samples[i]; }
        float operator[] (int i) const noexcept { return samples[i]; }

    private:
        friend class DelayLine;
        void markWritten() noexcept { written = written > ring ? written : ring; }

        float* samples = nullptr;
        int ring = 0;    // floats from the start in use
        int written = 0; // floats from the start written since the ring was last zero
    };

    Samples buffer;
    int capacity = 1; // the buffer's floats
    int size = 1;     // the ring's floats, a power of two up to capacity
    int mask = 0;
    int delay = 0;
    int writePosition = 0;
    int readPosition = 0;
    float gain = 0.5f;
    bool active = false;
    int reach = 0;        // reserved by the owner; capacity until told
    int beyondDelay = 0;  // a modulated read's swing

    // Where the read position starts: whole blocks, spread over one page.
    static constexpr unsigned phaseStep = 3 * blockSize, phaseSpan = 1024 - blockSize;
    int phase = 0;

private:
    // A block's margin either side: the block being written never reaches
    // the oldest block still read.
    static constexpr int ringMargin = 2 * blockSize;

    int ringFor (int delaySamples) const noexcept;
    void growRing (int ring) noexcept;

    AlignedBuffer<float> own;
};

// DelayLine::prefetch for a tap (as tapRead gives it) that the next samples
// read on from where it lies now, whether they read it before or after the
// line's write.
void prefetchTap (const TapRead& tap, int samples) noexcept;

// Collects the delay lines built on this thread while it is open, in the
// order they are built, and leaves them without memory of their own: an
// engine builds its algorithms inside one and lends each algorithm's lines
// one arena while it runs. An inner collector takes the lines built while it
// is open; the outer one collects again once it closes.
class DelayLineCollector
{
public:
    DelayLineCollector() noexcept;
    ~DelayLineCollector();

    DelayLineCollector (const DelayLineCollector&) = delete;
    DelayLineCollector& operator= (const DelayLineCollector&) = delete;

    std::vector<DelayLine*> take() noexcept { return std::move (lines); }

private:
    friend class DelayLine;
    static DelayLineCollector*& current() noexcept;

    DelayLineCollector* previous;
    std::vector<DelayLine*> lines;
};
