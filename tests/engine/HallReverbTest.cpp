#include "tests/support/DecayTime.h"
#include "engine/HallReverb.h"

#include "tests/support/ClickMeasure.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <cmath>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    constexpr int B = AudioBlock::size;

    struct Stereo
    {
        std::vector<float> left, right;
    };

    // A hall as the engine sets it up: Wet 100, Dry 0, the smoothing settled
    // and the network cleared, so that an impulse response starts clean.
    std::unique_ptr<HallReverb> makeHall (float rate, std::initializer_list<std::pair<int, float>> normals = {})
    {
        auto hall = std::make_unique<HallReverb>();
        hall->prepare (rate, 2, 2);
        hall->setParameterNormalValue (HallReverb::wet, 1.0f, 0);
        hall->setParameterNormalValue (HallReverb::dry, 0.0f, 0);
        for (const auto& [index, value] : normals)
            hall->setParameterNormalValue (index, value, 0);

        AudioBlock in[2], out[2];
        for (int i = 0; i < 400 && hall->getFadeState() != 0; ++i)
            hall->process (out, in, 0);
        for (int i = 0; i < 300; ++i)
            hall->process (out, in, 0);
        hall->reset();
        return hall;
    }

    // Runs blocks; source (n, channel) gives input sample n.
    template <typename Source>
    Stereo run (HallReverb& hall, int samples, Source source)
    {
        Stereo result;
        AudioBlock in[2], out[2];
        for (int start = 0; start < samples; start += B)
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < B; ++k)
                    in[c][k] = source (start + k, c);
            hall.process (out, in, 0);
            result.left.insert (result.left.end(), out[0].data(), out[0].data() + B);
            result.right.insert (result.right.end(), out[1].data(), out[1].data() + B);
        }
        return result;
    }

    Stereo impulseResponse (HallReverb& hall, int samples)
    {
        return run (hall, samples, [] (int n, int) { return n == 0 ? 1.0f : 0.0f; });
    }

    // RT60 (T20) of the summed channel energy, optionally after a first
    // difference that weighs the high frequencies.
    double rt60 (const Stereo& ir, float rate, bool highFrequencies = false)
    {
        if (! highFrequencies)
            return decaytime::decayTime (decaytime::energyOf (ir.left, ir.right), rate);

        const auto differenced = [] (const std::vector<float>& x)
        {
            auto d = x;
            for (std::size_t i = x.size(); i-- > 1;)
                d[i] = x[i] - x[i - 1];
            return d;
        };
        return decaytime::decayTime (decaytime::energyOf (differenced (ir.left), differenced (ir.right)), rate);
    }

    int firstArrival (const std::vector<float>& x, float threshold = 1.0e-6f)
    {
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::fabs (x[i]) > threshold)
                return (int) i;
        return -1;
    }

    float peak (const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
    {
        float p = 0.0f;
        for (std::size_t i = from; i < std::min (to, x.size()); ++i)
        {
            if (! std::isfinite (x[i]))
                return INFINITY;
            p = std::max (p, std::fabs (x[i]));
        }
        return p;
    }

    float peak (const Stereo& s, std::size_t from = 0, std::size_t to = SIZE_MAX)
    {
        return std::max (peak (s.left, from, to), peak (s.right, from, to));
    }

    std::size_t heapInUse()
    {
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }
}

