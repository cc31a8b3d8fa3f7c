#include "dsp-library/reverbs/SpringReverb.h"

#include "tests/support/FilterResponse.h"
#include "dsp-library/reverbs/ReverbFactories.h"
#include "tests/engine/ReverbMeasure.h"
#include "tests/dsp-library/reverbs/Spectrogram.h"
#include "tests/support/TestSignals.h"
#include "tests/dsp-library/UnitStress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
    using reverbmeasure::set;

    // Sets the model and runs blocks until it is heard and the fades are over.
    void setModel (SpringReverb& spring, int model)
    {
        spring.setParameterUserValue (SpringReverb::model, (float) model, 0);
        AudioBlock in[2], out[2];
        for (int blocks = 0; blocks < 20000; ++blocks)
        {
            spring.process (out, in, 0);
            if (spring.getModel() == model && spring.getCrossfade() == SpringReverb::Crossfade::idle
                && spring.getTakeOver() == 1.0f)
                return;
        }
        FAIL() << "model " << model << " never came in";
    }

    // Gains of the stored-negated section at DC and at the Nyquist frequency.
    double gainAtDc (const BiquadFilter& f)
    {
        const auto c = f.getCoefficients();
        return (c.b0 + c.b1 + c.b2) / (1.0 - c.a1 - c.a2);
    }

    double gainAtNyquist (const BiquadFilter& f)
    {
        const auto c = f.getCoefficients();
        return std::fabs ((c.b0 - c.b1 + c.b2) / (1.0 + c.a1 - c.a2));
    }

    // The wet impulse response of a fresh spring (wet only, Mix 100 %).
    std::vector<float> impulseResponse (int model, float rate, float boingy, float seconds)
    {
        SpringReverb spring (1);
        spring.prepare (rate, 1, 1);
        set (spring, "Mix", 100.0f);
        set (spring, "Boingy", boingy);
        setModel (spring, model);
        spring.reset();
        reverbmeasure::settle (spring, 100);
        return reverbmeasure::renderImpulse (spring, (int) (seconds * rate)).left;
    }

    // Energy in 5 ms frames, normalised to a total of 1.
    std::vector<double> envelope (const std::vector<float>& x, double rate)
    {
        const int frame = (int) (0.005 * rate);
        std::vector<double> e (x.size() / (size_t) frame);
        double total = 0;
        for (size_t i = 0; i < e.size() * (size_t) frame; ++i)
        {
            e[i / (size_t) frame] += (double) x[i] * x[i];
            total += (double) x[i] * x[i];
        }
        for (double& v : e)
            v /= total;
        return e;
    }

    double correlation (const std::vector<double>& a, const std::vector<double>& b)
    {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        {
            ab += a[i] * b[i];
            aa += a[i] * a[i];
            bb += b[i] * b[i];
        }
        return ab / std::sqrt (aa * bb);
    }
}

TEST (SpringReverb, TableAndInformationRecord)
{
    SpringReverb spring;
    ParameterTableInfo info;
    EXPECT_EQ (spring.getParameterInfo (&info), SpringReverb::parameters);
    EXPECT_EQ (info.count, 7);
    EXPECT_EQ (info.kind, 4);
    EXPECT_EQ (info.flag, 0);
    EXPECT_EQ (spring.getNumParameters(), 8);
    EXPECT_STREQ (SpringReverb::parameters[SpringReverb::level].name, "Level");
}

