#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/dsp/DelayLine.h"
#include "engine/TapPatternKernels.h"

#include <cstddef>

// A tap of a pattern: its delay as a factor of the network's scale, and its gain.
struct TapEntry
{
    float factor;
    float gain;
};

// Four tables of taps from two lines into two outputs, in the order line 1
// to left, line 2 to left, line 1 to right, line 2 to right.
struct TapTables
{
    const TapEntry* table[4];
    int count[4];
};

template <std::size_t A, std::size_t B, std::size_t C, std::size_t D>
constexpr TapTables makeTapTables (const TapEntry (&a)[A], const TapEntry (&b)[B],
                                   const TapEntry (&c)[C], const TapEntry (&d)[D]) noexcept
{
    return { { a, b, c, d }, { (int) A, (int) B, (int) C, (int) D } };
}

// How a pattern's entries are read: the first swept of them swept
// (EarlyTapPattern reads those), and with lastLeads the last one first, so
// that it can give the output its starting value.
struct TapOrder
{
    int swept = 0;
    bool lastLeads = false;
};

// Taps on one delay line. Positions are set up from the factors when the
// network is built and limited to the line's longest tap, so that a long
// pattern at a high rate piles its last taps at the line's end instead of
// wrapping round to recent audio. The fixed taps are kept in the order
// they are summed, read in one pass (TapPatternKernels).
class TapPattern
{
public:
    static constexpr int maxTaps = 10;

    void setup (const TapEntry* entries, int count, float scale, int offset, int longestDelay,
                TapOrder order = {}) noexcept;

    // The longest tap a line can give: the oldest whole block it still holds.
    static int longestTap (const DelayLine& line) noexcept { return line.getSize() - DelayLine::blockSize; }

    // The tap furthest back (0 without taps).
    int longestPosition() const noexcept;

    // Sums into out (over out with overwrite, the first fixed tap then giving
    // the starting value) the swept reads given, then the fixed taps in
    // their order scaled by gain; the line must have had its block written.
    void read (const DelayLine& line, float* out, float gain, bool overwrite, const SweptTapRead* swept = nullptr,
               int numSweptReads = 0) const noexcept;

    // Every tap, the fixed ones in their order, then the swept ones.
    int getPosition (int index) const noexcept { return positions[index]; }
    int size() const noexcept { return count; }

    // Swept tap i, i < numSwept().
    int numSwept() const noexcept { return count - numFixed; }
    int sweptPosition (int i) const noexcept { return positions[numFixed + i]; }
    float sweptGain (int i) const noexcept { return gains[numFixed + i]; }

private:
    int positions[maxTaps] {};
    float gains[maxTaps] {};
    int count = 0;
    int numFixed = 0;
};

// DelayLine::prefetch for the taps of two patterns on one line (and one tap
// more), as the spans their reads over a host block cover. The spans are
// merged when the taps change or the host block's length does, not before
// every block, whose prefetch then only walks them.
class TapPrefetch
{
public:
    // The host blocks shorter than this fetch nothing: the fetches of the
    // lines the caches still hold cost more than the misses they save.
    static constexpr int leastSamples = 512;

    // No extra tap when extraTap is negative.
    void setTaps (const DelayLine& line, const TapPattern& a, const TapPattern& b, int extraTap = -1) noexcept;

    void prefetch (const DelayLine& line, int samples) const noexcept;

private:
    static constexpr int maxTaps = 2 * TapPattern::maxTaps + 1;

    struct Span
    {
        int delay;   // the farthest tap of the span, as tapRead takes it
        int samples; // read on from there, as prefetchTap takes it
    };

    void makeSpans (int samples) const noexcept;

    int delays[maxTaps] {}; // from the farthest back
    int numDelays = 0;

    // Made on the audio thread at the first prefetch after a change.
    mutable Span spans[maxTaps] {};
    mutable int numSpans = 0;
    mutable int spansFor = -1; // the samples they were made for
};

// Sets up four patterns, one from each of the tables (in orders[i]'s order
// when given).
void setupTapPatterns (TapPattern* patterns, const TapTables& tables, float scale, int offset, int longestDelay,
                       const TapOrder* orders = nullptr) noexcept;

// The early pattern shared by the room and the inverse reverbs: four tables
// on two early lines, whose first entries sweep with two slow LFOs. The swept
// taps interpolate from where they ended in the previous block.
class EarlyTapPattern
{
public:
    void setup (const TapTables& tables, float scale, int offset, int longestDelay) noexcept;

    // The swept taps start again from zero delay.
    void reset() noexcept;

    // Overwrites both outputs with the taps of the first early line.
    void readFirstLine (const DelayLine& line, float* left, float* right, float lfo1, float lfo2, int depth) noexcept;

    // Adds the taps of the second early line.
    void addSecondLine (const DelayLine& line, float* left, float* right, float lfo1, float lfo2, int depth) noexcept;

    int longestPosition (int table) const noexcept { return taps[table].longestPosition(); }

    // How far beyond its position a swept tap reads: the deepest sweep and
    // the cubic read's neighbours.
    static constexpr int sweptReach = Sweep::deepest + 4;

private:
    // Table's taps of line into out, its swept taps moved by sweeps[i].
    void readTable (const DelayLine& line, float* out, int table, const float* sweeps, bool overwrite) noexcept;

    TapPattern taps[4];
    int sweptEnds[6] {}; // 16.16 end positions of the swept taps
};
