/*
 * Tests check the engine's parameter sections (master levels, switches and pans, the gate, the EQ)
 * through the values their setters answer and through what the wet and dry paths then put out.
 * Each test builds its own engines, which run at 44.1 kHz until prepare is called. The helpers
 * drive an engine through StereoHost. prepareWetPath keeps only the wet path and lets the
 * smoothing settle, and settledWetOutput reads the left output after a long constant input.
 * peakFrequency compares the impulse responses of two engines to find where one boosts most over
 * the other. The gate tests read the gate's derived steps and lengths directly, and the EQ tests
 * read DC gains or peak frequencies.
 */
#include "tests/support/FilterResponse.h"
#include "tests/engine/ReverbEngineTestSupport.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // Output of the wet path for a constant input once everything has settled.
    float settledWetOutput (ReverbEngine& engine, float input)
    {
        float left = 0.0f;
        // 1000 blocks of the same input on both channels give the level and pan smoothing time to
        // reach its target; only the left output that runConstant reports is returned.
        StereoHost (engine).runConstant (input, input, 1000, &left);
        return left;
    }

    // Left wet-path impulse response of a fresh block stream.
    std::vector<float> impulseResponse (ReverbEngine& engine, int length)
    {
        std::vector<float> in ((size_t) length, 0.0f), out;
        std::vector<float> unusedR;
        in[0] = 1.0f;
        // The impulse goes into both inputs; the right output is collected and dropped.
        StereoHost (engine).run (in, in, out, unusedR, 0, length);
        return out;
    }

    // filter_response::magnitudeAt takes double sequences, so the float responses are widened
    // first.
    std::vector<double> asDoubles (const std::vector<float>& x) { return { x.begin(), x.end() }; }

    // Frequency of the largest gain of engine over reference between lo and hi.
    float peakFrequency (ReverbEngine& engine, ReverbEngine& reference, float sampleRate, float lo, float hi)
    {
        // Both engines get a fresh 8192-sample impulse, so dividing by the reference's magnitude
        // leaves only what differs between them, such as an EQ band switched on in one.
        const auto h = asDoubles (impulseResponse (engine, 8192));
        const auto r = asDoubles (impulseResponse (reference, 8192));
        float best = lo, bestGain = 0.0f;
        // 0.25 Hz steps make 801 evaluations from 900 to 1100 Hz; the strict comparison keeps the
        // lowest of equal gains, and if no ratio exceeds 0 the answer stays at lo.
        for (float f = lo; f <= hi; f += 0.25f)
        {
            const auto gain = (float) (filter_response::magnitudeAt (h, f, sampleRate)
                                       / filter_response::magnitudeAt (r, f, sampleRate));
            if (gain > bestGain)
            {
                bestGain = gain;
                best = f;
            }
        }
        return best;
    }

    // Wet path alone, levels settled, before any test input.
    void prepareWetPath (ReverbEngine& engine)
    {
        setWetPathOnly (engine);
        // The silent blocks let smoothed levels reach their targets, so later readings measure the
        // setting under test and not a ramp.
        StereoHost (engine).runConstant (0.0f, 0.0f, 1000);
    }
}

