#include "dsp-library/reverbs/SpringReverbEngine.h"

#include "tests/support/FilterResponse.h"
#include "dsp-library/reverbs/ReverbFactories.h"
#include "tests/engine/ReverbMeasure.h"
#include "tests/support/TestSignals.h"
#include "tests/dsp-library/UnitStress.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using reverbmeasure::set;
    using testsignals::noise;

    // Wet at 0 dB, each wet channel to its own side, no dry.
    void wetThrough (SpringReverbEngine& engine)
    {
        set (engine, "Wet Level", 0.0f);
        set (engine, "Wet L pan", 0.0f);
        set (engine, "Wet R pan", 1.0f);
        reverbmeasure::settle (engine);
    }

    double gainAt (const BiquadFilter& design, double frequency)
    {
        BiquadFilter filter = design;
        filter.reset();
        const auto h = filter_response::impulseResponse ([&] (float* b) { filter.processInPlace (b); }, 16384);
        return filter_response::decibels (filter_response::magnitudeAt (h, frequency, 44100.0));
    }
}

TEST (SpringReverbEngine, TableAndInformationRecord)
{
    SpringReverbEngine engine;
    ParameterTableInfo info;
    EXPECT_EQ (engine.getParameterInfo (&info), SpringReverbEngine::parameters);
    EXPECT_EQ (info.count, 19);
    EXPECT_EQ (info.kind, 4);
    EXPECT_EQ (info.flag, 0);
    EXPECT_STREQ (SpringReverbEngine::parameters[SpringReverbEngine::band2Q].name, "P2 Q");
}

// The levels start at silence: nothing comes out until they are set.
TEST (SpringReverbEngine, SilentUntilTheLevelsAreSet)
{
    SpringReverbEngine engine;
    const auto x = noise (1378 * 32, 1u, 0.5f); // whole blocks: render reads every sample of the last one
    const auto out = reverbmeasure::render (engine, (int) x.size(), [&x] (int n, float& l, float& r) { l = r = x[(size_t) n]; });
    EXPECT_EQ (reverbmeasure::peak (out.left), 0.0f);
    EXPECT_EQ (reverbmeasure::peak (out.right), 0.0f);
}

// Drive, Time, Boingy, Bright and Tension reach the spring as normal values,
// Model as a user value; the spring is wet only at Mix 100 %. So the engine's
// wet output is a spring's, given the same values the same way.
TEST (SpringReverbEngine, ForwardsToTheSpring)
{
    enum Given { normalValue, userValue };
    struct Row { int engineIndex; int springIndex; float value; Given given; };
    const Row rows[] = {
        { SpringReverbEngine::drive, SpringReverb::drive, 0.6f, normalValue },
        { SpringReverbEngine::time, SpringReverb::time, 0.9f, normalValue },
        { SpringReverbEngine::boingy, SpringReverb::boingy, 1.0f, normalValue },
        { SpringReverbEngine::bright, SpringReverb::bright, 0.1f, normalValue },
        { SpringReverbEngine::tension, SpringReverb::tension, 0.8f, normalValue },
        { SpringReverbEngine::model, SpringReverb::model, 2.0f, userValue },
        { SpringReverbEngine::model, SpringReverb::model, 1.0f, userValue },
    };
    const auto x = noise (938 * 32, 2u, 0.5f);

    for (const auto& row : rows)
    {
        SpringReverbEngine engine;
        wetThrough (engine);
        SpringReverb spring (1);
        spring.prepare (44100.0f, 2, 2);
        spring.setParameterNormalValue (SpringReverb::mix, 1.0f, 0);
        reverbmeasure::settle (spring);

        if (row.given == userValue)
        {
            engine.setParameterUserValue (row.engineIndex, row.value, 0);
            spring.setParameterUserValue (row.springIndex, row.value, 0);
        }
        else
        {
            engine.setParameterNormalValue (row.engineIndex, row.value, 0);
            spring.setParameterNormalValue (row.springIndex, row.value, 0);
        }

        auto input = [&x] (int n, float& l, float& r) { l = x[(size_t) n]; r = -0.5f * x[(size_t) n]; };
        const auto a = reverbmeasure::render (engine, (int) x.size(), input);
        const auto b = reverbmeasure::render (spring, (int) x.size(), input);
        EXPECT_GT (reverbmeasure::peak (b.left, 20000), 1.0e-3f);
        float worst = 0.0f;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max ({ worst, std::fabs (a.left[i] - b.left[i]), std::fabs (a.right[i] - b.right[i]) });
        EXPECT_LT (worst, 1.0e-5f) << "engine index " << row.engineIndex;
        if (row.given == userValue)
        {
            EXPECT_EQ (engine.getSpring().getModel(), (int) row.value);
        }
    }
}