TEST (HallReverb, DecayGrowsWithTimeAndWithSize)
{
    const float rate = 44100.0f;
    const auto measure = [rate] (float timeNormal, float sizeNormal)
    {
        auto hall = makeHall (rate, { { HallReverb::time, timeNormal }, { HallReverb::size, sizeNormal } });
        return rt60 (impulseResponse (*hall, (int) (6.0f * rate)), rate);
    };

    // Time is not an RT60: per half loop the gain is g a, with g from the
    // clamped Time and a from Time itself. Mid-band that makes about 3.1 s at
    // Time 0.25 and 5.9 s at 0.5 (Size 0.5, no damping, unity shelf).
    struct Point { float time; double expected; };
    double previous = 0.0;
    for (const auto& p : { Point { 0.0f, 0.0 }, Point { 0.25f, 3.1 }, Point { 0.5f, 5.9 } })
    {
        const double measured = measure (p.time, 0.5f);
        EXPECT_GT (measured, previous * 1.3) << "Time " << p.time;
        if (p.expected > 0.0)
        {
            EXPECT_NEAR (measured, p.expected, 0.3 * p.expected) << "Time " << p.time;
        }
        previous = measured;
    }

    // Mid Time: the size stretches the loop and with it the decay.
    const double small = measure (0.25f, 0.0f), medium = measure (0.25f, 0.5f), large = measure (0.25f, 1.0f);
    EXPECT_GT (medium, small * 2.0);
    EXPECT_GT (large, medium * 1.3);
}

// Far below any host's rate the open stages' delays stay a block long, so
// that the loop still reads what it wrote: the decay stays near 44.1 kHz's.
TEST (HallReverb, DecayHoldsAtRatesFarBelowAnyHost)
{
    const auto measure = [] (float rate)
    {
        auto hall = makeHall (rate, { { HallReverb::time, 0.25f }, { HallReverb::size, 0.0f } });
        return rt60 (impulseResponse (*hall, (int) (4.0f * rate)), rate);
    };
    const double reference = measure (44100.0f);
    EXPECT_NEAR (measure (2000.0f), reference, 0.3 * reference);
}

TEST (HallReverb, DampingShortensTheHighFrequencyDecay)
{
    const float rate = 44100.0f;
    const auto measure = [rate] (float dampingHz)
    {
        auto hall = makeHall (rate, { { HallReverb::time, 0.25f } });
        hall->setParameterUserValue (HallReverb::damping, dampingHz, 0);
        hall->reset();
        const auto ir = impulseResponse (*hall, (int) (4.0f * rate));
        return std::make_pair (rt60 (ir, rate), rt60 (ir, rate, true));
    };

    const auto open = measure (18000.0f);
    const auto damped = measure (1500.0f);
    EXPECT_LT (damped.second, 0.6 * open.second);
    EXPECT_GT (open.second, 0.8 * open.first); // undamped, the highs ring about as long as the whole

    // From 17999 Hz up the low-pass is out of the loop altogether.
    const auto response = [rate] (float dampingHz)
    {
        auto hall = makeHall (rate);
        hall->setParameterUserValue (HallReverb::damping, dampingHz, 0);
        hall->reset();
        return impulseResponse (*hall, 8192).left;
    };
    const auto bypassed = response (18000.0f);
    EXPECT_EQ (response (17999.0f), bypassed);
    EXPECT_NE (response (17900.0f), bypassed);
}

TEST (HallReverb, FirstTapsArriveAtTheirDelays)
{
    // At 44.1 kHz and Size 0.5 the size scale is 5.5; the earliest paths run
    // through the immediate parts of the diffusers and the first allpass into
    // the first stage's taps: left 15 s, right 4 s behind the predelay of 32.
    const float rate = 44100.0f;
    const int predelay = 32;
    auto centre = makeHall (rate, { { HallReverb::predelay, 0.0f } });
    const auto ir = impulseResponse (*centre, 8192);
    EXPECT_EQ (firstArrival (ir.left), predelay + (int) (15 * 5.5f));
    EXPECT_EQ (firstArrival (ir.right), predelay + (int) (4 * 5.5f));

    // Shape 1 silences the first and third stages' taps: the left channel now
    // starts with the second stage's allpass tap behind its feed tap at
    // trunc (150 d), d = 16 (0.5 + 0.01).
    auto shape1 = makeHall (rate, { { HallReverb::predelay, 0.0f }, { HallReverb::shape, 1.0f } });
    const auto ir1 = impulseResponse (*shape1, 8192);
    EXPECT_EQ (firstArrival (ir1.left), predelay + (int) (150 * 16.0f * 0.51f));
    EXPECT_GT (firstArrival (ir1.right), firstArrival (ir1.left));
}

