#pragma once

// Measurements on the responses of reverb algorithms: rendering blocks of
// input through an algorithm, decay times from the energy decay curve,
// band-limiting, onsets and correlation.

#include "tests/support/DecayTime.h"
#include "engine/dsp/ReverbAlgorithm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace reverbmeasure
{
    // Applies a user value by parameter name, as the engine does.
    inline void set (ReverbAlgorithm& algorithm, const char* name, float userValue)
    {
        const int index = algorithm.findParameter (name);
        ASSERT_GE (index, 0) << name;
        algorithm.setParameterUserValue (index, userValue, 0);
    }

    // Runs silent blocks, so that smoothed levels reach their targets.
    inline void settle (ReverbAlgorithm& algorithm, int blocks = 400)
    {
        AudioBlock in[2], out[2];
        for (int i = 0; i < blocks; ++i)
            algorithm.process (out, in, 0);
    }

    // The engine fixes Wet at 100 and Dry at 0 and makes the dry path itself;
    // the levels start at 1 and take a few hundred blocks to settle.
    inline void wetOnly (ReverbAlgorithm& algorithm)
    {
        set (algorithm, "Wet", 100.0f);
        set (algorithm, "Dry", 0.0f);
        settle (algorithm);
    }
    struct StereoSignal
    {
        std::vector<float> left, right;
    };

    // Feeds input(n, left, right) for every sample n and collects both outputs
    // (the last block is padded with silence, so input is asked for no more
    // samples than numSamples).
    inline StereoSignal render (ReverbAlgorithm& algorithm, int numSamples,
                                const std::function<void (int, float&, float&)>& input)
    {
        StereoSignal out;
        out.left.reserve ((size_t) numSamples);
        out.right.reserve ((size_t) numSamples);

        AudioBlock in[2], result[2];
        for (int start = 0; start < numSamples; start += AudioBlock::size)
        {
            // The last block's tail past the end is silence: the input is
            // asked only for the samples rendered.
            for (int i = 0; i < AudioBlock::size; ++i)
            {
                float l = 0.0f, r = 0.0f;
                if (start + i < numSamples)
                    input (start + i, l, r);
                in[0][i] = l;
                in[1][i] = r;
            }

            algorithm.process (result, in, 0);

            for (int i = 0; i < AudioBlock::size && start + i < numSamples; ++i)
            {
                out.left.push_back (result[0][i]);
                out.right.push_back (result[1][i]);
            }
        }
        return out;
    }

    // A unit impulse at sample 0 in the left input only, or in both.
    inline StereoSignal renderImpulse (ReverbAlgorithm& algorithm, int numSamples, bool bothInputs = false)
    {
        return render (algorithm, numSamples, [bothInputs] (int n, float& l, float& r) {
            l = n == 0 ? 1.0f : 0.0f;
            r = (n == 0 && bothInputs) ? 1.0f : 0.0f;
        });
    }

    inline std::vector<float> sum (const StereoSignal& s)
    {
        std::vector<float> m (s.left.size());
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = s.left[i] + s.right[i];
        return m;
    }

    inline double energy (const std::vector<float>& x, size_t from = 0, size_t to = (size_t) -1)
    {
        double e = 0.0;
        for (size_t i = from; i < std::min (to, x.size()); ++i)
            e += (double) x[i] * x[i];
        return e;
    }

    inline float peak (const std::vector<float>& x, size_t from = 0, size_t to = (size_t) -1)
    {
        float p = 0.0f;
        for (size_t i = from; i < std::min (to, x.size()); ++i)
            p = std::max (p, std::fabs (x[i]));
        return p;
    }

    inline bool allFinite (const std::vector<float>& x)
    {
        return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
    }

    // First sample whose magnitude exceeds the threshold, or -1.
    inline int onset (const std::vector<float>& x, float threshold)
    {
        for (size_t i = 0; i < x.size(); ++i)
            if (std::fabs (x[i]) > threshold)
                return (int) i;
        return -1;
    }

    // Last sample whose magnitude exceeds the threshold, or -1.
    inline int lastAbove (const std::vector<float>& x, float threshold)
    {
        for (size_t i = x.size(); i-- > 0;)
            if (std::fabs (x[i]) > threshold)
                return (int) i;
        return -1;
    }

    // Second-order band-pass (0 dB at the centre), designed in double.
    inline std::vector<float> bandPass (const std::vector<float>& x, double sampleRate, double centre, double q)
    {
        const double w = 2.0 * 3.14159265358979323846 * centre / sampleRate;
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double b0 = alpha / a0, b2 = -alpha / a0;
        const double a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;

        std::vector<float> y (x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double v = b0 * x[i] + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = v;
            y[i] = (float) v;
        }
        return y;
    }

    // Reverberation time (the tests' one measurement, DecayTime.h) of a
    // signal from the given sample on, so that a predelay does not count;
    // 0 when the curve never reaches toDb.
    inline double decayTime (const std::vector<float>& x, double sampleRate,
                             double fromDb = -5.0, double toDb = -25.0, size_t start = 0)
    {
        return decaytime::decayTime (decaytime::energyOf (x), sampleRate, fromDb, toDb, start);
    }

    // Normalised correlation of two signals over [from, to).
    inline double correlation (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
    {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = from; i < std::min ({ to, a.size(), b.size() }); ++i)
        {
            ab += (double) a[i] * b[i];
            aa += (double) a[i] * a[i];
            bb += (double) b[i] * b[i];
        }
        return (aa > 0 && bb > 0) ? ab / std::sqrt (aa * bb) : 0.0;
    }

    // Full-scale noise bursts (0.2 s on, 0.2 s off) and clicks of either sign
    // in both inputs: the loudest input a host gives.
    inline std::function<void (int, float&, float&)> burstsAndClicks (float sampleRate, std::mt19937& random)
    {
        const int burst = (int) (0.2f * sampleRate);
        return [burst, &random] (int n, float& l, float& r) {
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            const bool loud = (n / burst) % 2 == 0;
            const bool click = n % (burst / 3 + 1) == 0;
            l = click ? 1.0f : loud ? noise (random) : 0.0f;
            r = click ? -1.0f : loud ? noise (random) : 0.0f;
        };
    }

    // An input as the engine hands it over, with the noise floor in every block.
    inline std::function<void (int, float&, float&)> withNoiseFloor (std::function<void (int, float&, float&)> input)
    {
        return [input = std::move (input)] (int n, float& l, float& r) {
            input (n, l, r);
            l += noiseFloorBlock()[n % AudioBlock::size];
            r += noiseFloorBlock()[n % AudioBlock::size];
        };
    }

    // Bursts and clicks for the given time; returns the largest output
    // magnitude (infinity when anything is not finite).
    inline float stressPeak (ReverbAlgorithm& algorithm, float sampleRate, float seconds, std::mt19937& random)
    {
        const auto out = render (algorithm, (int) (seconds * sampleRate), burstsAndClicks (sampleRate, random));
        if (! allFinite (out.left) || ! allFinite (out.right))
            return INFINITY;
        return std::max (peak (out.left), peak (out.right));
    }

    // Silence in; the peak of the last 0.1 s after the given time.
    inline float tailPeak (ReverbAlgorithm& algorithm, float sampleRate, float seconds)
    {
        const auto out = render (algorithm, (int) (seconds * sampleRate), [] (int, float& l, float& r) { l = r = 0.0f; });
        const size_t from = out.left.size() - (size_t) (0.1f * sampleRate);
        return std::max (peak (out.left, from), peak (out.right, from));
    }

    // One input feeds what two equal inputs feed (a mono source heard as
    // such). Returns the two-input response for further checks.
    template <typename Algorithm>
    StereoSignal expectOneInputActsAsBoth (const std::function<void (Algorithm&)>& setup, int numSamples)
    {
        Algorithm stereo, mono;
        mono.prepare (44100.0f, 1, 2);
        setup (stereo);
        setup (mono);

        auto both = renderImpulse (stereo, numSamples, true);
        const auto single = renderImpulse (mono, numSamples, false);
        for (size_t i = 0; i < both.left.size(); i += 97)
        {
            EXPECT_FLOAT_EQ (both.left[i], single.left[i]) << i;
            EXPECT_FLOAT_EQ (both.right[i], single.right[i]) << i;
        }
        return both;
    }
}
