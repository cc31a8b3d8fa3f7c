#pragma once

// Measurements on the responses of reverb algorithms: rendering blocks of
// input through an algorithm, decay times from the energy decay curve,
// band-limiting, onsets and correlation.

#include "DecayTime.h"
#include "ReverbAlgorithm.h"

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

    // Feeds input(n, left, right) for every sample n and collects both outputs.
    inline StereoSignal render (ReverbAlgorithm& algorithm, int numSamples,
                                const std::function<void (int, float&, float&)>& input)
    {
        StereoSignal out;
        out.left.reserve ((size_t) numSamples);
        out.right.reserve ((size_t) numSamples);

        AudioBlock in[2], result[2];
        for (int start = 0; start < numSamples; start += AudioBlock::size)
        {
            for (int i = 0; i < AudioBlock::size; ++i)
            {
                float l = 0.0f, r = 0.0f;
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

    // Every parameter at its normal minimum (0), maximum (1) or a random
    // point, then Wet and Dry as the engine fixes them.
    inline void setAll (ReverbAlgorithm& algorithm, int kind, std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (int i = 0; i < algorithm.getNumParameters(); ++i)
            algorithm.setParameterNormalValue (i, kind == 0 ? 0.0f : kind == 1 ? 1.0f : unit (random), 0);
        wetOnly (algorithm);
    }

    // Loud noise bursts and full-scale impulses in both inputs for the given
    // time; returns the largest output magnitude (infinity when anything is
    // not finite).
    inline float stressPeak (ReverbAlgorithm& algorithm, float sampleRate, float seconds, std::mt19937& random)
    {
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const int burst = (int) (0.2f * sampleRate);
        const auto out = render (algorithm, (int) (seconds * sampleRate), [&] (int n, float& l, float& r) {
            const bool loud = (n / burst) % 2 == 0;
            const bool click = n % (burst / 3 + 1) == 0;
            l = click ? 1.0f : loud ? noise (random) : 0.0f;
            r = click ? -1.0f : loud ? noise (random) : 0.0f;
        });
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

    // Noise in both inputs; at sample `change` (a block boundary) the named
    // parameter takes newValue. Returns the summed output.
    inline std::vector<float> renderNoiseWithChange (ReverbAlgorithm& algorithm, int numSamples, int change,
                                                     const char* name, float newValue)
    {
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        return sum (render (algorithm, numSamples, [&] (int n, float& l, float& r) {
            if (n == change)
                set (algorithm, name, newValue);
            l = r = noise (random);
        }));
    }

    // A parameter that rebuilds the network: the same value again leaves the
    // sound running; a new one fades it to exact silence after fadeSeconds
    // and brings it back once recoverySamples more have passed.
    template <typename Algorithm>
    void expectRebuildFade (const char* name, float value, float newValue, float fadeSeconds, int recoverySamples)
    {
        const float rate = 44100.0f;
        const int change = 400 * AudioBlock::size;
        const auto bottom = (size_t) change + (size_t) (fadeSeconds * rate);
        const int length = (int) bottom + recoverySamples + 4410;

        Algorithm same;
        set (same, name, value);
        wetOnly (same);
        const auto kept = renderNoiseWithChange (same, length, change, name, value);
        EXPECT_GT (peak (kept, bottom - 64, bottom + 96), 0.01f);

        Algorithm changed;
        set (changed, name, value);
        wetOnly (changed);
        const auto faded = renderNoiseWithChange (changed, length, change, name, newValue);
        const float before = peak (faded, (size_t) change - 4000, (size_t) change);
        EXPECT_EQ (peak (faded, bottom - 16, bottom + 48), 0.0f);
        EXPECT_GT (peak (faded, bottom + (size_t) recoverySamples), 0.1f * before);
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

    // After loud random input, reset leaves nothing to hear.
    inline void expectResetGivesSilence (ReverbAlgorithm& algorithm)
    {
        std::mt19937 random (3);
        setAll (algorithm, 2, random);
        stressPeak (algorithm, 44100.0f, 0.5f, random);
        algorithm.reset();
        EXPECT_EQ (tailPeak (algorithm, 44100.0f, 0.3f), 0.0f);
    }

    // At every rate an algorithm runs at, with every parameter at its ends or
    // at random points (and a host tempo of 0 once): the output stays finite
    // and below +24 dBFS under noise and clicks, and once shortened (its
    // shortest decay, no predelay feedback or sync) it dies below -100 dBFS
    // within tailSeconds of silence.
    template <typename Algorithm>
    void expectBoundedAndDecaying (unsigned seed, float tailSeconds, const std::function<void (Algorithm&)>& shorten)
    {
        std::mt19937 random (seed);
        for (float rate : { 11025.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88000.0f })
        {
            for (int kind = 0; kind < 5; ++kind)
            {
                Algorithm algorithm;
                algorithm.prepare (rate, 2, 2);
                setAll (algorithm, std::min (kind, 2), random);
                algorithm.setTempo (kind == 3 ? 0.0f : 133.0f);

                EXPECT_LT (stressPeak (algorithm, rate, 0.6f, random), 15.85f) << rate << " Hz, setting " << kind;

                set (algorithm, "Predelay Sync", 0.0f);
                shorten (algorithm);
                EXPECT_LT (tailPeak (algorithm, rate, tailSeconds), 1.0e-5f) << rate << " Hz, setting " << kind;
            }
        }
    }
}