//==============================================================================
TEST (ReverbEngineSections, SettersAnswerFromTheTables)
{
    ReverbEngine engine;

    // A last argument of 1 converts only. setParameterNormalValue answers on the user scale and
    // setParameterUserValue on the normal one. From these answers the wet row maps linearly over
    // 52 dB: normal 0.5 gives -14 dB and 0 dB gives 40/52.
    EXPECT_FLOAT_EQ (engine.setParameterNormalValue (Master, MasterParam::wetLevel, 0.5f, 1), -14.0f);
    EXPECT_FLOAT_EQ (engine.setParameterUserValue (Master, MasterParam::wetLevel, 20.0f, 1), 1.0f);
    EXPECT_FLOAT_EQ (engine.setParameterUserValue (Master, MasterParam::dryLevel, 0.0f, 1), 40.0f / 52.0f);
    EXPECT_FLOAT_EQ (engine.setParameterNormalValue (Eq, EqParam::band1Frequency, 0.5f, 1), 894.427f);
    EXPECT_NEAR (engine.setParameterNormalValue (Gate, GateParam::releaseTime, 0.5f, 1), 0.141421f, 1e-6f);
    EXPECT_FLOAT_EQ (engine.setParameterNormalValue (Eq, EqParam::band1Q, 1.0f, 1), 1000.0f);

    // Rows outside a table and sections without one.
    EXPECT_EQ (engine.setParameterUserValue (Master, MasterParam::count, 0.5f, 0), -1.0f);
    // A row outside a section's table gets -1 from the user-value setter, while the normal-value
    // setter hands its value back; sections without a table hand back the value from either
    // setter.
    EXPECT_EQ (engine.setParameterUserValue (Gate, -1, 0.5f, 0), -1.0f);
    EXPECT_EQ (engine.setParameterNormalValue (Eq, EqParam::count, 0.5f, 0), 0.5f);
    EXPECT_EQ (engine.setParameterUserValue (Eq + 1, 0, 3.5f, 0), 3.5f);
    EXPECT_EQ (engine.setParameterNormalValue (SourceRev + 1, 0, 0.25f, 0), 0.25f);
}

TEST (ReverbEngineSections, ConvertOnlyAndQueryOnlyApplyNothing)
{
    ReverbEngine engine;
    prepareWetPath (engine);

    engine.setParameterNormalValue (Master, MasterParam::wetLevel, 0.5f, 1);
    engine.setParameterUserValue (Master, MasterParam::wetLevel, -40.0f, 1);
    // Both calls passed 1, so the wet level stays at its default and a 0.5 input still settles at
    // 0.5.
    EXPECT_NEAR (settledWetOutput (engine, 0.5f), 0.5f, 1e-5f);
}

TEST (ReverbEngineSections, LevelsFollowTheOffEndAndDecibels)
{
    enum Given { normalValue, userValue };
    struct Case { Given given; float value; float gain; };
    for (const Case c : { Case { normalValue, 0.0f, 0.0f }, Case { userValue, -40.0f, 0.0f },
                          Case { userValue, -39.9f, 0.010116f }, Case { userValue, 12.0f, 3.98107f },
                          Case { normalValue, 40.0f / 52.0f, 1.0f }, Case { userValue, -6.0f, 0.501187f } })
    {
        ReverbEngine engine;
        prepareWetPath (engine);
        if (c.given == normalValue)
            engine.setParameterNormalValue (Master, MasterParam::wetLevel, c.value, 0);
        else
            engine.setParameterUserValue (Master, MasterParam::wetLevel, c.value, 0);

        // -40 dB is the off end and gives silence, while -39.9 dB already gives 10^(-39.9/20) =
        // 0.010116; normal 40/52 is 0 dB, unity.
        EXPECT_NEAR (settledWetOutput (engine, 0.1f), 0.1f * c.gain, 2e-6f) << c.value;
    }
}

TEST (ReverbEngineSections, OnOffSwitchesAtOneHalfAndKeepTheLevel)
{
    ReverbEngine engine;
    prepareWetPath (engine);
    engine.setParameterUserValue (Master, MasterParam::wetLevel, -6.0f, 0);
    EXPECT_NEAR (settledWetOutput (engine, 0.5f), 0.5f * 0.501187f, 1e-5f);

    // wetOn is read from its normal value: 0.49 is off and 0.5 is on, and switching back restores
    // the -6 dB set before.
    engine.setParameterNormalValue (Master, MasterParam::wetOn, 0.49f, 0);
    EXPECT_EQ (settledWetOutput (engine, 0.5f), 0.0f);

    engine.setParameterNormalValue (Master, MasterParam::wetOn, 0.5f, 0);
    EXPECT_NEAR (settledWetOutput (engine, 0.5f), 0.5f * 0.501187f, 1e-5f);

    // The dry switch works the same way on the dry path.
    setIdentityDryPath (engine);
    engine.setParameterUserValue (Master, MasterParam::dryLevel, -6.0f, 0);
    engine.setParameterNormalValue (Master, MasterParam::dryOn, 0.3f, 0);
    // dryOn at 0.3 is below one half, so the output is silent; at 1.0 it is the -6 dB dry level,
    // 0.5 × 0.501187.
    EXPECT_EQ (settledWetOutput (engine, 0.5f), 0.0f);
    engine.setParameterNormalValue (Master, MasterParam::dryOn, 1.0f, 0);
    EXPECT_NEAR (settledWetOutput (engine, 0.5f), 0.5f * 0.501187f, 1e-5f);
}

