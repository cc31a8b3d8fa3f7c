#pragma once

// Measures filters the way a listener would: feed an impulse through whole
// 32-sample blocks, then read the frequency response off the impulse response.

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace filter_response
{
    constexpr double pi = 3.14159265358979323846;

    // processBlock filters 32 floats in place.
    inline std::vector<double> impulseResponse (const std::function<void (float*)>& processBlock,
                                                int length = 16384)
    {
        std::vector<double> response;
        response.reserve (static_cast<size_t> (length));
        alignas (16) float block[32];
        for (int start = 0; start < length; start += 32)
        {
            for (int i = 0; i < 32; ++i)
                block[i] = (start + i == 0) ? 1.0f : 0.0f;
            processBlock (block);
            for (int i = 0; i < 32; ++i)
                response.push_back (block[i]);
        }
        return response;
    }

    inline double magnitudeAt (const std::vector<double>& response, double frequency, double sampleRate)
    {
        // A rotating phasor: exact enough in double over these lengths, and
        // fast enough to scan a few thousand frequencies.
        const double w = 2.0 * pi * frequency / sampleRate;
        const std::complex<double> rotation (std::cos (w), -std::sin (w));
        std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);
        for (double h : response)
        {
            sum += h * phasor;
            phasor *= rotation;
        }
        return std::abs (sum);
    }

    inline double decibels (double gain) { return 20.0 * std::log10 (gain); }

    // Frequency of the largest (or, with sign -1, smallest) magnitude on a grid.
    inline double extremumBetween (const std::vector<double>& response, double sampleRate,
                                   double low, double high, double step, int sign = 1)
    {
        double best = low, bestValue = -1e300;
        for (double f = low; f <= high; f += step)
        {
            const double value = sign * magnitudeAt (response, f, sampleRate);
            if (value > bestValue)
            {
                bestValue = value;
                best = f;
            }
        }
        return best;
    }

    // Where the bilinear transform without prewarping puts an analog frequency.
    inline double warped (double analogFrequency, double sampleRate)
    {
        return sampleRate / pi * std::atan (pi * analogFrequency / sampleRate);
    }
}