TEST (HallReverb, DiffusionSetsTheGainOfBothInputDiffusers)
{
    // The earliest path passes the immediate part (-g) of both input
    // diffusers, g = 0.8 x Diffusion: its sample scales with g squared, and
    // without diffusion it carries nothing.
    const int predelay = 32, earliest = predelay + (int) (15 * 5.5f);
    const auto earliestPath = [&] (float diffusion)
    {
        auto hall = makeHall (44100.0f, { { HallReverb::predelay, 0.0f }, { HallReverb::diffusion, diffusion } });
        return impulseResponse (*hall, 1024).left;
    };
    const auto full = earliestPath (1.0f), half = earliestPath (0.5f), none = earliestPath (0.0f);
    ASSERT_EQ (firstArrival (full), earliest);
    EXPECT_NEAR (full[earliest] / half[earliest], 4.0, 1.0e-4);
    EXPECT_GT (firstArrival (none), earliest);
}

TEST (HallReverb, ShapeWeighsOnlyTheStageTapsAndSilencesOneGroupAtEachEnd)
{
    // Shape changes no line, only tap gains, so the response is linear in the
    // two weights: IR = e E + f F + U (U: the unweighted bridge taps). If the
    // ends of the range silence f (Shape 0) and e (Shape 1), then E, F and U
    // follow from Shape 0, Shape 1 and the centre pair (e = f = 1), and predict
    // any other Shape exactly.
    const auto response = [] (int pair)
    {
        auto hall = makeHall (44100.0f, { { HallReverb::shape, ((float) pair + 0.5f) / 127.0f } });
        const auto ir = impulseResponse (*hall, 16384);
        std::vector<double> both (ir.left.begin(), ir.left.end());
        both.insert (both.end(), ir.right.begin(), ir.right.end());
        return both;
    };

    const double root2 = 1.414214;
    const auto ir0 = response (0), ir127 = response (127), ir64 = response (64);
    const std::size_t n = ir0.size();
    std::vector<double> e (n), f (n), u (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        u[i] = (ir0[i] + ir127[i] - root2 * ir64[i]) / (2.0 - root2);
        e[i] = (ir0[i] - u[i]) / root2;
        f[i] = (ir127[i] - u[i]) / root2;
    }

    struct Weights { int pair; double e, f; };
    for (const auto& w : { Weights { 32, 1.322876, 0.5 }, Weights { 100, 0.421875, 1.349823 } })
    {
        const auto measured = response (w.pair);
        double worst = 0.0, largest = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            worst = std::max (worst, std::fabs (measured[i] - (w.e * e[i] + w.f * f[i] + u[i])));
            largest = std::max (largest, std::fabs (measured[i]));
        }
        EXPECT_LT (worst, 1.0e-5 * largest) << "pair " << w.pair;
    }
}

TEST (HallReverb, LongSyncedPredelaysAreHalvedIntoTheLine)
{
    HallReverb hall;
    hall.setParameterUserValue (HallReverb::predelaySync, 1.0f, 0);
    hall.setParameterUserValue (HallReverb::predelayBeats, 8.0f, 0); // 2 beats
    hall.setTempo (20.0f);                                            // 6 s = 264600 samples
    EXPECT_EQ (hall.getPredelaySamples(), 33075);

    hall.setTempo (1.0e-30f); // absurd but positive: bounded, never undefined
    EXPECT_GE (hall.getPredelaySamples(), 32);
    EXPECT_LE (hall.getPredelaySamples(), 65535);
}

