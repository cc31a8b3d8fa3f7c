#include "engine/TapPattern.h"

#include <algorithm>
#include <functional>
#include <iterator>

void TapPattern::setup (const TapEntry* entries, int numEntries, float scale, int offset, int longestDelay) noexcept
{
    count = std::min (numEntries, maxTaps);
    for (int i = 0; i < count; ++i)
    {
        positions[i] = std::min ((int) (entries[i].factor * scale) + offset, longestDelay);
        gains[i] = entries[i].gain;
    }
}

void TapPattern::read (const DelayLine& line, float* out, int first, int last, float gain, bool overwrite) const noexcept
{
    TapRead reads[maxTaps];
    int count = 0;
    for (int i = first; i < last; ++i)
        reads[count++] = line.tapRead (positions[i], gains[i] * gain);
    if (count > 0)
        vectorKernels().taps (out, reads, count, overwrite);
}

void TapPrefetch::setTaps (const DelayLine& line, const TapPattern& a, const TapPattern& b, int tapSwing,
                           int extraTap) noexcept
{
    const int longest = TapPattern::longestTap (line);
    swing = tapSwing;
    numDelays = 0;
    for (const auto* pattern : { &a, &b })
        for (int i = 0; i < pattern->size(); ++i)
            delays[numDelays++] = std::min (pattern->getPosition (i) + swing, longest);
    if (extraTap >= 0)
        delays[numDelays++] = std::min (extraTap + swing, longest);
    std::sort (delays, delays + numDelays, std::greater<int>());
    spansFor = -1;
}

void TapPrefetch::makeSpans (int samples) const noexcept
{
    // A tap read at delay d over the next samples covers d + blockSize
    // behind the write position up to samples - d ahead of it: taps less
    // than a host block apart overlap and are fetched as one span.
    const int length = samples + 2 * swing + DelayLine::blockSize;
    numSpans = 0;
    for (int i = 0; i < numDelays;)
    {
        const int farthest = delays[i];
        int nearest = farthest;
        int next = i + 1;
        for (; next < numDelays && farthest - delays[next] <= length + nearest - farthest; ++next)
            nearest = delays[next];
        spans[numSpans++] = { farthest, samples + 2 * swing + farthest - nearest };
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

void setupTapPatterns (TapPattern* patterns, const TapTables& tables, float scale, int offset, int longestDelay) noexcept
{
    for (int i = 0; i < 4; ++i)
        patterns[i].setup (tables.table[i], tables.count[i], scale, offset, longestDelay);
}

void EarlyTapPattern::setup (const TapTables& tables, float scale, int offset, int longestDelay) noexcept
{
    setupTapPatterns (taps, tables, scale, offset, longestDelay);
}

void EarlyTapPattern::reset() noexcept
{
    std::fill (std::begin (sweptEnds), std::end (sweptEnds), 0);
}

void EarlyTapPattern::setPrefetch (const DelayLine& first, const DelayLine& second, int depth) noexcept
{
    // Tables 0 and 2 read the first line, 1 and 3 the second (readFirstLine, addSecondLine).
    const int swing = depth + sweptReach - Sweep::deepest; // the cubic read's neighbours too
    fetches[0].setTaps (first, taps[0], taps[2], swing);
    fetches[1].setTaps (second, taps[1], taps[3], swing);
}

void EarlyTapPattern::addSwept (const DelayLine& line, float* out, int table, int index, int slot, float sweep) noexcept
{
    // The line keeps the swept delay at least two samples behind the write
    // position, however deep the sweep around a short tap.
    const float end = (float) taps[table].getPosition (index) + sweep;
    sweptEnds[slot] = line.addModulatedTap (out, sweptEnds[slot], end, taps[table].getGain (index));
}

void EarlyTapPattern::readFirstLine (const DelayLine& line, float* left, float* right, float lfo1, float lfo2, int depth) noexcept
{
    const float d = (float) depth;

    const int lastLeft = taps[0].size() - 1;
    taps[0].read (line, left, lastLeft, lastLeft + 1, 1.0f, true);
    addSwept (line, left, 0, 0, 0, d * lfo1);
    addSwept (line, left, 0, 1, 1, d * lfo2);
    taps[0].read (line, left, 2, lastLeft, 1.0f, false);

    const int lastRight = taps[2].size() - 1;
    taps[2].read (line, right, lastRight, lastRight + 1, 1.0f, true);
    addSwept (line, right, 2, 0, 4, -d * lfo1);
    taps[2].read (line, right, 1, lastRight, 1.0f, false);
}

void EarlyTapPattern::addSecondLine (const DelayLine& line, float* left, float* right, float lfo1, float lfo2, int depth) noexcept
{
    const float d = (float) depth;

    addSwept (line, left, 1, 0, 2, d * lfo1);
    addSwept (line, left, 1, 1, 3, d * lfo2);
    taps[1].read (line, left, 2, taps[1].size(), 1.0f, false);

    addSwept (line, right, 3, 0, 5, -d * lfo1);
    taps[3].read (line, right, 1, taps[3].size(), 1.0f, false);
}
