#include "engine/dsp/Lfo.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // An LFO at 44.1 kHz (control rate 1378.125 Hz) whose increment is a
    // quarter of the full scale, so its values step through x = -1, -0.5, 0, 0.5
    // (or, started an eighth later, -0.75, -0.25, 0.25, 0.75).
    Lfo quarterStepLfo (int shape, float symmetry = 0.5f, float start = 0.0f)
    {
        Lfo lfo;
        lfo.setSampleRate (44100.0f);
        lfo.configure (shape, 1378.125f / 4.0f, symmetry);
        lfo.setStartPosition (start);
        return lfo;
    }
}

TEST (Lfo, ShapesAtFourPointsOfTheCycle)
{
    // The square is sampled off its edges, at the odd eighths.
    struct Case { int shape; float start; float values[4]; };
    const Case cases[] = {
        { Lfo::triangle, 0.0f, { 1.0f, 0.0f, -1.0f, 0.0f } },
        { Lfo::square, 0.125f, { -1.0f, -1.0f, 1.0f, 1.0f } },
        { Lfo::saw, 0.0f, { -1.0f, -0.5f, 0.0f, 0.5f } },
        { Lfo::sine, 0.0f, { 0.0f, -1.0f, 0.0f, 1.0f } },
        { Lfo::skewedTriangle, 0.0f, { -1.0f, 0.0f, 1.0f, 0.0f } }, // symmetry 0.5: the inverted triangle
    };

    for (const auto& c : cases)
    {
        auto lfo = quarterStepLfo (c.shape, 0.5f, c.start);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (lfo.next(), c.values[i], 1.0e-3f) << "shape " << c.shape << " point " << i;
    }
}

TEST (Lfo, SkewedTrianglePeaksAtTheSymmetryPoint)
{
    // Symmetry 0.75: peak at x = 0.5, -1 at both ends of the cycle.
    auto lfo = quarterStepLfo (Lfo::skewedTriangle, 0.75f);
    const float expected[] = { -1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f };
    for (float e : expected)
        EXPECT_NEAR (lfo.next(), e, 1.0e-3f);
    EXPECT_NEAR (lfo.next(), -1.0f, 1.0e-3f);

    // The ends of the range would divide by zero; they are kept finite.
    for (const float s : { 0.0f, 1.0f })
    {
        auto edge = quarterStepLfo (Lfo::skewedTriangle, s);
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE (std::isfinite (edge.next()));
    }
}

TEST (Lfo, RunsOneIn65536SlowerThanItsNominalRate)
{
    // 64 calls per nominal cycle: after 64 calls a saw started at phase 0 is
    // short of a full cycle by 64 increments' worth of the missing 1/65536.
    Lfo lfo;
    lfo.setSampleRate (44100.0f);
    lfo.configure (Lfo::saw, 1378.125f / 64.0f, 0.5f);
    lfo.setStartPosition (0.5f);
    EXPECT_EQ (lfo.next(), 0.0f);
    for (int i = 1; i < 64; ++i)
        lfo.next();
    EXPECT_NEAR (lfo.next(), -2.0f / 65536.0f, 2.0e-6f);
}

TEST (Lfo, PeriodFollowsTheRateAndTheSampleRate)
{
    // Count the triangle's cycles through its sign changes at 2 Hz over 10 s
    // of control calls, at two sample rates.
    for (const float fs : { 44100.0f, 96000.0f })
    {
        Lfo lfo;
        lfo.setSampleRate (fs);
        lfo.configure (Lfo::square, 2.0f, 0.5f);
        lfo.setStartPosition (0.5f);
        int changes = 0;
        float last = lfo.next();
        const int calls = (int) (10.0f * fs / 32.0f);
        for (int i = 1; i < calls; ++i)
        {
            const float v = lfo.next();
            changes += v != last;
            last = v;
        }
        EXPECT_NEAR (changes, 40, 1) << fs;
    }
}

TEST (Lfo, SampleAndHoldDrawsTwicePerCycle)
{
    Lfo lfo;
    lfo.setSampleRate (44100.0f);
    lfo.configure (Lfo::sampleAndHold, 1378.125f / 50.0f, 0.5f);
    lfo.setStartPosition (0.25f);
    int changes = 0;
    float last = lfo.next();
    for (int i = 1; i < 50 * 10; ++i)
    {
        const float v = lfo.next();
        EXPECT_GE (v, -1.0f);
        EXPECT_LT (v, 1.0f);
        changes += v != last;
        last = v;
    }
    EXPECT_EQ (changes, 20);
}

TEST (Lfo, SyncedRateFollowsTheTempoAndIgnoresAZeroTempo)
{
    // One cycle every 4 beats at 120 BPM is 0.5 Hz, whatever the free rate.
    Lfo lfo;
    lfo.setSampleRate (44100.0f);
    lfo.configure (Lfo::saw, 7.0f, 0.5f);
    lfo.setSync (true, 1.0f, 120.0f);
    const auto synced = lfo.getIncrement();

    Lfo reference;
    reference.setSampleRate (44100.0f);
    reference.configure (Lfo::saw, 0.5f, 0.5f);
    EXPECT_EQ (synced, reference.getIncrement());

    lfo.setSync (true, 1.0f, 0.0f);
    EXPECT_EQ (lfo.getIncrement(), synced);
}

TEST (Lfo, TriangleTimesAnAmplitudeIsTheSameFloatAsNextTimesIt)
{
    // The modulated lines' depths (whole samples in 16.16), over fast steps
    // that cover the cycle and slow ones around where the triangle turns
    // and crosses zero, where the subtraction rounds.
    const float depths[] = { 0.0f, 1.0f, 3.0f, 100.0f, 4097.0f, 32767.0f };
    struct Walk { float rateHz; float start; int steps; };
    const Walk walks[] = { { 1000.37f, 0.0f, 50000 }, { 0.0131f, 0.5f, 4000 }, { 0.0131f, 0.25f, 4000 },
                           { 0.0131f, 0.75f, 4000 }, { 0.0131f, 0.999f, 4000 } };

    for (const float samples : depths)
    {
        const float depth = samples * 65536.0f;
        const float scaled = Lfo::triangleAmplitude (depth);
        for (const auto& w : walks)
        {
            Lfo reference, folded;
            for (auto* lfo : { &reference, &folded })
            {
                lfo->setSampleRate (48000.0f);
                lfo->configure (Lfo::triangle, w.rateHz, 0.5f);
                lfo->setStartPosition (w.start);
            }
            for (int i = 0; i < w.steps; ++i)
            {
                const float expected = reference.next() * depth;
                const float got = folded.nextTriangleTimes (scaled);
                ASSERT_EQ (got, expected) << "depth " << samples << " rate " << w.rateHz << " step " << i;
            }
        }
    }
}
