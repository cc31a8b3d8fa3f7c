#include "engine/TapPattern.h"

#include <algorithm>
#include <functional>
#include <iterator>

void TapPattern::setup (const TapEntry* entries, int numEntries, float scale, int offset, int longestDelay,
                        TapOrder order) noexcept
{
    count = std::min (numEntries, maxTaps);
    const int swept = std::clamp (order.swept, 0, count);
    numFixed = count - swept;

    // The fixed taps (the last one first when it leads), then the swept ones.
    int read[maxTaps];
    int n = 0;
    if (order.lastLeads && numFixed > 0)
        read[n++] = count - 1;
    for (int i = swept; n < numFixed; ++i)
        read[n++] = i;
    for (int i = 0; i < swept; ++i)
        read[n++] = i;

    for (int i = 0; i < count; ++i)
    {
        positions[i] = std::min ((int) (entries[read[i]].factor * scale) + offset, longestDelay);
        gains[i] = entries[read[i]].gain;
    }
}

void TapPattern::read (const DelayLine& line, float* out, float gain, bool overwrite, const SweptTapRead* swept,
                       int numSweptReads) const noexcept
{
    const TapRead block = line.tapRead (0, 0.0f);
    tapPatternKernels().patternTaps (out, block.buffer, block.mask, block.start, positions, gains, gain, numFixed,
                                     swept, numSweptReads, overwrite);
}

void TapPrefetch::setTaps (const DelayLine& line, const TapPattern& a, const TapPattern& b, int extraTap) noexcept
{
    const int longest = TapPattern::longestTap (line);
    numDelays = 0;
    for (const auto* pattern : { &a, &b })
        for (int i = 0; i < pattern->size(); ++i)
            delays[numDelays++] = std::min (pattern->getPosition (i), longest);
    if (extraTap >= 0)
        delays[numDelays++] = std::min (extraTap, longest);
    std::sort (delays, delays + numDelays, std::greater<int>());
    spansFor = -1;
}

void TapPrefetch::makeSpans (int samples) const noexcept
{
    // A tap read at delay d over the next samples covers d + blockSize
    // behind the write position up to samples - d ahead of it: taps less
    // than a host block apart overlap and are fetched as one span.
    const int length = samples + DelayLine::blockSize;
    numSpans = 0;
    for (int i = 0; i < numDelays;)
    {
        const int farthest = delays[i];
        int nearest = farthest;
        int next = i + 1;
        for (; next < numDelays && farthest - delays[next] <= length + nearest - farthest; ++next)
            nearest = delays[next];
        spans[numSpans++] = { farthest, samples + farthest - nearest };
        i = next;
    }
    spansFor = samples;
}

void TapPrefetch::prefetch (const DelayLine& line, int samples) const noexcept
{
    if (samples < leastSamples)
        return;
    if (samples != spansFor)
        makeSpans (samples);
    for (int i = 0; i < numSpans; ++i)
        prefetchTap (line.tapRead (spans[i].delay, 0.0f), spans[i].samples);
}

int TapPattern::longestPosition() const noexcept
{
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max (longest, positions[i]);
    return longest;
}

void setupTapPatterns (TapPattern* patterns, const TapTables& tables, float scale, int offset, int longestDelay,
                       const TapOrder* orders) noexcept
{
    for (int i = 0; i < 4; ++i)
        patterns[i].setup (tables.table[i], tables.count[i], scale, offset, longestDelay,
                           orders != nullptr ? orders[i] : TapOrder {});
}

namespace
{
    // The early tables' first entries sweep: two of each left table, one of
    // each right one; the first line's tables lead with their last tap.
    constexpr TapOrder earlyOrders[4] = { { 2, true }, { 2, false }, { 1, true }, { 1, false } };

    // Where each table's swept taps keep their end positions.
    constexpr int firstSlot[4] = { 0, 2, 4, 5 };
}

void EarlyTapPattern::setup (const TapTables& tables, float scale, int offset, int longestDelay) noexcept
{
    setupTapPatterns (taps, tables, scale, offset, longestDelay, earlyOrders);
}

void EarlyTapPattern::reset() noexcept
{
    std::fill (std::begin (sweptEnds), std::end (sweptEnds), 0);
}

void EarlyTapPattern::readTable (const DelayLine& line, float* out, int table, const float* sweeps, bool overwrite) noexcept
{
    // The line keeps the swept delay at least two samples behind the write
    // position, however deep the sweep around a short tap.
    const TapPattern& pattern = taps[table];
    SweptTapRead reads[TapPattern::maxTaps];
    const int swept = pattern.numSwept();
    for (int i = 0; i < swept; ++i)
    {
        int& end = sweptEnds[firstSlot[table] + i];
        const auto read = line.modulatedRead (end, (float) pattern.sweptPosition (i) + sweeps[i]);
        reads[i] = { read.start, read.step, pattern.sweptGain (i) };
        end = read.end();
    }
    pattern.read (line, out, 1.0f, overwrite, reads, swept);
}

void EarlyTapPattern::readFirstLine (const DelayLine& line, float* left, float* right, float lfo1, float lfo2, int depth) noexcept
{
    const float d = (float) depth;
    const float leftSweeps[2] = { d * lfo1, d * lfo2 };
    const float rightSweeps[1] = { -d * lfo1 };
    readTable (line, left, 0, leftSweeps, true);
    readTable (line, right, 2, rightSweeps, true);
}

void EarlyTapPattern::addSecondLine (const DelayLine& line, float* left, float* right, float lfo1, float lfo2, int depth) noexcept
{
    const float d = (float) depth;
    const float leftSweeps[2] = { d * lfo1, d * lfo2 };
    const float rightSweeps[1] = { -d * lfo1 };
    readTable (line, left, 1, leftSweeps, false);
    readTable (line, right, 3, rightSweeps, false);
}