// The ten echo taps of each model for several Boingy settings: Boingy 40 %
// leaves taps 8 to 10 silent, 100 % gives them 0.06, 0.05 and 0.05.
TEST (SpringReverb, EchoTapsFollowModelAndBoingy)
{
    struct Row { float boingy; float gains02[10]; float gains1[10]; };
    const Row rows[] = {
        { 40.0f, { 0.32f, 0.29f, 0.208f, 0.138f, 0.056f, 0.044f, 0.028f, 0, 0, 0 },
                 { 0.32f, 0.26f, 0.158f, 0.09f, 0.04f, 0.024f, 0.016f, 0, 0, 0 } },
        { 100.0f, { 0.38f, 0.35f, 0.28f, 0.21f, 0.196f, 0.154f, 0.098f, 0.06f, 0.05f, 0.05f },
                  { 0.38f, 0.32f, 0.23f, 0.15f, 0.14f, 0.084f, 0.056f, 0.06f, 0.05f, 0.05f } },
        { 0.0f, { 0.28f, 0.25f, 0.16f, 0.09f, 0, 0, 0, 0, 0, 0 }, { 0.28f, 0.22f, 0.11f, 0.05f, 0, 0, 0, 0, 0, 0 } },
        { 70.0f, { 0.35f, 0.32f, 0.244f, 0.174f, 0.112f, 0.088f, 0.056f, 0, 0, 0 },
                 { 0.35f, 0.29f, 0.194f, 0.12f, 0.08f, 0.048f, 0.032f, 0, 0, 0 } },
    };

    for (int model = 0; model < 3; ++model)
    {
        for (const auto& row : rows)
        {
            SpringReverb spring;
            setModel (spring, model);
            set (spring, "Boingy", row.boingy);
            const EchoTapLine& line = spring.getEchoLine (1);
            for (int tap = 0; tap < 10; ++tap)
            {
                const float expected = model == 1 ? row.gains1[tap] : row.gains02[tap];
                const int at = spring.echoTapIndex (tap);
                EXPECT_NEAR (line.getTapGain (at), expected, 1e-5f) << "model " << model << ", Boingy " << row.boingy << ", tap " << tap;
                EXPECT_EQ (line.getTapDelay (at), (int) (44100.0f * SpringReverb::echoSeconds[model][tap]));
                EXPECT_EQ (line.getTapGain (spring.echoTapIndex (tap, true)), 0.0f) << "the old set is silent";
            }
        }
    }
    EXPECT_FLOAT_EQ (SpringReverb::echoSeconds[2][9], 0.8723f);
}

// Time sets the plates' decay and, above 70 % of its travel, their Wet.
TEST (SpringReverb, TimeSetsThePlatesWet)
{
    struct Row { float normal; float wet; };
    for (const Row row : { Row { 0.0f, 30.0f }, Row { 0.5f, 30.0f }, Row { 0.7f, 30.0f }, Row { 0.85f, 34.5f }, Row { 1.0f, 39.0f } })
    {
        SpringReverb spring;
        spring.setParameterNormalValue (SpringReverb::time, row.normal, 0);
        EXPECT_NEAR (spring.getPlateWet(), row.wet, 1e-4f) << row.normal;
    }
    // A fresh spring's plates already have the Wet of its Time.
    EXPECT_FLOAT_EQ (SpringReverb().getPlateWet(), 30.0f);
}

// The bright shelf: model 1 is 17 x Bright - 9 dB above 2 kHz, models 0 and
// 2 are 13 x Bright - 7 dB above 2.8 kHz; unity at DC, both channels alike.
TEST (SpringReverb, BrightShelfPerModel)
{
    for (int model = 0; model < 3; ++model)
    {
        for (float bright : { 0.0f, 50.0f, 100.0f })
        {
            SpringReverb spring;
            setModel (spring, model);
            set (spring, "Bright", bright);
            const double db = model == 1 ? 17.0 * bright / 100.0 - 9.0 : 13.0 * bright / 100.0 - 7.0;
            const BiquadFilter& shelf = spring.getBrightShelf (0);
            EXPECT_NEAR (gainAtDc (shelf), 1.0, 1e-4) << model << ", " << bright;
            EXPECT_NEAR (20.0 * std::log10 (gainAtNyquist (shelf)), db, 0.01) << model << ", " << bright;
            const auto left = shelf.getCoefficients(), right = spring.getBrightShelf (1).getCoefficients();
            EXPECT_EQ (left.b0, right.b0);
            EXPECT_EQ (left.a2, right.a2);

            // The corner (2 or 2.8 kHz, where the bilinear transform puts it)
            // has the prototype's gain there.
            BiquadFilter probe = shelf;
            probe.reset();
            const auto h = filter_response::impulseResponse ([&] (float* b) { probe.processInPlace (b); }, 8192);
            const double q = model == 1 ? 1.7 : 1.8, f = model == 1 ? 2000.0 : 2800.0;
            const double a = std::pow (10.0, db / 20.0);
            const double analog = a >= 1.0 ? std::sqrt (a + q * q * (1.0 - a) * (1.0 - a))
                                            : a / q / std::sqrt ((a - 1.0) * (a - 1.0) + a / (q * q));
            const double digital = 44100.0 / filter_response::pi * std::atan (filter_response::pi * f / 44100.0);
            EXPECT_NEAR (filter_response::magnitudeAt (h, digital, 44100.0), analog, 0.01 * analog) << model << ", " << bright;
        }
    }
}