// EQ off: flat. On: band 1 a low shelf at its minimum Q (0.2), a peak above;
// band 2 a high shelf at its minimum Q, a peak above; the right channel takes
// the left's design.
TEST (SpringReverbEngine, EqBandsAreShelvesAtTheirMinimumQ)
{
    SpringReverbEngine engine;
    set (engine, "P1 Gain", 9.0f);
    set (engine, "P1 Freq", 300.0f);
    set (engine, "P1 Q", 0.2f);
    EXPECT_EQ (engine.getEqSwitch(), 0);
    EXPECT_NEAR (gainAt (engine.getBand (0, 0), 50.0), 0.0, 1e-3);

    set (engine, "EQon", 1.0f);
    EXPECT_NEAR (gainAt (engine.getBand (0, 0), 10.0), 9.0, 0.1) << "low shelf";
    EXPECT_NEAR (gainAt (engine.getBand (0, 0), 15000.0), 0.0, 0.1);
    set (engine, "P1 Q", 2.0f);
    EXPECT_NEAR (gainAt (engine.getBand (0, 0), 10.0), 0.0, 0.1) << "peak";
    EXPECT_NEAR (gainAt (engine.getBand (0, 0), 300.0), 9.0, 0.2);

    set (engine, "P2 Gain", -6.0f);
    set (engine, "P2 Freq", 3000.0f);
    set (engine, "P2 Q", 0.2f);
    EXPECT_NEAR (gainAt (engine.getBand (1, 0), 20000.0), -6.0, 0.2) << "high shelf";
    EXPECT_NEAR (gainAt (engine.getBand (1, 0), 20.0), 0.0, 0.05);
    set (engine, "P2 Q", 5.0f);
    EXPECT_NEAR (gainAt (engine.getBand (1, 0), 20000.0), 0.0, 0.2) << "peak";
    EXPECT_NEAR (gainAt (engine.getBand (1, 0), 3000.0), -6.0, 0.2);

    for (int band = 0; band < 2; ++band)
    {
        const auto l = engine.getBand (band, 0).getCoefficients(), r = engine.getBand (band, 1).getCoefficients();
        EXPECT_EQ (l.b0, r.b0);
        EXPECT_EQ (l.b1, r.b1);
        EXPECT_EQ (l.a1, r.a1);
    }
}

// Inactive, the output is the input bit for bit, while the spring runs on:
// once active again the engine sounds as one that never stopped.
TEST (SpringReverbEngine, InactivePassesTheInputAndKeepsTheSpringRunning)
{
    constexpr int length = 938 * 32;
    const auto x = noise (2 * length, 3u, 0.5f);
    auto input = [&x] (int n, float& l, float& r) { l = x[(size_t) n]; r = x[(size_t) (n * 7) % x.size()]; };

    SpringReverbEngine paused, running;
    for (auto* engine : { &paused, &running })
    {
        set (*engine, "Dry Level", -6.0f);
        set (*engine, "Dry L pan", 0.3f);
        set (*engine, "Dry R pan", 0.8f);
        wetThrough (*engine);
    }

    paused.setActive (0);
    EXPECT_EQ (paused.isActive(), 0);
    const auto passed = reverbmeasure::render (paused, length, input);
    const auto reference = reverbmeasure::render (running, length, input);
    for (size_t i = 0; i < (size_t) length; ++i)
    {
        ASSERT_EQ (passed.left[i], x[i]) << i;
        ASSERT_EQ (passed.right[i], x[(i * 7) % x.size()]) << i;
    }

    paused.setActive (1);
    auto later = [&x] (int n, float& l, float& r) { l = x[(size_t) n + length]; r = -x[(size_t) n + length]; };
    const auto resumed = reverbmeasure::render (paused, length, later);
    const auto continued = reverbmeasure::render (running, length, later);
    EXPECT_GT (reverbmeasure::peak (resumed.left), 0.01f);
    for (size_t i = 0; i < (size_t) length; i += 5)
        ASSERT_NEAR (resumed.left[i], continued.left[i], 1e-6f) << i;
}

// Meter 0: the spring's driven input (the louder side); meter 1: the output
// in dB (the louder side, -10000 below 0.0001). Reading clears both. With
// one channel, only the left side counts and only the left block is written.
TEST (SpringReverbEngine, MetersAndChannels)
{
    SpringReverbEngine engine;
    set (engine, "Dry Level", 0.0f);
    set (engine, "Dry L pan", 0.0f);
    set (engine, "Dry R pan", 1.0f);
    reverbmeasure::settle (engine);
    engine.getMeterLevel (0);
    engine.getMeterLevel (1);

    AudioBlock in[2], out[2];
    in[0][0] = 0.25f;
    in[1][0] = -0.5f;
    engine.process (out, in, 0);
    EXPECT_NEAR (engine.getMeterLevel (0), 20.0 * std::log10 (0.5), 1e-3);
    EXPECT_NEAR (engine.getMeterLevel (1), 20.0 * std::log10 (0.5), 1e-3);
    EXPECT_EQ (engine.getMeterLevel (0), -10000.0f);
    EXPECT_EQ (engine.getMeterLevel (1), -10000.0f);
    EXPECT_EQ (engine.getMeterLevel (2), 0.0f);

    engine.prepare (44100.0f, 1, 1);
    out[1].fill (1);
    engine.process (out, in, 0);
    EXPECT_NEAR (engine.getMeterLevel (0), 20.0 * std::log10 (0.25), 1e-3);
    EXPECT_NEAR (engine.getMeterLevel (1), 20.0 * std::log10 (0.25), 1e-3);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (out[1][i], 1.0f);

    // One input, two outputs: both written, the input heard on both sides.
    SpringReverbEngine spread;
    spread.prepare (44100.0f, 1, 2);
    set (spread, "Dry Level", 0.0f);
    set (spread, "Dry L pan", 0.5f);
    set (spread, "Dry R pan", 0.5f);
    reverbmeasure::settle (spread);
    AudioBlock monoIn[2], stereoOut[2];
    monoIn[0][4] = 0.5f;
    monoIn[1][4] = 123.0f; // not an input: never read
    spread.process (stereoOut, monoIn, 0);
    // The one input stands for both, as two equal inputs would.
    EXPECT_NEAR (stereoOut[0][4], 1.0f, 1e-5f);
    EXPECT_NEAR (stereoOut[1][4], 1.0f, 1e-5f);
}

// Ceiling +54 dBFS: both levels add 12 dB, each EQ band up to 15 dB, and
// both inputs (and both wet channels) may go to one side.
TEST (SpringReverbEngine, FiniteAndBoundedFrom16To192Kilohertz)
{
    unitstress::expectFiniteAndBounded ([] { return createSpringReverbEngine(); }, 500.0f, 13u);
}
