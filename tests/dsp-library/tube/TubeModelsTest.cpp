/*
 * Tests the tube-modelling parts: triode stages, tube curves, the two-channel tube stage, the
 * morph and the coupling clipper. Triode stages are configured from resistor, capacitor and supply
 * values, and their gains, cathode shelves and Miller low-passes are checked through filter
 * magnitudes at chosen frequencies. Tube curves are checked through their cubic segment tables,
 * the shift of a segment, and the bias drift that processing on constant blocks produces. A
 * concurrency test calls setPosition on one thread while another calls process, then checks that
 * the settings of the last position are the active ones.
 */
#include "dsp-library/tube/CouplingClipper.h"
#include "dsp-library/filters/FilterVariants.h"
#include "dsp-library/tube/TriodeStage.h"
#include "dsp-library/tube/TubeCurve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
    // Horner form with p[0] as the cubic coefficient, evaluated in double so table errors are not
    // hidden by float rounding.
    double cubicAt (const float* p, double x) { return ((p[0] * x + p[1]) * x + p[2]) * x + p[3]; }

    // Each design starts from a zero-initialised filter at the given rate.
    FirstOrderFilter at (float rate)
    {
        FirstOrderFilter f {};
        f.setSampleRate (rate);
        return f;
    }
}

TEST (TriodeStage, ComponentSetsGiveTheirGainsShelvesAndMillerPoles)
{
    // RL 100 k, rp 62.5 k, mu 100; Rk 1.5 k bypassed by 22 uF or not at all.
    const struct { float ck; double gain, shelfDc; } sets[] = {
        { 22e-6f, 61.538, 162500.0 / 314000.0 },
        { 0.0f, 31.847, 1.0 }, // unbypassed: no shelf
    };

    for (const auto& s : sets)
    {
        SCOPED_TRACE (s.ck);
        TriodeStage stage;
        stage.configure (1500.0f, 100e3f, s.ck, 250.0f);
        EXPECT_NEAR (stage.getGain(), s.gain, 1e-3);

        auto shelf = at (44100.0f);
        stage.designCathodeShelf (shelf);
        // The shelf must sit at 1 at 20 kHz and fall to shelfDc at DC, so an unbypassed stage
        // gives a flat 1.
        EXPECT_NEAR (magnitude (shelf, 0.0f), s.shelfDc, 1e-4);
        EXPECT_NEAR (magnitude (shelf, 20000.0f), 1.0, 2e-3);

        // tau = Rs ((g + 1) 2.4 pF + 2.3 pF); the low-pass is 3 dB down at 1 / (2 pi tau).
        const double tau = 10e3 * ((s.gain + 1.0) * 2.4e-12 + 2.3e-12);
        EXPECT_NEAR (stage.millerTimeConstant (10e3f), tau, 1e-3 * tau);
        // For the bypassed set, tau = 1e6 x (62.538 x 2.4 pF + 2.3 pF) = 152.4 us, a corner near
        // 1044 Hz; unbypassed, 81.1 us gives about 1962 Hz.
        const double bigTau = 1e6 * ((s.gain + 1.0) * 2.4e-12 + 2.3e-12); // a 1 M source: a corner of 1-2 kHz
        auto miller = at (192000.0f);
        stage.designMillerLowPass (miller, 1e6f);
        // A first-order low-pass is at sqrt(0.5), -3 dB, at its corner; the 192 kHz rate keeps
        // bilinear warping small there.
        EXPECT_NEAR (magnitude (miller, (float) (1.0 / (2.0 * M_PI * bigTau))), std::sqrt (0.5), 0.01);
    }
    EXPECT_NEAR (162500.0 / 314000.0, 0.5175, 1e-4);

    // Operating range: saturation, quiescent and cut-off plate voltages.
    TriodeStage stage;
    stage.configure (1500.0f, 100e3f, 22e-6f, 250.0f);
    float low, high, top;
    stage.operatingRange (low, high, top);
    EXPECT_FLOAT_EQ (top, 250.0f);
    // low = 1500 x 250 / 101500 = 3.69 V and high = 214000 x 250 / 314000 = 170.4 V, with top at
    // the 250 V supply.
    EXPECT_NEAR (low, 1500.0 * 250.0 / 101500.0, 1e-4);
    EXPECT_NEAR (high, 214000.0 * 250.0 / 314000.0, 1e-3);

    // A heavy unbypassed cathode swings 2.2 times further down.
    stage.configure (47000.0f, 100e3f, 0.0f, 250.0f);
    stage.operatingRange (low, high, top);
    // With a 47 k unbypassed cathode, the distance from top to low is 2.2 times the distance from
    // top to high.
    EXPECT_NEAR (low, 250.0f - (250.0f - high) * 2.2f, 1e-3);
}

