/*
 * Prewarps a corner for the bilinear transform in long double; at 48 kHz, a 30 kHz corner is first
 * held at 23.52 kHz.
 */
#include "engine/dsp/Prewarp.h"

#include <cmath>

float prewarpedFrequency (float frequency, float sampleRate) noexcept
{
    constexpr long double pi = 3.14159265358979323846264338327950288L;
    const long double rate = sampleRate;
    const long double limit = 0.49L * rate;
    const long double f = frequency < limit ? frequency : limit;
    return static_cast<float> (rate / pi * std::tan (pi * f / rate));
}