// Drive 10^(0.7 n) scales the input into the clipper (the meter reads it)
// and the wet output by 1 / sqrt (drive): w = mix x 0.15 / sqrt (drive).
TEST (SpringReverb, DriveAndWetScale)
{
    for (float drive : { 0.0f, 50.0f, 100.0f })
    {
        SpringReverb spring;
        set (spring, "Drive", drive);
        set (spring, "Mix", 80.0f);
        reverbmeasure::settle (spring);
        const double gain = std::pow (10.0, 0.7 * drive / 100.0);
        EXPECT_NEAR (spring.getDriveGain(), gain, 1e-4 * gain) << drive;
        EXPECT_NEAR (spring.getWetScale(), 0.8 * 0.15 / std::sqrt (gain), 1e-5) << drive;

        AudioBlock in[2], out[2];
        in[0].fill (0);
        in[0][5] = 0.25f;
        spring.getMeterLevel (0);
        spring.process (out, in, 0);
        EXPECT_NEAR (spring.getMeterLevel (0), 20.0 * std::log10 (0.25 * gain), 1e-3) << drive;
        EXPECT_EQ (spring.getMeterLevel (0), -10000.0f) << "cleared by reading";
    }
}

// "Level" (the row the record does not list) scales the whole output;
// the wet-only flag 0 adds the input, flag 1 does not.
TEST (SpringReverb, LevelAndTheDryInput)
{
    const auto x = testsignals::noise (8192, 4, 0.5f);
    auto input = [&x] (int n, float& l, float& r) { l = r = x[(size_t) n]; };

    SpringReverb withDry (0), louder (0);
    withDry.prepare (44100.0f, 1, 1);
    louder.prepare (44100.0f, 1, 1);
    SpringReverb wet (1);
    wet.prepare (44100.0f, 1, 1);
    EXPECT_FLOAT_EQ (louder.setParameterUserValue (SpringReverb::level, 6.0f, 0), 0.7f);
    for (auto* spring : { &withDry, &wet, &louder })
        reverbmeasure::settle (*spring);

    const auto a = reverbmeasure::render (withDry, (int) x.size(), input).left;
    const auto b = reverbmeasure::render (wet, (int) x.size(), input).left;
    const auto c = reverbmeasure::render (louder, (int) x.size(), input).left;
    EXPECT_GT (reverbmeasure::peak (b, 4096), 0.01f);
    for (size_t i = 0; i < x.size(); i += 3)
    {
        ASSERT_NEAR (a[i] - b[i], x[i], 1e-5f) << i;
        ASSERT_NEAR (c[i], a[i] * std::pow (10.0f, 6.0f / 20.0f), 1e-4f) << i;
    }
}