TEST (ReverbEngineSections, WetPansPlaceEachWetChannel)
{
    ReverbEngine engine;
    prepareWetPath (engine);
    // By the balance law a pan of 0.5 sends the left wet channel to both outputs at unity, and
    // 0.75 sends the right one to the left at 0.5 and to the right at 1.
    engine.setParameterUserValue (Master, MasterParam::wetLeftPan, 0.5f, 0);
    engine.setParameterUserValue (Master, MasterParam::wetRightPan, 0.75f, 0);

    float left = 0.0f, right = 0.0f;
    // The wet path carries the input here, so left = 0.25 + 0.0625 and right = 0.25 + 0.125.
    StereoHost (engine).runConstant (0.25f, 0.125f, 1000, &left, &right);
    EXPECT_NEAR (left, 0.25f * 1.0f + 0.125f * 0.5f, 1e-5f);
    EXPECT_NEAR (right, 0.25f * 1.0f + 0.125f * 1.0f, 1e-5f);
}

//==============================================================================
TEST (ReverbEngineSections, GateTimesFollowTheirRowsSyncAndTempo)
{
    ReverbEngine engine;
    const auto& gate = engine.getGate();
    StereoHost host (engine);

    engine.setParameterUserValue (Gate, GateParam::releaseTime, 0.75f, 0);
    host.runConstant (0.0f, 0.0f, 1);
    // The release step is the envelope's change per 32-sample block, 32 / (rate × time). A block
    // is run after each row change before the step is read.
    EXPECT_FLOAT_EQ (gate.getReleaseStep(), 32.0f / (44100.0f * 0.75f));

    // Synced: note index 7 (1.5 beats) at 120 BPM is 0.75 s.
    engine.setParameterUserValue (Gate, GateParam::releaseTime, 2.0f, 0);
    engine.setParameterUserValue (Gate, GateParam::releaseSync, 1.0f, 0);
    engine.setParameterUserValue (Gate, GateParam::releaseNote, 7.0f, 0);
    host.runConstant (0.0f, 0.0f, 1);
    // 1.5 × 60 / 120 = 0.75 s, the same step as the plain 0.75 s time, so the 2 s time row is
    // ignored while sync is on.
    EXPECT_FLOAT_EQ (gate.getReleaseStep(), 32.0f / (44100.0f * 0.75f));

    // Index 10 (4 beats) at 20 BPM would be 12 s: limited to 10 s.
    engine.setParameterUserValue (Gate, GateParam::releaseNote, 10.0f, 0);
    host.runConstant (0.0f, 0.0f, 1);
    // setTempo redesigns the synced release at once, with no block between it and the reading.
    engine.setTempo (20.0f);
    EXPECT_FLOAT_EQ (gate.getReleaseStep(), 32.0f / (44100.0f * 10.0f));

    // No tempo from the host keeps the last real one.
    engine.setTempo (0.0f);
    EXPECT_FLOAT_EQ (gate.getReleaseStep(), 32.0f / (44100.0f * 10.0f));
    EXPECT_TRUE (std::isfinite (gate.getReleaseStep()));

    // Hold: 0.5 beat at 120 BPM = 0.25 s, plus the attack time.
    engine.setTempo (120.0f);
    engine.setParameterUserValue (Gate, GateParam::attackTime, 0.01f, 0);
    engine.setParameterUserValue (Gate, GateParam::holdSync, 1.0f, 0);
    engine.setParameterUserValue (Gate, GateParam::holdNote, 4.0f, 0);
    host.runConstant (0.0f, 0.0f, 1);
    // The hold length is in samples and truncated: (0.01 + 0.25) × 44100 = 11466.
    EXPECT_EQ (gate.getHoldLength(), (int) ((0.01f + 0.25f) * 44100.0f));

    // An attack time set after the hold counts into the hold length too, so
    // that the order in which a preset's values arrive does not matter.
    engine.setParameterUserValue (Gate, GateParam::attackTime, 0.02f, 0);
    host.runConstant (0.0f, 0.0f, 1);
    EXPECT_EQ (gate.getHoldLength(), (int) ((0.02f + 0.25f) * 44100.0f));
}