TEST (TriodeStage, LoadedShelvesHaveUnityAtDc)
{
    for (int config = 0; config < 2; ++config)
    {
        LoadedTriodeStage stage;
        if (config == 0)
            stage.configure96 (1500.0f, 100e3f, 22e-6f, 250.0f, 470e3f);
        else
            stage.configure60 (820.0f, 47e3f, 22e-6f, 250.0f, 1e6f);
        // Both loaded configurations must amplify, and their shelves and ranges are then checked
        // the same way.
        EXPECT_GT (stage.getGain(), 1.0f);

        auto shelf = at (48000.0f), withSource = at (48000.0f);
        stage.designCathodeShelf (shelf);
        stage.designCathodeShelfWithSource (withSource, 1000.0f);
        // Exactly 1 in the design; the float coefficients of corners at a few
        // hertz hold it to about 1e-4.
        EXPECT_NEAR (magnitude (shelf, 0.0f), 1.0, 2e-4) << config;
        EXPECT_NEAR (magnitude (withSource, 0.0f), 1.0, 2e-4) << config;
        EXPECT_GT (magnitude (shelf, 10000.0f), 1.2f); // the bypassed cathode lifts the highs

        float low, high, top;
        stage.operatingRange (low, high, top);
        EXPECT_LT (low, high);
        EXPECT_LT (high, top);
    }

    LoadedTriodeStage unbypassed;
    unbypassed.configure60 (820.0f, 47e3f, 0.0f, 250.0f, 1e6f);
    auto shelf = at (48000.0f);
    unbypassed.designCathodeShelfWithSource (shelf, 1000.0f);
    // With no cathode capacitor the shelf has nothing to lift, so b0 comes out exactly 1.
    EXPECT_EQ (shelf.getB0(), 1.0f); // G = 0: identity
}

TEST (TubeCurve, ShiftIsExactAndTheCurveMeetsItsEnds)
{
    // q (x) = p (x + f), checked in double for random cubics and shifts.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    for (int i = 0; i < 200; ++i)
    {
        const float p[4] = { unit (random), unit (random), unit (random), unit (random) };
        const float f = 7.0f * unit (random);
        float q[4];
        TubeCurve::shiftSegment (p, f, q);
        // Shifts reach 7, so the shifted coefficients grow; the tolerance therefore scales with 1
        // + |p(x + f)|.
        for (double x : { -1.0, -0.1, 0.0, 0.3, 1.0 })
            EXPECT_NEAR (cubicAt (q, x), cubicAt (p, x + f), 2e-5 * (1.0 + std::abs (cubicAt (p, x + f))));
    }

    // Every stored curve is checked for its ends, continuity and rise, and then built and
    // evaluated at the extremes.
    for (int curve = 0; curve < numTubeCurves; ++curve)
    {
        const auto& table = tubeCurveTables[curve];
        // The stored curve is continuous, rising, from 0 to 1.
        EXPECT_NEAR (cubicAt (table.segments[0], tubeCurveStart), 0.0, 1e-5);
        EXPECT_NEAR (cubicAt (table.segments[tubeCurveSegments - 1], -tubeCurveStart), 1.0, 1e-5);
        for (int k = 0; k + 1 < tubeCurveSegments; ++k)
        {
            const double knot = tubeCurveStart + (k + 1) * (double) tubeCurveStep;
            EXPECT_NEAR (cubicAt (table.segments[k], knot), cubicAt (table.segments[k + 1], knot), 1e-5) << k;
            // Comparing 0.05 either side of each knot shows the curve keeps rising across the
            // join.
            EXPECT_GT (cubicAt (table.segments[k + 1], knot + 0.05), cubicAt (table.segments[k], knot - 0.05)) << k;
        }
        EXPECT_EQ (table.biasMap[0], tubeCurveSegments); // saturation
        EXPECT_EQ (table.biasMap[tubeBiasPoints - 1], 1); // cut-off

        TriodeStage stage;
        stage.configure (1500.0f, 100e3f, 22e-6f, 250.0f);
        TubeCurve tube;
        float low, high, top;
        stage.operatingRange (low, high, top);
        tube.build (low, high, top, curve);

        // build shifts the curve so that input 0, the operating point, gives about 0. Inputs far
        // past either end clamp to 0 and 1, minus the DC offset.
        EXPECT_NEAR (tube.evaluate (0.0f), 0.0f, 2e-5f);  // the operating point maps to 0
        EXPECT_EQ (tube.evaluate (-100.0f), -tube.getDcOffset());
        EXPECT_EQ (tube.evaluate (100.0f), 1.0f - tube.getDcOffset());
        EXPECT_FLOAT_EQ (tube.getInverseRange(), 1.0f / (top - low));
        EXPECT_FLOAT_EQ (tube.getNegativeRange(), low - top);
    }

    // Operating points outside the swing, and a swing of 0, stay on the map.
    EXPECT_EQ (TubeCurve::mapPosition (10.0f, -50.0f, 20.0f), 0);
    EXPECT_EQ (TubeCurve::mapPosition (10.0f, 500.0f, 20.0f), 32);
    EXPECT_EQ (TubeCurve::mapPosition (10.0f, 15.0f, 10.0f), 16);
    EXPECT_EQ (TubeCurve::mapPosition (10.0f, NAN, 20.0f), 16);
    TubeCurve tube;
    // When low, high and top are equal the inverse range is 0 rather than infinite, so evaluate
    // stays finite.
    tube.build (10.0f, 10.0f, 10.0f);
    EXPECT_EQ (tube.getInverseRange(), 0.0f);
    EXPECT_TRUE (std::isfinite (tube.evaluate (0.3f)));
}