// A Model or Tension change fades the convolved signal to zero in exactly
// 100 blocks at 44.1 kHz (the pairs swap in the 100th, silent, block), then
// back in over 100 blocks, while the new model's echo taps and shelf take
// over from the old ones. At 48 kHz the fade keeps its time: 109 blocks.
TEST (SpringReverb, CrossfadeTakesAHundredBlocksEachWay)
{
    SpringReverb spring (1);
    set (spring, "Mix", 100.0f);
    EXPECT_EQ (spring.getCrossfadeBlocks(), 100);
    const EchoTapLine& line = spring.getEchoLine (0);
    const int taps0 = line.getTapDelay (spring.echoTapIndex (0));
    const int taps2 = (int) (44100.0f * 0.1217f);

    spring.setParameterUserValue (SpringReverb::model, 2.0f, 0);
    AudioBlock in[2], out[2];
    for (int block = 1; block <= 200; ++block)
    {
        in[0].fill (2);
        spring.process (out, in, 0);
        if (block < 100)
        {
            ASSERT_EQ (spring.getCrossfade(), SpringReverb::Crossfade::fadingOut) << block;
            ASSERT_NEAR (spring.getCrossfadeGain(), 1.0f - block / 100.0f, 1e-6f) << block;
            ASSERT_EQ (spring.getModel(), 0);
            ASSERT_EQ (line.getTapDelay (spring.echoTapIndex (0)), taps0);
            ASSERT_NEAR (line.getTapGain (spring.echoTapIndex (0)), 0.32f, 1e-6f);
        }
        else if (block < 200)
        {
            ASSERT_EQ (spring.getCrossfade(), SpringReverb::Crossfade::fadingIn) << block;
            ASSERT_NEAR (spring.getCrossfadeGain(), (block - 100) / 100.0f, 1e-6f) << block;
            ASSERT_NEAR (spring.getTakeOver(), (block - 100) / 100.0f, 1e-6f) << block;
            ASSERT_EQ (spring.getModel(), 2);
            // Both sets sound, each by its share.
            const int current = spring.echoTapIndex (0), old = spring.echoTapIndex (0, true);
            ASSERT_EQ (line.getTapDelay (current), taps2);
            ASSERT_EQ (line.getTapDelay (old), taps0);
            ASSERT_NEAR (line.getTapGain (current), 0.32f * spring.getTakeOver(), 1e-6f);
            ASSERT_NEAR (line.getTapGain (current) + line.getTapGain (old), 0.32f, 1e-6f);
        }
    }
    EXPECT_EQ (spring.getCrossfade(), SpringReverb::Crossfade::idle);
    EXPECT_EQ (spring.getCrossfadeGain(), 1.0f);
    EXPECT_EQ (line.getTapGain (spring.echoTapIndex (0, true)), 0.0f);
    EXPECT_NEAR (line.getTapGain (spring.echoTapIndex (0)), 0.32f, 1e-6f);
    EXPECT_EQ (line.getTapDelay (spring.echoTapIndex (0)), taps2);

    // A change while fading in fades out again from where the fade is; the
    // swap waits until the last one's taps and shelf have taken over.
    spring.setParameterNormalValue (SpringReverb::tension, 0.2f, 0);
    for (int block = 0; block < 130; ++block)
        spring.process (out, in, 0);
    ASSERT_EQ (spring.getCrossfade(), SpringReverb::Crossfade::fadingIn);
    ASSERT_NEAR (spring.getCrossfadeGain(), 0.3f, 1e-6f);
    spring.setParameterUserValue (SpringReverb::model, 1.0f, 0);
    spring.process (out, in, 0);
    EXPECT_EQ (spring.getCrossfade(), SpringReverb::Crossfade::fadingOut);
    EXPECT_NEAR (spring.getCrossfadeGain(), 0.29f, 1e-6f);
    for (int block = 0; block < 68; ++block)
        spring.process (out, in, 0);
    EXPECT_EQ (spring.getCrossfadeGain(), 0.0f);
    EXPECT_EQ (spring.getModel(), 2);
    spring.process (out, in, 0);
    EXPECT_EQ (spring.getModel(), 1);

    SpringReverb at48;
    at48.prepare (48000.0f, 2, 2);
    EXPECT_EQ (at48.getCrossfadeBlocks(), 109);
}

// One input and one output write only the left block; one input with two
// outputs writes both alike; more channels than two are held at two.
TEST (SpringReverb, ChannelCounts)
{
    AudioBlock in[2], out[2];
    in[0].fill (2);

    SpringReverb single;
    single.prepare (44100.0f, 1, 1);
    out[1].fill (1);
    for (int i = 0; i < 50; ++i)
        single.process (out, in, 0);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (out[1][i], 1.0f);

    SpringReverb spread;
    spread.prepare (44100.0f, 1, 2);
    const auto both = reverbmeasure::renderImpulse (spread, 8192);
    EXPECT_GT (reverbmeasure::peak (both.right, 1000), 1.0e-3f);
    EXPECT_EQ (both.left, both.right);

    SpringReverb many;
    many.prepare (44100.0f, 5, 7);
    const auto held = reverbmeasure::renderImpulse (many, 4096, true);
    EXPECT_TRUE (reverbmeasure::allFinite (held.right));
}