TEST (ReverbEngineSections, RateChangeRedesignsGateTimes)
{
    ReverbEngine engine;
    StereoHost host (engine);
    engine.setParameterUserValue (Gate, GateParam::attackTime, 0.004f, 0);
    engine.setParameterUserValue (Gate, GateParam::releaseTime, 0.5f, 0);
    engine.setParameterUserValue (Gate, GateParam::holdTime, 0.1f, 0);
    host.runConstant (0.0f, 0.0f, 1);

    // prepare at a new rate recomputes all three values from the stored times with no further
    // block: 32 / (48000 × 0.004) ≈ 0.1667 per block, and (0.004 + 0.1) × 48000 = 4992 samples.
    engine.prepare (48000.0f, 2, 2);
    const auto& gate = engine.getGate();
    EXPECT_FLOAT_EQ (gate.getAttackStep(), 32.0f / (48000.0f * 0.004f));
    EXPECT_FLOAT_EQ (gate.getReleaseStep(), 32.0f / (48000.0f * 0.5f));
    EXPECT_EQ (gate.getHoldLength(), (int) ((0.004f + 0.1f) * 48000.0f));
}

TEST (ReverbEngineSections, GateShapesTheWetSignalWithTheNormalSlope)
{
    ReverbEngine engine (createProbeAlgorithm);
    // The probe's constant row makes the hall put out 0.5 whatever its input, so the gate's gain
    // shows directly in the wet output; the row is set before the hall is selected.
    engine.setParameterUserValue (Hall, ProbeAlgorithm::constantRow, 0.5f, 0);
    engine.selectReverbType (hallReverb);
    prepareWetPath (engine);
    ASSERT_EQ (engine.getCurrentReverbType(), hallReverb);

    engine.setParameterUserValue (Gate, GateParam::threshold, -20.0f, 0);
    engine.setParameterUserValue (Gate, GateParam::holdTime, 0.001f, 0);
    engine.setParameterUserValue (Gate, GateParam::shape, 0.0f, 0);
    engine.setParameterUserValue (Gate, GateParam::slope, 25.0f, 0); // slope 0.25: gain = envelope^(6^-0.5)
    engine.setParameterUserValue (Gate, GateParam::on, 1.0f, 0);

    const auto& gate = engine.getGate();
    StereoHost host (engine);
    host.runConstant (0.5f, 0.5f, 100); // open, envelope at 1
    EXPECT_NEAR (settledWetOutput (engine, 0.5f), 0.5f, 1e-4f);

    // Silence closes the gate; in the release the gain is the curved envelope,
    // handed out as the start of the next block's ramp.
    float in[32] = {}, outL[32], outR[32];
    const float* ins[2] = { in, in };
    float* outs[2] = { outL, outR };
    // (0.25 - 0.5) × 2 = -0.5, so the expected gain raises the envelope to 6^-0.5 ≈ 0.408.
    const float exponent = std::pow (6.0f, (0.25f - 0.5f) * 2.0f);
    int checked = 0;

    for (int b = 0; b < 200; ++b)
    {
        // The envelope and open state are read before the block runs, because the block's first
        // sample starts from the gain of that envelope; the first block is not checked.
        const float envelope = gate.getEnvelope();
        const bool releasing = ! gate.isOpen() && envelope < 0.95f && envelope > 0.05f;
        engine.process (outs, ins, 32);
        if (releasing && b > 0)
        {
            EXPECT_NEAR (outL[0], 0.5f * std::pow (envelope, exponent), 2e-3f) << "block " << b;
            ++checked;
        }
    }
    // With a 1 ms hold the release spans many 32-sample blocks; more than 10 checks show that it
    // passed through the middle of its range.
    EXPECT_GT (checked, 10);
}

