#include "engine/SourceReverbUnit.h"

#include "engine/dsp/AlgorithmControls.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float firstDiffuserGain = -0.42f;
    constexpr float secondDiffuserGain = 0.32f;
    constexpr int shortestTap = 4;

    // Distance (-1..1) shortens the direct sound's delay by up to 30 %, the
    // first reflections' and with them the lists' by up to 25 % (and
    // lengthens them as much at -1).
    constexpr float directDistanceShift = 0.3f;
    constexpr float reflectionDistanceShift = 0.25f;

    // The first reflections sit 6 dB under the direct sound.
    constexpr float reflectionLevel = 0.5f;

    // Distance raises the first reflections and the late lists by up to
    // 35 %, the near lists by up to 65 % (and lowers them as much at -1).
    constexpr float distanceLift = 0.35f;
    constexpr float nearListDistanceLift = 0.65f;

    // Radial position tilts the first reflections and the lists by up to 45 %
    // towards the source's side.
    constexpr float radialTilt = 0.45f;

    // The late lists' level, and the share of the first reflection's move
    // they follow.
    constexpr float lateListLevel = 0.7f;
    constexpr float lateListBoost = 1.4f;
    constexpr float lateListShiftShare = 0.7f;

    // Early Lo Color (-1..1) moves the shelf by up to 12 dB (0.6 decades).
    constexpr float lowColourDecades = 0.6f;

    // Early Hi Color (-1..1) puts the low-pass from a third to three times the
    // Space's frequency.
    constexpr float highColourRange = 3.0f;

    // The shelf turns at the float nearest 2 pi; the low-pass, like the other
    // algorithms' filters, at 6.283.
    constexpr float twoPi = 6.2831855f;
    constexpr float roundedTwoPi = 6.283f;
}

SourceUnit::SourceUnit()
{
    // The source line is only read through taps; its own delay just keeps
    // the read position out of the way.
    sourceLine.setDelay (32700);
    // The diffusers are read within their own delays.
    for (auto& line : diffusers)
        line.reserveReach (0);
    colour.setSampleRate (44100.0f);
    loadSpaceConstants();
}

void SourceUnit::reset() noexcept
{
    listsMade = false;
    sourceLine.clear();
    for (auto& line : diffusers)
        line.clear();
}

void SourceUnit::setFormat (float rate, int channels) noexcept
{
    colour.setSampleRate (rate);
    rateScale = rate / referenceSampleRate;
    outputCount = channels;
    loadSpaceConstants();
}

void SourceUnit::setSpace (int newSpace) noexcept
{
    space = std::clamp (newSpace, 0, numSourceSpaces - 1);
    loadSpaceConstants();
}

void SourceUnit::setRadial (float x) noexcept
{
    radial = x;
    buildTaps();
}

void SourceUnit::setDistance (float d) noexcept
{
    distance = d;
    buildTaps();
}

void SourceUnit::setEarlyStart (float normal) noexcept
{
    earlyStart = normal;
    buildTaps();
}

void SourceUnit::setEarlyStop (float normal) noexcept
{
    earlyStop = normal;
    buildTaps();
}

void SourceUnit::setEarlyDecrease (float normal) noexcept
{
    earlyDecrease = normal;
    buildTaps();
}

void SourceUnit::setLowColour (float x) noexcept
{
    lowColour = x;
    updateColour();
}

void SourceUnit::setHighColour (float x) noexcept
{
    highColour = x;
    updateColour();
}

void SourceUnit::loadSpaceConstants() noexcept
{
    constants = &sourceSpaces[space];
    buildTaps();

    const int* lengths = constants->diffuserDelays;
    const auto length = [this, lengths] (int index) { return (int) ((float) lengths[index] * rateScale); };
    diffusers[0].setDelay (length (0));
    diffusers[1].setDelay (length (0));
    diffusers[2].setDelay (length (1));
    diffusers[3].setDelay (length (2));
    diffusers[4].setDelay (length (1));
    diffusers[5].setDelay (length (2));

    diffusers[0].setGain (firstDiffuserGain);
    diffusers[1].setGain (firstDiffuserGain);
    diffusers[2].setGain (firstDiffuserGain);
    diffusers[3].setGain (secondDiffuserGain);
    diffusers[4].setGain (firstDiffuserGain);
    diffusers[5].setGain (secondDiffuserGain);

    updateColour();
}

