#include "dsp-library/small-reverb/SmallReverb.h"

#include "tests/support/FilterResponse.h"
#include "tests/engine/ReverbMeasure.h"
#include "tests/support/TestSignals.h"
#include "tests/dsp-library/UnitStress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
    using reverbmeasure::set;
    using testsignals::noise;

    // Poles of a section in the stored-negated form: z^2 - a1 z - a2.
    double largestPoleRadius (const BiquadFilter& filter)
    {
        const auto c = filter.getCoefficients();
        const std::complex<double> d = std::sqrt (std::complex<double> ((double) c.a1 * c.a1 + 4.0 * c.a2));
        const double a1 = c.a1;
        return std::max (std::abs (0.5 * (a1 + d)), std::abs (0.5 * (a1 - d)));
    }

    double gainAt (const BiquadFilter& design, double frequency, double rate)
    {
        BiquadFilter filter = design;
        filter.reset();
        const auto h = filter_response::impulseResponse ([&] (float* b) { filter.processInPlace (b); }, 8192);
        return filter_response::magnitudeAt (h, frequency, rate);
    }
}

TEST (SmallReverb, TableAndInformationRecord)
{
    SmallReverb reverb;
    ParameterTableInfo info;
    EXPECT_EQ (reverb.getParameterInfo (&info), SmallReverb::parameters);
    EXPECT_EQ (info.count, 5);
    EXPECT_EQ (info.flag, 1);
    EXPECT_EQ (reverb.getNumParameters(), 6);
    EXPECT_STREQ (SmallReverb::parameters[SmallReverb::mix].name, "Mix");
    // "Mix" works by index although the record does not list it.
    EXPECT_FLOAT_EQ (reverb.setParameterUserValue (SmallReverb::mix, 25.0f, 0), 0.25f);
}

// Size and Diffusion, and the comb lengths and gains they give: each comb
// delay is (int) (rate x its length), at most 8191 samples, and each gain
// falls 60 dB in Time over the delay the comb really has.
TEST (SmallReverb, SizesDiffusionAndCombsFollowTheTable)
{
    struct Row { float size; float factor; };
    for (const Row row : { Row { 0.0f, 0.5f }, Row { 50.0f, 1.0f }, Row { 100.0f, 2.0f } })
    {
        SmallReverb reverb;
        set (reverb, "Size", row.size);
        EXPECT_FLOAT_EQ (reverb.getSizeFactor(), row.factor) << row.size;
    }

    struct Gain { float diffusion; float gain; };
    for (const Gain row : { Gain { 0.0f, 0.42f }, Gain { 25.0f, 0.63f }, Gain { 100.0f, 0.84f } })
    {
        SmallReverb reverb;
        EXPECT_FLOAT_EQ (reverb.getAllpassGain(), 0.7f);
        set (reverb, "Diffusion", row.diffusion);
        EXPECT_FLOAT_EQ (reverb.getAllpassGain(), row.gain) << row.diffusion;
    }

    for (float rate : { 44100.0f, 96000.0f })
    {
        for (float ringing : { 0.0f, 50.0f, 100.0f })
        {
            SmallReverb reverb;
            reverb.prepare (rate, 2, 2);
            set (reverb, "Size", 100.0f);
            set (reverb, "Ringing", ringing);
            set (reverb, "Time", 1.5f);
            const double a = std::pow (2.0, 2.0 * ringing / 100.0 - 1.0);
            for (int k = 0; k < 6; ++k)
            {
                const double seconds = SmallReverb::combSeconds[k] * 2.0 * (k < 3 ? a : 1.0);
                const int delay = std::min ((int) (rate * seconds), 8191);
                EXPECT_EQ (reverb.getCombDelay (k), delay) << rate << " Hz, ringing " << ringing << ", comb " << k;
                EXPECT_NEAR (reverb.getCombGain (k), std::pow (0.001, delay / (rate * 1.5)), 1e-6);
                if (rate == 44100.0f)
                {
                    EXPECT_LT ((int) (rate * seconds), 8191) << "no comb reaches the limit at 44.1 kHz";
                }
            }
            EXPECT_EQ (reverb.getAllpassDelay (0), (int) (rate * 0.005f));
            EXPECT_EQ (reverb.getAllpassDelay (1), (int) (rate * 0.0017f));
        }
    }
    // The longest comb is 0.156 s, 6879 samples at 44.1 kHz; at 96 kHz it is held.
    SmallReverb longest;
    longest.prepare (96000.0f, 2, 2);
    set (longest, "Size", 100.0f);
    set (longest, "Ringing", 100.0f);
    EXPECT_EQ (longest.getCombDelay (2), 8191);
}

