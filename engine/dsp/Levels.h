#pragma once

#include <cmath>

// Small conversions shared by the engine and the DSP library units.

// The gain of a level in dB, computed in double and rounded once to float.
inline float decibelsToGain (float decibels) noexcept
{
    constexpr double decibelsPerGainDecade = 20.0;
    return (float) std::pow (10.0, (double) decibels / decibelsPerGainDecade);
}

// The largest power of two an int holds.
constexpr int largestPowerOfTwo = 1 << 30;

// The smallest power of two >= n: 1 for n <= 1; values above largest give largest.
inline int nextPowerOfTwo (int n, int largest = largestPowerOfTwo) noexcept
{
    if (n > largest)
        return largest;

    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}