//==============================================================================
TEST (ReverbEngineSections, EqQEndsSwitchTheBandKind)
{
    struct Case { int qRow; float q; float gainDb; float dcGain; };
    for (const Case c : { Case { EqParam::band1Q, 0.2f, -12.0f, 0.251189f },   // low shelf
                          Case { EqParam::band1Q, 20.0f, -12.0f, 0.0f },       // high-pass, gain ignored
                          Case { EqParam::band1Q, 1.0f, -12.0f, 1.0f },        // peak
                          Case { EqParam::band2Q, 0.2f, -12.0f, 1.0f },        // high shelf
                          Case { EqParam::band2Q, 20.0f, -12.0f, 1.0f } })     // low-pass
    {
        ReverbEngine engine;
        prepareWetPath (engine);
        // The gain and frequency rows are reached from the Q row, which needs each band's rows in
        // the order gain, frequency, Q.
        const int gainRow = c.qRow - 2;
        engine.setParameterUserValue (Eq, gainRow, c.gainDb, 0);
        engine.setParameterUserValue (Eq, gainRow + 1, 1000.0f, 0);
        engine.setParameterUserValue (Eq, c.qRow, c.q, 0);
        engine.setParameterUserValue (Eq, EqParam::on, 1.0f, 0);

        // A long constant input measures DC gain: a -12 dB low shelf gives 10^(-12/20) = 0.251189,
        // a high-pass removes DC whatever its gain, and the peak, high shelf and low-pass at 1000
        // Hz leave DC at unity.
        EXPECT_NEAR (settledWetOutput (engine, 0.5f), 0.5f * c.dcGain, 1e-4f) << "row " << c.qRow << " q " << c.q;
    }
}

TEST (ReverbEngineSections, EqOffIsUnityAndKeepsTheValues)
{
    ReverbEngine engine, reference;
    prepareWetPath (engine);
    prepareWetPath (reference);
    engine.setParameterUserValue (Eq, EqParam::band1Gain, 12.0f, 0);
    engine.setParameterUserValue (Eq, EqParam::band1Frequency, 1000.0f, 0);

    // Off: exactly the reference path.
    const auto off = impulseResponse (engine, 512);
    const auto ref = impulseResponse (reference, 512);
    for (size_t i = 0; i < off.size(); ++i)
        ASSERT_EQ (off[i], ref[i]) << i;

    // On: the kept peak appears.
    engine.setParameterUserValue (Eq, EqParam::on, 1.0f, 0);
    // Switching on uses the 12 dB and 1000 Hz set while the EQ was off; the peak is looked for
    // between 900 and 1100 Hz against the unfiltered reference.
    EXPECT_NEAR (peakFrequency (engine, reference, 44100.0f, 900.0f, 1100.0f), 998.3f, 1.0f);
}

TEST (ReverbEngineSections, EqStaysAtItsFrequencyAfterARateChange)
{
    ReverbEngine engine, reference;
    for (auto* e : { &engine, &reference })
    {
        prepareWetPath (*e);
        e->setParameterUserValue (Eq, EqParam::band1Gain, 12.0f, 0);
        e->setParameterUserValue (Eq, EqParam::band1Frequency, 1000.0f, 0);
    }
    engine.setParameterUserValue (Eq, EqParam::on, 1.0f, 0);
    // Only this engine has the EQ on. One block lets it take up the values at 44.1 kHz before the
    // rate changes.
    StereoHost (engine).runConstant (0.0f, 0.0f, 1);

    // Without the redesign the peak would sit near 1087 Hz at 48 kHz.
    engine.prepare (48000.0f, 2, 2);
    reference.prepare (48000.0f, 2, 2);
    const auto digitalPeak = (float) filter_response::warped (1000.0, 48000.0);
    // After prepare at 48 kHz, the measured peak must lie within 1 Hz of filter_response::warped
    // (1000, 48000).
    EXPECT_NEAR (peakFrequency (engine, reference, 48000.0f, 900.0f, 1200.0f), digitalPeak, 1.0f);
}