void SourceUnit::buildTaps() noexcept
{
    // New counts, and (from loadSpaceConstants) new diffusers.
    listsMade = false;
    const SourceSpace& c = *constants;

    // A single output hears the source from the left half only.
    const float b = outputCount < 2 ? -std::fabs (radial) : radial;
    const float absB = std::fabs (b);
    const float d = distance;
    const float v = 1.0f - earlyDecrease;

    // Delays are worked out at 44.1 kHz (where the windows and shifts are
    // counted) and placed at the running rate.
    const auto atRunningRate = [this] (float samples) { return (int) (samples * rateScale); };

    const int direct = atRunningRate ((1.0f - directDistanceShift * d) * (c.directSpread * absB + 1.0f) * c.baseDirectDelay);
    directDelay[0] = directDelay[1] = direct;
    directGain[0] = b <= 0 ? v : (1.0f - b) * v;
    directGain[1] = b <= 0 ? (1.0f + b) * v : v;

    const float nearer = 1.0f - reflectionDistanceShift * d;
    const int leftReflection = (int) ((1.0f - c.reflectionShift * b) * nearer * c.baseLeftReflection);
    const int rightReflection = (int) ((1.0f + c.reflectionShift * b) * c.baseRightReflection * nearer);
    reflectionDelay[0] = atRunningRate ((1.0f - c.reflectionShift * b) * nearer * c.baseLeftReflection);
    reflectionDelay[1] = atRunningRate ((1.0f + c.reflectionShift * b) * c.baseRightReflection * nearer);
    const float reflection = reflectionLevel * (1.0f + distanceLift * d);
    reflectionGain[0] = reflection * (1.0f - radialTilt * b) * v;
    reflectionGain[1] = reflection * (1.0f + radialTilt * b) * v;

    auto level = [&c] (int list) { return std::pow (10.0f, c.listLevelsDb[list] / 20.0f); };
    const float lateScale = std::sqrt ((1.0f + radialTilt * absB) * (1.0f + distanceLift * d)) * lateListLevel * lateListBoost;
    const float scales[numLists] = {
        level (0) * (1.0f + nearListDistanceLift * d) * (1.0f - radialTilt * b) * v,
        level (1) * (1.0f + nearListDistanceLift * d) * (1.0f + radialTilt * b) * v,
        level (2) * lateScale,
        level (3) * lateScale
    };

    // The lists follow the first reflection of their side, the late ones by
    // a share of its move.
    const int leftShift = leftReflection - (int) c.baseLeftReflection;
    const int rightShift = rightReflection - (int) c.baseRightReflection;
    const int shifts[numLists] = { leftShift, rightShift, (int) (lateListShiftShare * (float) leftShift),
                                   (int) (lateListShiftShare * (float) rightShift) };

    for (int list = 0; list < numLists; ++list)
    {
        const SourceSpaceTap* taps = c.taps (list);
        const float window = (float) c.windowLength (list);
        const int lo = (int) (window * earlyStart);
        const int hi = (int) (window * earlyStop);

        // A short list's filling (gain 0, after its taps, at its last tap's
        // delay) is not read: its products are zeros, which leave the sum's
        // value as it was (only a sum flushed to -0 kept its sign where they
        // made it +0). Where the filling lies in the window its last tap
        // does too, so the list runs as before.
        int count = 0;
        for (int i = 0; i < c.tapCounts[list]; ++i)
        {
            const int position = std::max (taps[i].delay + shifts[list], shortestTap);
            if (lo < position && position < hi)
            {
                delays[list][count] = atRunningRate ((float) position);
                gains[list][count] = taps[i].gain * scales[list];
                ++count;
            }
        }
        counts[list] = count;
    }

    nearestTap = std::min ({ directDelay[0], reflectionDelay[0], reflectionDelay[1] });
    farthestTap = std::max ({ directDelay[0], reflectionDelay[0], reflectionDelay[1] });
    for (int list = 0; list < numLists; ++list)
        for (int i = 0; i < counts[list]; ++i)
        {
            nearestTap = std::min (nearestTap, delays[list][i]);
            farthestTap = std::max (farthestTap, delays[list][i]);
        }
}