// Meter 0 reads the left driven input, any other index the right one.
TEST (SpringReverb, MetersReadEachSideAndClear)
{
    SpringReverb spring;
    spring.prepare (44100.0f, 2, 2);
    AudioBlock in[2], out[2];
    in[0][3] = 0.5f;
    in[1][9] = -0.1f;
    spring.process (out, in, 0);
    EXPECT_NEAR (spring.getMeterLevel (0), 20.0 * std::log10 (0.5), 1e-4);
    EXPECT_NEAR (spring.getMeterLevel (5), 20.0 * std::log10 (0.1), 1e-4);
    EXPECT_EQ (spring.getMeterLevel (0), -10000.0f);
    EXPECT_EQ (spring.getMeterLevel (1), -10000.0f);
}

// Each model's response is a train of dispersive chirps: within the first
// arrival the higher bands come later (the group delay rises with
// frequency). A spectrogram of each model's first 0.6 s goes to the build
// folder for review.
TEST (SpringReverb, ModelsAreDispersiveChirps)
{
    // Before each model's second pass along its springs.
    const double firstArrivalEnd[3] = { 0.085, 0.058, 0.095 };
    const double bands[] = { 300.0, 1000.0, 2000.0, 3000.0 };

    for (int model = 0; model < 3; ++model)
    {
        const auto h = impulseResponse (model, 44100.0f, 40.0f, 1.2f);
        ASSERT_TRUE (reverbmeasure::allFinite (h));

        const std::vector<float> firstPart (h.begin(), h.begin() + (long) (0.6 * 44100));
        const auto picture = spectrogram::analyse (firstPart, 44100.0, 1024, 32);
        const std::string path = std::string (SOLAVIN2_BINARY_DIR) + "/spring-model-" + std::to_string (model) + "-spectrogram.png";
        EXPECT_TRUE (spectrogram::writePicture (picture, path, 8000.0)) << path;

        const auto detail = spectrogram::analyse (h, 44100.0, 512, 16);
        double previous = 0.0;
        std::string times;
        for (double band : bands)
        {
            const double t = spectrogram::centroidTime (detail, band, 0.0, firstArrivalEnd[model]);
            times += " " + std::to_string (band) + " Hz: " + std::to_string (1000.0 * t) + " ms";
            EXPECT_GT (t, previous + 0.0005) << "model " << model << times;
            previous = t;
        }
        const double spread = spectrogram::centroidTime (detail, bands[3], 0.0, firstArrivalEnd[model])
                            - spectrogram::centroidTime (detail, bands[0], 0.0, firstArrivalEnd[model]);
        EXPECT_GT (spread, 0.005) << "model " << model << times;

        // Nothing before the springs' transit time, something after it.
        EXPECT_LT (reverbmeasure::peak (h, 0, (size_t) (0.015 * 44100)), 1.0e-3f * reverbmeasure::peak (h));
    }
}

// Above 88.2 kHz the spring runs at a reduced rate, so the echo taps keep
// their times (they never wrap) and the response has the same shape in time
// as at 44.1 kHz; lower rates too.
TEST (SpringReverb, EveryRateSoundsLike44Kilohertz)
{
    const auto reference = envelope (impulseResponse (2, 44100.0f, 100.0f, 1.2f), 44100.0);
    for (float rate : { 16000.0f, 32000.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f, 384000.0f })
    {
        SpringReverb spring;
        spring.prepare (rate, 2, 2);
        set (spring, "Boingy", 100.0f);
        setModel (spring, 2);
        EXPECT_LE (spring.getInnerRate(), 88199.0f) << rate;
        for (int tap = 0; tap < 10; ++tap)
        {
            const int delay = spring.getEchoLine (0).getTapDelay (spring.echoTapIndex (tap));
            EXPECT_LT (delay, SpringReverb::echoLineSize) << rate;
            EXPECT_NEAR (delay / spring.getInnerRate(), SpringReverb::echoSeconds[2][tap], 1.0 / spring.getInnerRate()) << rate;
        }

        const auto h = impulseResponse (2, rate, 100.0f, 1.2f);
        ASSERT_TRUE (reverbmeasure::allFinite (h)) << rate;
        EXPECT_GT (correlation (reference, envelope (h, rate)), 0.95) << rate;
    }
}

// Ceiling +30 dBFS: Level adds 15 dB to the input and the wet signal.
TEST (SpringReverb, FiniteAndBoundedFrom16To192Kilohertz)
{
    unitstress::expectFiniteAndBounded ([] { return createSpringReverb(); }, 31.6f, 12u);
}
