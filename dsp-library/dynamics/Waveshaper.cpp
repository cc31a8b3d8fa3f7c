/*
 * Maps samples through a static curve: configure stores the limits and knee starts and derives
 * each knee's width and the input where it meets its limit, shape reads these per sample, and the
 * process overloads apply shape in place, one of them after multiplying by drive.
 */
#include "dsp-library/dynamics/Waveshaper.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float halfPi = 1.57079632679f;
}

void Waveshaper::configure (int newType, float a, float b, float c, float d) noexcept
{
    // Out-of-range types, such as 7 or -1, fall back to hardClip.
    type = newType >= hardClip && newType <= quadraticKneesAlt ? newType : hardClip;
    limitHigh = a;
    limitLow = b;
    kneeHigh = c;
    kneeLow = d;
    widthHigh = a - c;
    widthLow = b - d;

    switch (type)
    {
        case sineKnees:
            endHigh = c + widthHigh * halfPi;
            endLow = d + widthLow * halfPi;
            break;
        default:
            // For example, a = 1 and c = 0.5 give width 0.5 and end 1.5.
            endHigh = c + 2.0f * widthHigh; // 2a - c
            endLow = d + 2.0f * widthLow; // 2b - d
            break;
    }
}

float Waveshaper::shape (float x) const noexcept
{
    if (type == hardClip)
        return std::min (std::max (x, limitLow), limitHigh);

    if (x > kneeHigh)
    {
        // The negated comparison also sends a NaN width to the hard limit.
        if (! (widthHigh > 0.0f) || x >= endHigh)
            return limitHigh;
        const float u = x - kneeHigh;
        // With a = 1, c = 0.5 and x = 1: u = 0.5, so y = 1 - 0.25 / 2 = 0.875.
        return type == sineKnees ? kneeHigh + widthHigh * std::sin (u / widthHigh)
                                 : x - u * u / (4.0f * widthHigh);
    }

    if (type == upperKnee || x >= kneeLow)
        return x;

    // The lower width must be negative for a soft knee, since the limit lies below the knee start.
    if (! (widthLow < 0.0f) || x <= endLow)
        return limitLow;
    const float v = x - kneeLow;
    return type == sineKnees ? kneeLow + widthLow * std::sin (v / widthLow)
                             : x - v * v / (4.0f * widthLow);
}

void Waveshaper::process (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] = shape (samples[i]);
}

void Waveshaper::process (float* samples, int count, float drive) noexcept
{
    if (type == hardClip)
    {
        for (int i = 0; i < count; ++i)
            samples[i] += shape (samples[i] * drive);
        return;
    }

    for (int i = 0; i < count; ++i)
        samples[i] = shape (samples[i] * drive);
}