void SourceUnit::prefetch (int samples) const noexcept
{
    // The taps lie close enough together that the stretch from the farthest
    // to the nearest is about what their reads cover.
    TapRead stretch = sourceLine.tapRead (0, 0.0f);
    stretch.start = (stretch.start + DelayLine::blockSize - farthestTap) & stretch.mask;
    prefetchTap (stretch, farthestTap - nearestTap + samples - DelayLine::blockSize);
}

void SourceUnit::updateColour() noexcept
{
    const float lo = std::pow (10.0f, lowColourDecades * lowColour);
    const float f = std::min (lo, 1.0f);
    const float wb = twoPi * constants->lowColourHz;
    const float wc = roundedTwoPi * constants->highColourHz * std::pow (highColourRange, highColour);
    colour.setFirstOrderPair (f, lo * wb, f, wb, 0.0f, wc, 1.0f, wc);
}

namespace
{
    // Lists 1 and 2 have one diffuser each, lists 3 and 4 two.
    constexpr int firstDiffuser[SourceUnit::numLists] = { 0, 1, 2, 4 };
    constexpr int diffuserCount (int list) noexcept { return list < 2 ? 1 : 2; }
}

void SourceUnit::fillList (SourceTapList& block, int list) noexcept
{
    block.delays = delays[list];
    block.gains = gains[list];
    block.count = counts[list];
    block.numDiffusers = diffuserCount (list);
    for (int d = 0; d < block.numDiffusers; ++d)
        block.diffusers[d] = diffusers[firstDiffuser[list] + d].block();
}

void SourceUnit::makeLists() noexcept
{
    for (int side = 0; side < 2; ++side)
    {
        int n = 0;
        for (const int list : { side, side + 2 })
            if (counts[list] > 0)
                fillList (sideLists[side][n++], list);
        sideListCounts[side] = n;
    }
    listsMemory = diffusers[0].samples();
    listsMade = true;
}

// One block of a source's early sound (the right side only with two outputs):
//
//   input (coloured) --> sourceLine --+--> direct tap + first reflection --> out side
//                                     +--> list side (1 or 2): sum of taps --> its diffuser --> out side
//                                     +--> list side + 2 (3 or 4): sum of taps --> two diffusers --> out side
//
// A list without taps leaves its diffusers as they are. Each side runs in
// one fused pass (SourceKernels.h).
void SourceUnit::process (AudioBlock* outputPair, const AudioBlock& input) noexcept
{
    sourceLine.write (input.data());
    if (! listsMade || listsMemory != diffusers[0].samples())
        makeLists();

    // Every tap reads back from the block just written (as tapRead).
    const TapRead newest = sourceLine.tapRead (0, 0.0f);
    const int sides = outputCount >= 2 ? 2 : 1;
    for (int side = 0; side < sides; ++side)
    {
        const int tapDelays[] = { directDelay[side], reflectionDelay[side] };
        const float tapGains[] = { directGain[side], reflectionGain[side] };

        SourceTapList* lists = sideLists[side];
        sourceKernels().earlySide (outputPair[side].data(), newest.buffer, newest.mask, newest.start, tapDelays,
                                   tapGains, 2, lists, sideListCounts[side], farthestTap);

        int n = 0;
        for (const int list : { side, side + 2 })
            if (counts[list] > 0)
            {
                for (int d = 0; d < diffuserCount (list); ++d)
                {
                    auto& diffuser = diffusers[firstDiffuser[list] + d];
                    diffuser.advance();
                    diffuser.placeNext (lists[n].diffusers[d]);
                }
                ++n;
            }
    }
}
