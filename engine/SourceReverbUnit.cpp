#include "SourceReverbUnit.h"

#include "AlgorithmControls.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float firstDiffuserGain = -0.42f;
    constexpr float secondDiffuserGain = 0.32f;
    constexpr int shortestTap = 4;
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
    colour.reset();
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
    const SourceSpace& c = *constants;

    // A single output hears the source from the left half only.
    const float b = outputCount < 2 ? -std::fabs (radial) : radial;
    const float absB = std::fabs (b);
    const float d = distance;
    const float v = 1.0f - earlyDecrease;

    // Delays are worked out at 44.1 kHz (where the windows and shifts are
    // counted) and placed at the running rate.
    const auto atRunningRate = [this] (float samples) { return (int) (samples * rateScale); };

    const int direct = atRunningRate ((1.0f - 0.3f * d) * (c.directSpread * absB + 1.0f) * c.baseDirectDelay);
    directDelay[0] = directDelay[1] = direct;
    directGain[0] = b <= 0 ? v : (1.0f - b) * v;
    directGain[1] = b <= 0 ? (1.0f + b) * v : v;

    const float nearer = 1.0f - 0.25f * d;
    const int leftReflection = (int) ((1.0f - c.reflectionShift * b) * nearer * c.baseLeftReflection);
    const int rightReflection = (int) ((1.0f + c.reflectionShift * b) * c.baseRightReflection * nearer);
    reflectionDelay[0] = atRunningRate ((1.0f - c.reflectionShift * b) * nearer * c.baseLeftReflection);
    reflectionDelay[1] = atRunningRate ((1.0f + c.reflectionShift * b) * c.baseRightReflection * nearer);
    const float reflectionLevel = 0.5f * (1.0f + 0.35f * d);
    reflectionGain[0] = reflectionLevel * (1.0f - 0.45f * b) * v;
    reflectionGain[1] = reflectionLevel * (1.0f + 0.45f * b) * v;

    auto level = [&c] (int list) { return std::pow (10.0f, c.listLevelsDb[list] / 20.0f); };
    const float lateScale = std::sqrt ((1.0f + 0.45f * absB) * (1.0f + 0.35f * d)) * 0.7f * 1.4f;
    const float scales[numLists] = {
        level (0) * (1.0f + 0.65f * d) * (1.0f - 0.45f * b) * v,
        level (1) * (1.0f + 0.65f * d) * (1.0f + 0.45f * b) * v,
        level (2) * lateScale,
        level (3) * lateScale
    };

    // The lists follow the first reflection of their side, the late ones by
    // 70 % of its move.
    const int leftShift = leftReflection - (int) c.baseLeftReflection;
    const int rightShift = rightReflection - (int) c.baseRightReflection;
    const int shifts[numLists] = { leftShift, rightShift, (int) (0.7f * (float) leftShift),
                                   (int) (0.7f * (float) rightShift) };

    for (int list = 0; list < numLists; ++list)
    {
        const SourceSpaceTap* taps = c.taps (list);
        const int length = SourceSpace::listLength (list);
        const float window = (float) c.windowLength (list);
        const int lo = (int) (window * earlyStart);
        const int hi = (int) (window * earlyStop);

        int count = 0;
        for (int i = 0; i < length; ++i)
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
}

void SourceUnit::updateColour() noexcept
{
    const float lo = std::pow (10.0f, 0.6f * lowColour);
    const float f = std::min (lo, 1.0f);
    const float wb = 6.2831855f * constants->lowColourHz;
    const float wc = 6.283f * constants->highColourHz * std::pow (3.0f, highColour);
    colour.setFirstOrderPair (f, lo * wb, f, wb, 0.0f, wc, 1.0f, wc);
}

void SourceUnit::renderList (int list, float* out, AudioBlock& sum, AudioBlock& scratch) noexcept
{
    if (counts[list] == 0)
        return;

    sum.clear();
    TapRead reads[SourceSpace::longListLength];
    for (int i = 0; i < counts[list]; ++i)
        reads[i] = sourceLine.tapRead (delays[list][i], gains[list][i]);
    vectorKernels().taps (sum.data(), reads, counts[list], false);

    if (list < 2)
    {
        diffusers[list].processAllpass (scratch.data(), sum.data());
    }
    else
    {
        const int first = list == 2 ? 2 : 4;
        diffusers[first].processAllpass (sum.data(), sum.data());
        diffusers[first + 1].processAllpass (scratch.data(), sum.data());
    }
    blockAccumulate (out, scratch.data());
}

void SourceUnit::process (AudioBlock* outputPair, AudioBlock& input, AudioBlock& scratch) noexcept
{
    colour.processInPlace (input.data());
    sourceLine.write (input.data());

    const int sides = outputCount >= 2 ? 2 : 1;
    for (int side = 0; side < sides; ++side)
    {
        float* out = outputPair[side].data();
        const TapRead reads[] = { sourceLine.tapRead (directDelay[side], directGain[side]),
                                  sourceLine.tapRead (reflectionDelay[side], reflectionGain[side]) };
        vectorKernels().taps (out, reads, 2, false);

        // Lists 1 and 3 feed the left side, 2 and 4 the right.
        renderList (side, out, input, scratch);
        renderList (side + 2, out, input, scratch);
    }
}