TEST (HallReverb, MonoInputFeedsBothPathsAndBothDryTerms)
{
    const auto source = [] (int n, int c) { return c == 0 ? std::sin (0.01f * (float) n) * (n < 5000 ? 1.0f : 0.0f) : 0.7f; };

    auto mono = makeHall (44100.0f, { { HallReverb::dry, 0.5f } });
    mono->prepare (44100.0f, 1, 2);
    auto stereo = makeHall (44100.0f, { { HallReverb::dry, 0.5f } });

    const auto a = run (*mono, 20000, source);
    const auto b = run (*stereo, 20000, [&] (int n, int) { return source (n, 0); });
    for (std::size_t i = 0; i < a.left.size(); ++i)
    {
        ASSERT_EQ (a.left[i], b.left[i]) << i;
        ASSERT_EQ (a.right[i], b.right[i]) << i;
    }
}

TEST (HallReverb, RateChangesOfOneHertzOrLessLeaveTheNetworkAlone)
{
    // The constructor prepares for real, at 44.1 kHz.
    EXPECT_EQ (HallReverb().getSampleRate(), 44100.0f);

    auto a = makeHall (44100.0f);
    auto b = makeHall (44100.0f);
    const auto source = [] (int n, int c) { return n < 3000 ? std::sin (0.02f * (float) (n + 50 * c)) : 0.0f; };
    run (*a, 4096, source);
    run (*b, 4096, source);
    b->prepare (44101.0f, 2, 2);
    EXPECT_EQ (b->getSampleRate(), 44100.0f);
    const auto x = run (*a, 8192, source), y = run (*b, 8192, source);
    EXPECT_EQ (x.left, y.left);
    EXPECT_EQ (x.right, y.right);
}

// How a rebuild sounds is measured with every algorithm's
// (ReverbAlgorithmTest.cpp); here, the fade's two halves by its states.
TEST (HallReverb, NewSizeFadesOutAndInOverATenthOfASecondEach)
{
    const float rate = 44100.0f;
    auto hall = makeHall (rate, { { HallReverb::time, 0.5f } });

    hall->setParameterNormalValue (HallReverb::size, 0.5f, 0);
    EXPECT_EQ (hall->getFadeState(), 0) << "the same value starts nothing";
    hall->setParameterNormalValue (HallReverb::size, 0.9f, 0);
    EXPECT_EQ (hall->getFadeState(), 1);

    std::vector<int> states;
    AudioBlock in[2], out[2];
    for (int block = 0; block < (int) (0.3f * rate) / B; ++block)
    {
        hall->process (out, in, 0);
        states.push_back (hall->getFadeState());
    }

    const auto firstOf = [&states] (int state) { return (int) (std::find (states.begin(), states.end(), state) - states.begin()); };
    const int rebuilt = firstOf (2);
    const int settled = firstOf (0);
    const int blocksPerFade = (int) (0.1f * rate) / B;
    EXPECT_NEAR (rebuilt, blocksPerFade, 2);
    EXPECT_NEAR (settled - rebuilt, blocksPerFade, 2);
}