// The high-pass sits at Color and the low-pass at 6e6 / Color, both
// prewarped; at low rates the low-pass corner is held below the Nyquist
// frequency, so the filter stays stable and passes the band below it.
TEST (SmallReverb, FiltersFollowColorAndStayValidAtLowRates)
{
    struct Row { float color; float lowPass; };
    for (const Row row : { Row { 500.0f, 12000.0f }, Row { 2000.0f, 3000.0f } })
    {
        SmallReverb reverb;
        reverb.prepare (44100.0f, 2, 2);
        set (reverb, "Color", row.color);
        // Damping 1.4 puts the corner at -2.92 dB, damping 0.7 at +3.1 dB.
        EXPECT_NEAR (filter_response::decibels (gainAt (reverb.getLowPass(), row.lowPass, 44100.0)),
                     -20.0 * std::log10 (1.4), 0.1) << row.color;
        EXPECT_NEAR (filter_response::decibels (gainAt (reverb.getHighPass(), row.color, 44100.0)),
                     -20.0 * std::log10 (0.7), 0.1) << row.color;
    }

    for (float rate : { 8000.0f, 16000.0f, 22050.0f, 24000.0f })
    {
        for (float color : { 500.0f, 1000.0f, 2000.0f })
        {
            SmallReverb reverb;
            reverb.prepare (rate, 2, 2);
            set (reverb, "Color", color);
            EXPECT_LT (largestPoleRadius (reverb.getLowPass()), 1.0) << rate << " Hz, Color " << color;
            EXPECT_LT (largestPoleRadius (reverb.getHighPass()), 1.0) << rate << " Hz, Color " << color;
            const double pass = gainAt (reverb.getLowPass(), std::min (0.2 * rate, 6.0e6 / color / 2.0), rate);
            EXPECT_NEAR (pass, 1.0, 0.25) << rate << " Hz, Color " << color;
        }
    }
}

// The decay measured from Schroeder's integral is Time, within 10 %, also at
// 96 kHz where the longest combs are held at the line's length.
TEST (SmallReverb, DecayTimeIsTimeAt44And96Kilohertz)
{
    struct Row { float time; float size; float ringing; };
    for (float rate : { 44100.0f, 96000.0f })
    {
        for (const Row row : { Row { 0.8f, 50.0f, 50.0f }, Row { 2.1f, 30.0f, 20.0f }, Row { 3.0f, 100.0f, 100.0f } })
        {
            SmallReverb reverb;
            reverb.prepare (rate, 2, 2);
            set (reverb, "Time", row.time);
            set (reverb, "Size", row.size);
            set (reverb, "Ringing", row.ringing);
            set (reverb, "Mix", 100.0f);
            reverbmeasure::settle (reverb);

            const auto out = reverbmeasure::renderImpulse (reverb, (int) (rate * row.time * 0.8f), true);
            const double measured = reverbmeasure::decayTime (out.left, rate, -5.0, -35.0);
            EXPECT_NEAR (measured, row.time, 0.1 * row.time)
                << rate << " Hz, Time " << row.time << ", Size " << row.size << ", Ringing " << row.ringing;
        }
    }
}

// Mix 0 is the input bit for bit; Mix 100 % leaves 0.22 times the
// reverberated signal alone, so a half mix is half of each.
TEST (SmallReverb, MixLaw)
{
    const auto x = noise (1378 * 32, 3u); // whole blocks: render reads every sample of the last one
    auto input = [&x] (int n, float& l, float& r) { l = x[(size_t) n]; r = -x[(size_t) n]; };

    SmallReverb dry;
    set (dry, "Mix", 0.0f);
    reverbmeasure::settle (dry);
    const auto passed = reverbmeasure::render (dry, (int) x.size(), input);
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ (passed.left[i], x[i]) << i;
        ASSERT_EQ (passed.right[i], -x[i]) << i;
    }

    SmallReverb full, half;
    set (full, "Mix", 100.0f);
    set (half, "Mix", 50.0f);
    reverbmeasure::settle (full);
    reverbmeasure::settle (half);
    const auto wet = reverbmeasure::render (full, (int) x.size(), input);
    const auto mixed = reverbmeasure::render (half, (int) x.size(), input);
    EXPECT_GT (reverbmeasure::peak (wet.left), 0.01f);
    for (size_t i = 0; i < x.size(); i += 7)
        ASSERT_NEAR (mixed.left[i], 0.5f * x[i] + 0.5f * wet.left[i], 1e-5f) << i;
}

// prepare before any parameter works from the construction values; one input
// feeds both outputs; one output writes only the left block; more channels
// than two are held at two.
TEST (SmallReverb, ConstructionValuesAndChannelCounts)
{
    SmallReverb first;
    first.prepare (48000.0f, 2, 2);
    const auto out = reverbmeasure::renderImpulse (first, 48000, true);
    EXPECT_TRUE (reverbmeasure::allFinite (out.left));
    EXPECT_GT (reverbmeasure::peak (out.left, 4800), 1.0e-4f);

    SmallReverb mono;
    mono.prepare (44100.0f, 1, 2);
    const auto both = reverbmeasure::renderImpulse (mono, 8192);
    EXPECT_GT (reverbmeasure::peak (both.right), 0.0f);
    EXPECT_EQ (both.left, both.right);

    SmallReverb single;
    single.prepare (44100.0f, 1, 1);
    AudioBlock in[2], result[2];
    in[0].fill (2);
    result[1].fill (1);
    single.process (result, in, 0);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (result[1][i], 1.0f);

    SmallReverb many;
    many.prepare (44100.0f, 6, 8);
    EXPECT_TRUE (reverbmeasure::allFinite (reverbmeasure::renderImpulse (many, 4096, true).right));
}

// Ceiling +24 dBFS: the dry input plus 0.22 times the reverberated signal.
TEST (SmallReverb, FiniteAndBoundedFrom16To192Kilohertz)
{
    unitstress::expectFiniteAndBounded ([] { return std::make_unique<SmallReverb>(); }, 15.85f, 11u);
}