TEST (TubeCurve, BiasDriftsOnlyAboveItsThresholdAndSnapsToZero)
{
    TubeCurve tube;
    tube.build (1.0f, 150.0f, 250.0f);
    tube.setInputScale (0.01f);
    tube.setBiasDrift (0.01f, 0.9f);

    float block[32];
    for (float& x : block)
        x = 150.0f; // d = 150: no charge
    tube.process (block, nullptr, 32);
    EXPECT_EQ (tube.getBias (0), 0.0f);

    for (float& x : block)
        x = 400.0f;
    tube.process (block, nullptr, 32);
    const float charged = tube.getBias (0);
    EXPECT_GT (charged, 0.0f);

    // Quiet input: the bias only decays, and below 1e-8 becomes 0.
    for (int b = 0; b < 20; ++b)
    {
        for (float& x : block)
            x = 0.0f;
        tube.process (block, nullptr, 32);
        EXPECT_LE (tube.getBias (0), charged);
        for (float x : block)
            ASSERT_TRUE (std::isfinite (x));
    }
    EXPECT_EQ (tube.getBias (0), 0.0f);
}

TEST (TubeStage, ChannelsFromLogLevelsStayFinite)
{
    TubeStage stage;
    stage.setSampleRate (48000.0f);
    stage.setLogLevels (0, 50.0f, 20.0f, 100.0f);
    stage.setLogLevels (1, 200.0f, 300.0f, 100.0f); // c - a and c - b below 0: guarded
    stage.configureA (0, 3, 0, 100e3f, 0.02f, 1.0f);
    stage.configureB (1, -4, 0.0f, 1.0f, 0.03f, 1.0f); // a b = 0: no drift

    float left[64], right[64];
    for (int i = 0; i < 64; ++i)
        left[i] = right[i] = 300.0f * std::sin (0.1f * (float) i);
    stage.process (left, right, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
    // Channel 0's sine peaks at 300, beyond its level of 100, so its bias must have charged.
    EXPECT_GT (stage.getBias (0), 0.0f); // drove past its upper threshold

    TubeStageFilters filters;
    // Defaults before configure: 44.1 kHz and two channels.
    EXPECT_EQ (filters.sampleRate, 44100.0f);
    EXPECT_EQ (filters.numChannels, 2);
    filters.configure (220000.0f, 2.0f, 1e-3f, 1.0f);
    // With k = 2 x 1e-3 x 44100 = 88.2, coefficient is 1 / (2k) = 0.00567 and pole is (k - 1) / (k
    // + 1) = 0.9776.
    EXPECT_FLOAT_EQ (filters.coefficient, 1.0f / (2.0f * 0.001f * 44100.0f * 2.0f));
    EXPECT_FLOAT_EQ (filters.pole, (88.2f - 1.0f) / (88.2f + 1.0f));
    // All-zero arguments must give 0 for both values, not NaN or infinity.
    filters.configure (0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ (filters.coefficient, 0.0f);
    EXPECT_EQ (filters.pole, 0.0f);
}

TEST (TubeMorphConcurrency, BankHandOverWhileProcessing)
{
    TubeMorph morph;
    morph.setSampleRate (48000.0f);
    // The two banks differ in curve, levels and last field; position 0 is the first bank and 1 the
    // second.
    morph.setSettings ({ 0, 1.0f, 150.0f, 250.0f, 1.0f, 1.0f, 0.0f }, { 1, 1.0f, 60.0f, 250.0f, 0.5f, 2.0f, 1e-4f });

    std::atomic<bool> done { false };
    std::thread writer ([&] {
        for (int i = 0; i < 5000; ++i)
            morph.setPosition ((float) (i % 101) / 100.0f);
        // The writer ends on position 1, so once it stops the second bank should be the one in
        // use.
        morph.setPosition (1.0f);
        done = true;
    });

    float left[32], right[32];
    while (! done)
    {
        for (int i = 0; i < 32; ++i)
            left[i] = right[i] = std::sin (0.2f * (float) i);
        morph.process (left, right, 32);
        for (int i = 0; i < 32; ++i)
            ASSERT_TRUE (std::isfinite (left[i]));
    }
    writer.join();

    // After one more block, the active values must match a curve built from the second bank's 1,
    // 60, 250 and curve 1. Its level must be 0.5, and its filter coefficient (k - 1) / (k + 1)
    // with k = 2 x 1e-4 x 48000 = 9.6, about 0.811.
    morph.process (left, right, 32);
    TubeCurve second;
    second.build (1.0f, 60.0f, 250.0f, 1);
    EXPECT_EQ (morph.getActiveDcOffset(), second.getDcOffset());
    EXPECT_EQ (morph.getActiveOutputLevel(), 0.5f);
    EXPECT_FLOAT_EQ (morph.getActiveFilterCoefficient(), (9.6f - 1.0f) / (9.6f + 1.0f));
}

TEST (CouplingClipper, ConstantsAndTheCapacitorsCharge)
{
    CouplingClipper clipper;
    // 220 k / 242 k = 0.9090909, compared bit for bit as a float.
    EXPECT_EQ (clipper.getDivider(), 0.90909094f); // 220 k / 242 k
    // 0.5 / (44100 x 4.7e-6) = 2.412; at 96 kHz the same formula gives about 1.108.
    EXPECT_NEAR (clipper.getIntegrationFactor(), 0.5 / (44100.0 * 4.7e-6), 1e-5);
    EXPECT_NEAR (clipper.getIntegrationFactor(), 2.412f, 1e-3f);
    // Inside the knees shape passes the value unchanged; beyond them it clamps at +200 and -110.
    EXPECT_EQ (clipper.shape (50.0f), 50.0f);               // inside the knees
    EXPECT_EQ (clipper.shape (1000.0f), 200.0f);            // the upper limit
    EXPECT_EQ (clipper.shape (-1000.0f), -110.0f);          // the lower limit

    // A held input passes divided at first, then the capacitor takes it up.
    float block[32];
    for (float& x : block)
        x = 10.0f;
    clipper.process (block, 32);
    // The capacitor starts empty, so the first sample is just 10 x 0.90909.
    EXPECT_NEAR (block[0], 9.0909094f, 1e-4f);
    float last = block[31];
    for (int b = 0; b < 200; ++b)
    {
        for (float& x : block)
            x = 10.0f;
        clipper.process (block, 32);
    }
    // After 200 more blocks of the held input, the capacitor has charged positive and the output
    // has fallen.
    EXPECT_LT (block[31], last);
    EXPECT_GT (clipper.getCapacitorVoltage(), 0.0f);

    clipper.setSampleRate (96000.0f);
    EXPECT_NEAR (clipper.getIntegrationFactor(), 0.5 / (96000.0 * 4.7e-6), 1e-5);
}