// Shape only weighs the output taps: automated, it glides without a click
// and without touching the network. Spread moves the feed delays, so it
// rebuilds through the fade like Size; never at once with a pending Size.
TEST (HallReverb, ShapeGlidesAndSpreadRebuildsThroughTheFadeWithoutAClick)
{
    const float rate = 44100.0f;
    const auto sine = [rate] (int n, int c) { return clickmeasure::softSine (n, rate, c == 0 ? 220.0 : 330.0); };

    struct Case
    {
        const char* what;
        std::function<void (HallReverb&, int block)> automate;
    };
    const Case cases[] = {
        // A host ramp over 3 s, then jumps between the ends and the middle.
        { "Shape swept", [] (HallReverb& h, int b) { h.setParameterNormalValue (HallReverb::shape, (float) (b % 4134) / 4134.0f, 0); } },
        { "Shape jumps", [] (HallReverb& h, int b) { if (b % 300 == 0) h.setParameterNormalValue (HallReverb::shape, (float) ((b / 300) % 3) * 0.5f, 0); } },
        { "Spread jumps", [] (HallReverb& h, int b) { if (b % 600 == 0) h.setParameterNormalValue (HallReverb::spread, (float) ((b / 600) % 3) * 0.5f, 0); } },
        // A new Size followed at once by Shape and Spread, as a state load sends them.
        { "Size with Shape and Spread", [] (HallReverb& h, int b) {
              if (b % 600 != 0)
                  return;
              h.setParameterNormalValue (HallReverb::size, (b / 600) % 2 == 0 ? 0.9f : 0.3f, 0);
              h.setParameterNormalValue (HallReverb::shape, (b / 600) % 2 == 0 ? 0.2f : 0.7f, 0);
              h.setParameterNormalValue (HallReverb::spread, (b / 600) % 2 == 0 ? 0.8f : 0.4f, 0);
          } },
    };

    for (const auto& c : cases)
    {
        auto hall = makeHall (rate, { { HallReverb::time, 0.5f }, { HallReverb::lowCut, 0.1f } });
        clickmeasure::HighFrequencyPeak hf[2] { clickmeasure::HighFrequencyPeak (rate), clickmeasure::HighFrequencyPeak (rate) };
        AudioBlock in[2], out[2];
        float level = 0.0f;
        int n = 0;
        const std::size_t heapBefore = heapInUse();

        const int settle = (int) (2.0f * rate) / B, blocks = (int) (6.0f * rate) / B;
        for (int b = 0; b < settle + blocks; ++b)
        {
            if (b >= settle)
                c.automate (*hall, b - settle);
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < B; ++k)
                    in[ch][k] = sine (n + k, ch);
            n += B;
            hall->process (out, in, 0);
            for (int k = 0; k < B; ++k)
            {
                hf[0].push (out[0][k], b >= settle);
                hf[1].push (out[1][k], b >= settle);
            }
            level = std::max ({ level, blockPeak (out[0].data()), blockPeak (out[1].data()) });
        }

        EXPECT_EQ (heapInUse(), heapBefore) << c.what;
        EXPECT_GT (level, 0.1f) << c.what; // the sine is well heard
        EXPECT_LT (std::max (hf[0].peakDecibels(), hf[1].peakDecibels()), -60.0) << c.what;
    }

    // Shape starts no fade; Spread does, and only when it changes.
    auto hall = makeHall (rate);
    hall->setParameterNormalValue (HallReverb::shape, 0.1f, 0);
    EXPECT_EQ (hall->getFadeState(), 0);
    hall->setParameterNormalValue (HallReverb::spread, 0.5f, 0);
    EXPECT_EQ (hall->getFadeState(), 0);
    hall->setParameterNormalValue (HallReverb::spread, 0.6f, 0);
    EXPECT_EQ (hall->getFadeState(), 1);
}

TEST (HallReverb, DecayShelfCornersAboveHalfTheRateStayStable)
{
    // High Freq reaches 18 kHz; at 22.05 and 11.025 kHz that is beyond half
    // the rate, where an unclamped prewarp would turn the shelf inside the
    // loop unstable.
    for (const float rate : { 11025.0f, 22050.0f, 32000.0f })
    {
        auto hall = makeHall (rate, { { HallReverb::time, 0.5f }, { HallReverb::high, 0.9f }, { HallReverb::low, 0.2f } });
        hall->setParameterUserValue (HallReverb::highFreq, 18000.0f, 0);
        hall->setParameterUserValue (HallReverb::lowFreq, 960.0f, 0);
        const auto ir = impulseResponse (*hall, (int) (4.0f * rate));
        EXPECT_LT (peak (ir), 1.0f) << rate;
        EXPECT_LT (peak (ir, ir.left.size() - (std::size_t) rate / 2), 0.1f * peak (ir)) << rate;
    }
}
