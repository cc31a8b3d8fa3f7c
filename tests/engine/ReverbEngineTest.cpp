#include "tests/engine/ReverbEngineTestSupport.h"

#include "tests/support/ClickMeasure.h"
#include "engine/HallReverb.h"
#include "tests/support/KernelSets.h"
#include "engine/SourceReverb.h"
#include "engine/dsp/VectorKernels.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

namespace
{
    // Lets the level and pan smoothing settle so that pans sit at their ends.
    void settle (ReverbEngine& engine)
    {
        StereoHost (engine).runConstant (0.0f, 0.0f, 1000);
    }
}

//==============================================================================
TEST (ReverbEngineBlockDriver, LatencyIsZeroOnlyWhileEveryBlockIsAMultipleOf32)
{
    ReverbEngine engine;
    EXPECT_EQ (engine.getLatencySamples (0), 0);
    EXPECT_EQ (engine.getLatencySamples (32), 0);
    EXPECT_EQ (engine.getLatencySamples (512), 0);
    EXPECT_EQ (engine.getLatencySamples (-1), 0); // a negative size counts as 32
    EXPECT_EQ (engine.getLatencySamples (48), 32);

    StereoHost host (engine);
    const auto in = testsignals::noise (400, 1, testNoiseLevel);
    std::vector<float> outL, outR;
    host.run (in, in, outL, outR, 0, 0);
    host.run (in, in, outL, outR, 0, 64);
    host.run (in, in, outL, outR, 64, 96);
    EXPECT_TRUE (engine.isAlignedMode());
    EXPECT_EQ (engine.getLatencySamples (64), 0);

    host.run (in, in, outL, outR, 160, 100);
    EXPECT_FALSE (engine.isAlignedMode());
    for (int size : { 32, 64, -1, 100 })
        EXPECT_EQ (engine.getLatencySamples (size), 32) << size;

    // FIFO mode is for good.
    host.run (in, in, outL, outR, 260, 64);
    EXPECT_EQ (engine.getLatencySamples (64), 32);
}

TEST (ReverbEngineBlockDriver, AlignedBlocksComeOutSampleAligned)
{
    ReverbEngine engine;
    setIdentityDryPath (engine);
    settle (engine);

    StereoHost host (engine);
    const auto inL = testsignals::noise (160, 2, testNoiseLevel), inR = testsignals::noise (160, 3, testNoiseLevel);
    std::vector<float> outL, outR;
    host.run (inL, inR, outL, outR, 0, 64);
    host.run (inL, inR, outL, outR, 64, 96);

    for (int i = 0; i < 160; ++i)
    {
        ASSERT_NEAR (outL[i], inL[i], 1e-6f) << i;
        ASSERT_NEAR (outR[i], inR[i], 1e-6f) << i;
    }
}

// A host that may send shorter blocks than it prepared for is in FIFO mode
// from the start: its whole blocks come out 32 samples late from the first
// sample on, as the latency reported before them said.
TEST (ReverbEngineBlockDriver, HostBlocksThatMayVaryStartInFifoMode)
{
    for (const auto& [blockSize, mayVary] : { std::pair { 1024, true }, std::pair { 1000, false } })
    {
        ReverbEngine engine;
        setIdentityDryPath (engine);
        settle (engine);
        engine.reset();
        engine.expectHostBlocks (blockSize, mayVary);
        EXPECT_FALSE (engine.isAlignedMode());
        EXPECT_EQ (engine.getLatencySamples (64), 32);

        const auto in = testsignals::noise (640, 6, testNoiseLevel);
        std::vector<float> outL, outR;
        StereoHost host (engine);
        for (int pos = 0; pos < 640; pos += 64)
            host.run (in, in, outL, outR, pos, 64);
        for (size_t t = 0; t < outL.size(); ++t)
            ASSERT_NEAR (outL[t], t < 32 ? 0.0f : in[t - 32], 1e-6f) << blockSize << " sample " << t;
    }

    ReverbEngine aligned;
    aligned.expectHostBlocks (1024, false);
    EXPECT_TRUE (aligned.isAlignedMode());
}

TEST (ReverbEngineBlockDriver, FifoModeDelaysByExactly32Samples)
{
    for (int blockSize : { 10, 100, 24544, 30000 })
    {
        ReverbEngine engine;
        setIdentityDryPath (engine);
        settle (engine);

        const int length = std::max (3 * blockSize, 3000);
        const auto inL = testsignals::noise (length, 4, testNoiseLevel), inR = testsignals::noise (length, 5, testNoiseLevel);
        std::vector<float> outL, outR;
        StereoHost host (engine);

        // 24,544 is a multiple of 32: a short block first puts the engine in FIFO mode.
        host.run (inL, inR, outL, outR, 0, 10);
        for (int pos = 10; pos + blockSize <= length; pos += blockSize)
            host.run (inL, inR, outL, outR, pos, blockSize);
        ASSERT_FALSE (HasFatalFailure());

        // Samples 32 to 63 glide from the aligned stream into the late one
        // (see the next test).
        const int produced = (int) outL.size();
        for (int t = 0; t < produced; ++t)
        {
            if (t >= 32 && t < 64)
                continue;
            const float expectL = t < 32 ? 0.0f : inL[(size_t) t - 32];
            const float expectR = t < 32 ? 0.0f : inR[(size_t) t - 32];
            ASSERT_NEAR (outL[(size_t) t], expectL, 1e-6f) << "block " << blockSize << " sample " << t;
            ASSERT_NEAR (outR[(size_t) t], expectR, 1e-6f) << "block " << blockSize << " sample " << t;
        }
    }
}

// The switch to FIFO mode puts the stream 32 samples late. The engine hears
// every input sample once (no gap in the reverb's input): from 64 samples
// after the switch on, the output is exactly that of an engine that never
// switched, 32 samples later; the 64 samples before glide across the step
// back without a dropout. A step back in time cannot be entirely seamless
// without knowing what comes next; the glide keeps it more than 40 dB
// below the dropout it replaces.
TEST (ReverbEngineBlockDriver, SwitchToFifoModeBridgesThirtyTwoSamplesWithoutADropout)
{
    const float rate = 44100.0f;
    const int length = (int) (1.5f * rate) / 64 * 64;
    const int switchAt = (int) (0.8f * rate) / 64 * 64;
    std::vector<float> inL ((size_t) length), inR ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        inL[(size_t) n] = clickmeasure::softSine (n, rate, 220.0);
        inR[(size_t) n] = clickmeasure::softSine (n, rate, 330.0);
    }

    // Dry and the hall's wet signal together, as a host hears them.
    const auto makeEngine = []
    {
        auto engine = std::make_unique<ReverbEngine>();
        engine->setParameterUserValue (Master, MasterParam::dryLeftPan, 0.0f, 0);
        engine->setParameterUserValue (Master, MasterParam::dryRightPan, 1.0f, 0);
        engine->setParameterUserValue (Master, MasterParam::wetLevel, -6.0f, 0);
        engine->setParameterUserValue (Hall, HallReverb::time, 2.0f, 0);
        return engine;
    };

    auto aligned = makeEngine(), switched = makeEngine();
    std::vector<float> refL, refR, outL, outR;
    StereoHost reference (*aligned), host (*switched);
    for (int pos = 0; pos < length; pos += 64)
        reference.run (inL, inR, refL, refR, pos, 64);
    for (int pos = 0; pos < switchAt; pos += 64)
        host.run (inL, inR, outL, outR, pos, 64);
    for (int pos = switchAt; pos + 10 <= length; pos += 10)
        host.run (inL, inR, outL, outR, pos, 10);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (switched->getLatencySamples (10), 32);

    for (int t = 0; t < switchAt; ++t)
        ASSERT_EQ (outL[(size_t) t], refL[(size_t) t]) << t;
    for (int t = switchAt + 64; t < (int) outL.size(); ++t)
    {
        ASSERT_NEAR (outL[(size_t) t], refL[(size_t) t - 32], 1e-6f) << t;
        ASSERT_NEAR (outR[(size_t) t], refR[(size_t) t - 32], 1e-6f) << t;
    }

    clickmeasure::HighFrequencyPeak hf[2] { clickmeasure::HighFrequencyPeak (rate), clickmeasure::HighFrequencyPeak (rate) };
    float bridgeLow = 1.0f;
    for (int t = 0; t < (int) outL.size(); ++t)
    {
        hf[0].push (outL[(size_t) t], t > (int) (0.3f * rate));
        hf[1].push (outR[(size_t) t], t > (int) (0.3f * rate));
        if (t >= switchAt && t < switchAt + 32)
            bridgeLow = std::min (bridgeLow, std::abs (outL[(size_t) t]) + std::abs (outR[(size_t) t]));
    }
    EXPECT_GT (bridgeLow, 0.05f); // the two sines never both pass near zero: a dropout would
    EXPECT_LT (std::max (hf[0].peakDecibels(), hf[1].peakDecibels()), -48.0);
}

//==============================================================================
TEST (ReverbEngineMix, DryPathReproducesTheInput)
{
    ReverbEngine engine;
    setIdentityDryPath (engine);
    settle (engine);

    const auto inL = testsignals::noise (32 * 40, 7, testNoiseLevel), inR = testsignals::noise (32 * 40, 8, testNoiseLevel);
    std::vector<float> outL, outR;
    StereoHost (engine).run (inL, inR, outL, outR, 0, 32 * 40);

    for (size_t i = 0; i < inL.size(); ++i)
    {
        ASSERT_NEAR (outL[i], inL[i], 1e-6f) << i;
        ASSERT_NEAR (outR[i], inR[i], 1e-6f) << i;
    }
}

TEST (ReverbEngineMix, BalanceLawGivesUnityInTheCentre)
{
    struct Case { float pan, left, right; };
    for (const Case c : { Case { 0.0f, 1.0f, 0.0f }, Case { 0.25f, 1.0f, 0.5f }, Case { 0.5f, 1.0f, 1.0f },
                          Case { 1.0f, 0.0f, 1.0f }, Case { 0.75f, 0.5f, 1.0f } })
    {
        ReverbEngine engine;
        setIdentityDryPath (engine);
        engine.setParameterUserValue (Master, MasterParam::dryLeftPan, c.pan, 0);

        float left = 0.0f, right = 0.0f;
        StereoHost (engine).runConstant (0.5f, 0.0f, 1000, &left, &right);
        EXPECT_NEAR (left, 0.5f * c.left, 1e-6f) << "pan " << c.pan;
        EXPECT_NEAR (right, 0.5f * c.right, 1e-6f) << "pan " << c.pan;
    }
}

TEST (ReverbEngineMix, FreshEngineSendsEverythingToTheLeftOutput)
{
    // Pans start at 0 until the owner pushes its values.
    ReverbEngine engine;
    float left = 0.0f, right = 0.0f;
    StereoHost (engine).runConstant (0.25f, 0.25f, 50, &left, &right);
    EXPECT_NEAR (left, 1.0f, 1e-3f); // dry 0.5 plus the wet path (the input itself while no reverb runs)
    EXPECT_EQ (right, 0.0f);
}

TEST (ReverbEngineMix, SmoothedLevelReachesExactlyZeroAfter166Blocks)
{
    ReverbEngine engine;
    setIdentityDryPath (engine);
    settle (engine);

    StereoHost host (engine);
    engine.setParameterUserValue (Master, MasterParam::dryOn, 0.0f, 0);

    // The gain ramps within each block, so the block in which the level
    // reaches 0 ends a 32nd of a step above it, and the next one is silent.
    float left = 0.0f;
    host.runConstant (0.5f, 0.5f, 165, &left);
    EXPECT_GT (left, 0.0f);
    host.runConstant (0.5f, 0.5f, 1, &left);
    EXPECT_LT (left, 1.0e-6f);
    host.runConstant (0.5f, 0.5f, 1, &left);
    EXPECT_EQ (left, 0.0f);
}

TEST (ReverbEngineMix, MonoInputFeedsBothDryPansAndMonoOutputWritesOneChannel)
{
    ReverbEngine engine;
    engine.prepare (44100.0f, 1, 1);
    setIdentityDryPath (engine);
    engine.setParameterUserValue (Master, MasterParam::dryLeftPan, 0.5f, 0);
    engine.setParameterUserValue (Master, MasterParam::dryRightPan, 0.5f, 0);

    float in[32], out[32], unused[32];
    std::fill (in, in + 32, 0.25f);
    std::fill (unused, unused + 32, 7.0f);
    const float* ins[1] = { in };
    float* outs[2] = { out, unused };
    for (int b = 0; b < 1000; ++b)
        engine.process (outs, ins, 32);

    // Left and right input blocks both carry input 0; both pans put them on output 0.
    EXPECT_NEAR (out[31], 0.5f, 1e-6f);
    EXPECT_EQ (unused[0], 7.0f);
}

TEST (ReverbEngineMix, MonoOutputMeterRightReadsOutputZero)
{
    ReverbEngine engine;
    engine.prepare (44100.0f, 2, 1);
    setIdentityDryPath (engine);

    float inL[32], inR[32], out[32];
    std::fill (inL, inL + 32, 0.5f);
    std::fill (inR, inR + 32, 0.0f);
    const float* ins[2] = { inL, inR };
    float* outs[1] = { out };
    for (int b = 0; b < 1000; ++b)
        engine.process (outs, ins, 32);

    engine.getMeterLevel (2);
    engine.getMeterLevel (3);
    engine.process (outs, ins, 32);
    EXPECT_NEAR (engine.getMeterLevel (2), -6.0206f, 1e-3f);
    EXPECT_NEAR (engine.getMeterLevel (3), -6.0206f, 1e-3f);
}

TEST (ReverbEngineMix, InputLevelOffLeavesOnlyTheNoiseFloor)
{
    ReverbEngine engine;
    setIdentityDryPath (engine);
    engine.setParameterNormalValue (Master, MasterParam::inLevel, 0.0f, 0);

    StereoHost host (engine);
    host.runConstant (0.5f, 0.5f, 200);
    engine.getMeterLevel (0);

    float left = 1.0f;
    host.runConstant (0.5f, 0.5f, 1, &left);
    EXPECT_LT (std::fabs (left), 1e-9f);
    EXPECT_EQ (engine.getMeterLevel (0), -10000.0f);
}

//==============================================================================
TEST (ReverbEngineMeters, ReadPeakInDecibelsAndReset)
{
    ReverbEngine engine;
    StereoHost (engine).runConstant (0.5f, -0.25f, 3);

    EXPECT_NEAR (engine.getMeterLevel (0), -6.0206f, 1e-4f);
    EXPECT_NEAR (engine.getMeterLevel (1), -12.0412f, 1e-4f);
    EXPECT_EQ (engine.getMeterLevel (0), -10000.0f);
    EXPECT_EQ (engine.getMeterLevel (1), -10000.0f);
    EXPECT_EQ (engine.getMeterLevel (4), 0.0f);
    EXPECT_EQ (engine.getMeterLevel (-1), 0.0f);
}

// In the steady stereo mix the output meters read each output's own peak,
// at the full rate and where the reverb runs at a quarter of it.
TEST (ReverbEngineMeters, OutputMetersReadEachOutputOnceTheMixSettles)
{
    for (float rate : { 48000.0f, 192000.0f })
    {
        ReverbEngine engine;
        engine.prepare (rate, 2, 2);
        setIdentityDryPath (engine);
        StereoHost host (engine);
        host.runConstant (0.5f, -0.25f, 1000);

        engine.getMeterLevel (2);
        engine.getMeterLevel (3);
        host.runConstant (0.5f, -0.25f, 4);
        EXPECT_NEAR (engine.getMeterLevel (2), -6.0206f, 1e-3f) << rate;
        EXPECT_NEAR (engine.getMeterLevel (3), -12.0412f, 1e-3f) << rate;
    }
}

//==============================================================================
namespace
{
    // Blocks until the fade reaches state, counted from the current block.
    int blocksUntilFadeState (ReverbEngine& engine, int state)
    {
        StereoHost host (engine);
        for (int blocks = 1; blocks < 100000; ++blocks)
        {
            host.runConstant (0.0f, 0.0f, 1);
            if (engine.getSwitchFadeState() == state)
                return blocks;
        }
        return -1;
    }
}

TEST (ReverbEngineSwitch, FadeTakes150MillisecondsEachWay)
{
    struct Case { float rate; int blocks; int tolerance; };
    for (const Case c : { Case { 44100.0f, 207, 0 }, Case { 48000.0f, 225, 1 } })
    {
        ReverbEngine engine;
        engine.prepare (c.rate, 2, 2);
        engine.selectReverbType (roomReverb);

        const int out = blocksUntilFadeState (engine, 2);
        EXPECT_NEAR (out, c.blocks, c.tolerance) << c.rate;
        EXPECT_EQ (engine.getCurrentReverbType(), roomReverb);
        EXPECT_EQ (engine.getSwitchFadeGain(), 0.0f);

        const int in = blocksUntilFadeState (engine, 0);
        EXPECT_NEAR (in, c.blocks, c.tolerance) << c.rate;
        EXPECT_EQ (engine.getSwitchFadeGain(), 1.0f);
    }
}

TEST (ReverbEngineSwitch, FadeScalesTheWetSignal)
{
    ReverbEngine engine;
    setWetPathOnly (engine);
    StereoHost host (engine);
    float left = 0.0f;
    host.runConstant (0.5f, 0.5f, 400, &left);
    EXPECT_NEAR (left, 0.5f, 1e-4f); // no reverb yet: the wet path carries the input

    engine.selectReverbType (plateReverb);
    host.runConstant (0.5f, 0.5f, 100, &left);
    EXPECT_NEAR (left, 0.5f * engine.getSwitchFadeGain(), 1e-4f);
    EXPECT_LT (engine.getSwitchFadeGain(), 0.6f);

    // The last block of the fade-out ramps to silence: its last sample is a
    // 32nd of a step above it.
    host.runConstant (0.5f, 0.5f, 107, &left);
    EXPECT_LT (std::abs (left), 0.5f * (32.0f / (0.15f * 44100.0f)) / 32.0f);
}

TEST (ReverbEngineSwitch, SelectionRules)
{
    ReverbEngine engine (createProbeAlgorithm);
    StereoHost host (engine);

    // Construction leaves the hall pending, so even a section without a
    // reverb starts the first fade.
    engine.selectSection (Master);
    host.runConstant (0.0f, 0.0f, 1);
    EXPECT_EQ (engine.getSwitchFadeState(), 1);
    EXPECT_EQ (engine.getPendingReverbType(), hallReverb);

    blocksUntilFadeState (engine, 0);
    EXPECT_EQ (engine.getCurrentReverbType(), hallReverb);

    // The same type while idle does nothing; invalid types keep the pending one.
    const int hallResets = probeOf (engine, hallReverb).resets;
    for (int type : { (int) hallReverb, 7, -10 })
    {
        engine.selectReverbType (type);
        host.runConstant (0.0f, 0.0f, 1);
        EXPECT_EQ (engine.getSwitchFadeState(), 0) << type;
        EXPECT_EQ (engine.getPendingReverbType(), hallReverb) << type;
    }
    EXPECT_EQ (probeOf (engine, hallReverb).resets, hallResets);

    // The old algorithm runs until the fade out has ended, through the block
    // that fades to silence; the new one is reset as it takes over, after it.
    const int roomResets = probeOf (engine, roomReverb).resets;
    const int hallCalls = probeOf (engine, hallReverb).processCalls;
    engine.selectSection (Room);
    EXPECT_EQ (blocksUntilFadeState (engine, 2), 207);
    EXPECT_EQ (probeOf (engine, roomReverb).resets, roomResets + 1);
    EXPECT_EQ (probeOf (engine, hallReverb).processCalls, hallCalls + 207);
    EXPECT_EQ (probeOf (engine, roomReverb).processCalls, 0);
    host.runConstant (0.0f, 0.0f, 1);
    EXPECT_EQ (probeOf (engine, roomReverb).processCalls, 1);
}

TEST (ReverbEngineSwitch, EmptySlotRunsAsNoAlgorithm)
{
    ReverbEngine engine ([] (int) { return std::unique_ptr<ReverbAlgorithm>(); });
    for (int type = 0; type < numReverbTypes; ++type)
        EXPECT_EQ (engine.getAlgorithm (type), nullptr);

    setWetPathOnly (engine);
    engine.selectReverbType (sourceReverb);
    StereoHost host (engine);
    host.runConstant (0.5f, 0.25f, 600);
    ASSERT_EQ (engine.getCurrentReverbType(), sourceReverb);

    float left = 0.0f, right = 0.0f;
    host.runConstant (0.5f, 0.25f, 1, &left, &right);
    EXPECT_NEAR (left, 0.5f, 1e-4f);
    EXPECT_NEAR (right, 0.25f, 1e-4f);

    EXPECT_EQ (engine.setParameterUserValue (Hall, 0, 50.0f, 0), -1.0f);
    EXPECT_EQ (engine.setParameterNormalValue (Hall, 0, 0.3f, 0), 0.3f);
}

//==============================================================================
TEST (ReverbEngineAlgorithms, ConstructionFixesWetAndDryOfTheFirstFourReverbs)
{
    ReverbEngine engine (createProbeAlgorithm);
    for (int type : { hallReverb, plateReverb, roomReverb, inverseReverb })
    {
        EXPECT_EQ (probeOf (engine, type).wet, 100.0f) << type;
        EXPECT_EQ (probeOf (engine, type).dry, 0.0f) << type;
    }
    for (int type : { spacesSmallReverb, spacesLargeReverb, sourceReverb })
        EXPECT_EQ (probeOf (engine, type).wet, -1.0f) << type;

    for (int type = 0; type < numReverbTypes; ++type)
        EXPECT_EQ (probeOf (engine, type).preparedRate, 44100.0f);
}

TEST (ReverbEngineAlgorithms, TempoGoesOutInTypeOrderOnlyWhenItChanges)
{
    ReverbEngine engine (createProbeAlgorithm);
    ProbeAlgorithm::tempoLog.clear();

    engine.setTempo (120.0f); // the stored default
    engine.setTempo (0.0f);   // no tempo from the host
    engine.setTempo (-5.0f);
    EXPECT_TRUE (ProbeAlgorithm::tempoLog.empty());

    engine.setTempo (90.0f);
    EXPECT_EQ (ProbeAlgorithm::tempoLog, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));
}

TEST (ReverbEngineAlgorithms, ValuesReachTheAlgorithmAtTheNextBlock)
{
    ReverbEngine engine (createProbeAlgorithm);
    auto& plate = probeOf (engine, plateReverb);

    EXPECT_FLOAT_EQ (engine.setParameterUserValue (Plate, ProbeAlgorithm::gainRow, 9.0f, 0), 1.0f);
    EXPECT_FLOAT_EQ (engine.setParameterNormalValue (Plate, ProbeAlgorithm::gainRow, 0.5f, 1), 2.0f);
    EXPECT_EQ (plate.gain, 1.0f);

    StereoHost (engine).runConstant (0.0f, 0.0f, 1);
    EXPECT_EQ (plate.gain, 4.0f); // clamped

    engine.setParameterNormalValue (Plate, ProbeAlgorithm::gainRow, 0.25f, 0);
    engine.setParameterUserValue (Plate, ProbeAlgorithm::wetRow, 50.0f, 1); // query only
    StereoHost (engine).runConstant (0.0f, 0.0f, 1);
    EXPECT_EQ (plate.gain, 1.0f);
    EXPECT_EQ (plate.wet, 100.0f);
}

TEST (ReverbEngineAlgorithms, SourceReverbMixesWithItsDryMatrixWithoutPansOrGate)
{
    ReverbEngine engine (createProbeAlgorithm);
    auto& source = probeOf (engine, sourceReverb);
    source.matrix[0] = 0.5f; // left to left
    source.matrix[1] = 0.25f; // left to right
    source.matrix[2] = 0.125f; // right to left
    source.matrix[3] = 1.0f; // right to right

    engine.setParameterUserValue (Master, MasterParam::wetLevel, 0.0f, 0);
    engine.setParameterUserValue (Master, MasterParam::dryLevel, 0.0f, 0);
    engine.setParameterUserValue (Gate, GateParam::on, 1.0f, 0);
    engine.setParameterUserValue (Gate, GateParam::threshold, 12.0f, 0); // closed for any input here
    engine.selectSection (SourceRev);
    engine.setParameterUserValue (SourceRev, ProbeAlgorithm::constantRow, 0.0625f, 0);

    StereoHost host (engine);
    float left = 0.0f, right = 0.0f;
    host.runConstant (0.25f, 0.5f, 2000, &left, &right);
    ASSERT_EQ (engine.getCurrentReverbType(), sourceReverb);

    // Wet constant 0.0625 (after the wet filter's unity DC gain) + the matrix.
    EXPECT_NEAR (left, 0.0625f + 0.25f * 0.5f + 0.5f * 0.125f, 1e-4f);
    EXPECT_NEAR (right, 0.0625f + 0.25f * 0.25f + 0.5f * 1.0f, 1e-4f);

    // Pans have no audible effect.
    engine.setParameterUserValue (Master, MasterParam::dryLeftPan, 1.0f, 0);
    engine.setParameterUserValue (Master, MasterParam::wetRightPan, 0.0f, 0);
    float left2 = 0.0f, right2 = 0.0f;
    host.runConstant (0.25f, 0.5f, 100, &left2, &right2);
    EXPECT_NEAR (left2, left, 1e-6f);
    EXPECT_NEAR (right2, right, 1e-6f);
}

// The source reverb's dry matrix replaces the pans. Taking over, handing
// back and moving a source's Radial move the dry signal smoothly, over the
// switch fade's time, and the dry signal ends exactly where the matrix says.
TEST (ReverbEngineMix, DryMatrixGlidesWhenTheSourceReverbComesGoesAndMoves)
{
    const float rate = 44100.0f;
    ReverbEngine engine;
    setIdentityDryPath (engine);
    engine.setParameterUserValue (Master, MasterParam::wetOn, 0.0f, 0);

    struct Stage
    {
        std::function<void()> change;
        float matrix[4]; // where the dry signal settles: left-to-left, left-to-right, right-to-left, right-to-right
    };
    const Stage stages[] = {
        { [] {}, { 1.0f, 0.0f, 0.0f, 1.0f } },
        { [&] { engine.selectSection (SourceRev); }, { 0.5f, 0.5f, 0.5f, 0.5f } }, // no Radial set yet
        { [&] {
              engine.setParameterUserValue (SourceRev, SourceReverb::sourceLRadial, -100.0f, 0);
              engine.setParameterUserValue (SourceRev, SourceReverb::sourceRRadial, 100.0f, 0);
          }, { 1.0f, 0.0f, 0.0f, 1.0f } },
        { [&] { engine.setParameterUserValue (SourceRev, SourceReverb::sourceLRadial, 50.0f, 0); }, { 0.5f, 1.0f, 0.0f, 1.0f } },
        { [&] { engine.selectSection (Hall); }, { 1.0f, 0.0f, 0.0f, 1.0f } },
    };

    clickmeasure::HighFrequencyPeak hf[2] { clickmeasure::HighFrequencyPeak (rate), clickmeasure::HighFrequencyPeak (rate) };
    const int block = 64, blocksPerStage = (int) (0.8f * rate) / block;
    std::vector<float> inL ((size_t) block), inR ((size_t) block), outL, outR;
    StereoHost host (engine);
    int n = 0;

    for (const auto& stage : stages)
    {
        stage.change();
        for (int b = 0; b < blocksPerStage; ++b, n += block)
        {
            for (int i = 0; i < block; ++i)
            {
                inL[(size_t) i] = clickmeasure::softSine (n + i, rate, 220.0);
                inR[(size_t) i] = clickmeasure::softSine (n + i, rate, 330.0);
            }
            host.run (inL, inR, outL, outR, 0, block);
            for (int i = 0; i < block; ++i)
            {
                hf[0].push (outL[(size_t) i]);
                hf[1].push (outR[(size_t) i]);
            }
        }

        const float* m = stage.matrix;
        EXPECT_NEAR (outL.back(), m[0] * inL.back() + m[2] * inR.back(), 1e-4f) << &stage - stages;
        EXPECT_NEAR (outR.back(), m[1] * inL.back() + m[3] * inR.back(), 1e-4f) << &stage - stages;
    }
    EXPECT_LT (std::max (hf[0].peakDecibels(), hf[1].peakDecibels()), -60.0);
}

// A state load is taken up at the bottom of the switch fade: nothing of it
// is applied while the wet path is heard or while the load is still being
// written, a selection inside it costs no second fade, and a value posted
// after the load wins over the load's own. In silence it goes in at once.
TEST (ReverbEngineSwitch, ALoadIsTakenUpAtTheBottomOfOneFade)
{
    ReverbEngine engine (createProbeAlgorithm);
    setWetPathOnly (engine);
    StereoHost host (engine);
    engine.selectSection (Hall);
    blocksUntilFadeState (engine, 0);
    ASSERT_EQ (engine.getCurrentReverbType(), hallReverb);
    auto& hall = probeOf (engine, hallReverb);
    auto& plate = probeOf (engine, plateReverb);

    engine.beginLoad();
    engine.beginLoad(); // nested: the outer load holds the inner one's values too
    engine.setParameterUserValue (Hall, ProbeAlgorithm::gainRow, 2.0f, 0);
    engine.endLoad();
    host.runConstant (0.5f, 0.5f, 400);
    EXPECT_EQ (hall.gain, 1.0f);                    // still being written
    EXPECT_EQ (engine.getSwitchFadeGain(), 0.0f);  // so the wet path waits in silence

    engine.selectSection (Plate);
    engine.setParameterUserValue (Plate, ProbeAlgorithm::gainRow, 2.0f, 0);
    engine.endLoad();
    engine.setParameterUserValue (Plate, ProbeAlgorithm::gainRow, 3.0f, 0); // after the load
    const int plateResets = plate.resets;
    host.runConstant (0.5f, 0.5f, 2);
    EXPECT_EQ (hall.gain, 2.0f);
    EXPECT_EQ (plate.gain, 3.0f);
    EXPECT_EQ (engine.getCurrentReverbType(), plateReverb);
    EXPECT_EQ (plate.resets, plateResets + 1);
    EXPECT_EQ (engine.getSwitchFadeState(), 2);

    // Fading in, the new algorithm hears its input rise with the fade.
    float left = 0.0f;
    host.runConstant (0.5f, 0.5f, 1, &left);
    EXPECT_GT (left, 0.0f);
    EXPECT_LT (left, 0.5f * 3.0f * 0.1f);
    EXPECT_GT (blocksUntilFadeState (engine, 0), 200);
    host.runConstant (0.5f, 0.5f, 1, &left);
    EXPECT_NEAR (left, 0.5f * 3.0f, 1e-4f);

    // Values outside a load go on at once.
    engine.setParameterUserValue (Plate, ProbeAlgorithm::gainRow, 1.0f, 0);
    host.runConstant (0.5f, 0.5f, 1);
    EXPECT_EQ (plate.gain, 1.0f);
    EXPECT_EQ (engine.getSwitchFadeState(), 0);

    // While nothing is heard (a session opening, a stopped transport) a
    // complete load goes in at once, without a fade: playback starts with it.
    host.runConstant (0.0f, 0.0f, 200);
    const int resets = plate.resets;
    engine.beginLoad();
    engine.setParameterUserValue (Plate, ProbeAlgorithm::gainRow, 2.0f, 0);
    host.runConstant (0.0f, 0.0f, 1);
    EXPECT_EQ (plate.gain, 1.0f); // not while it is being written
    engine.endLoad();
    host.runConstant (0.5f, 0.5f, 1, &left);
    EXPECT_EQ (plate.gain, 2.0f);
    EXPECT_EQ (plate.resets, resets + 1);
    EXPECT_EQ (engine.getSwitchFadeState(), 0);
    EXPECT_NEAR (left, 0.5f * 2.0f, 1e-4f);
}

//==============================================================================
TEST (ReverbEngineRates, FactorFollowsTheSampleRate)
{
    struct Case { float rate; int factor; float reduced; };
    ReverbEngine engine (createProbeAlgorithm);
    for (const Case c : { Case { 88199.99f, 1, 88199.99f }, Case { 88200.0f, 2, 44100.0f },
                          Case { 176399.99f, 2, 176399.99f * 0.5f }, Case { 176400.0f, 4, 44100.0f },
                          Case { 192000.0f, 4, 48000.0f }, Case { 352799.97f, 4, 352799.97f * 0.25f },
                          Case { 352800.0f, 8, 44100.0f }, Case { 384000.0f, 8, 48000.0f },
                          Case { 8000.0f, 1, 8000.0f }, Case { 44100.0f, 1, 44100.0f } })
    {
        engine.prepare (c.rate, 2, 2);
        EXPECT_EQ (engine.getRateFactor(), c.factor) << c.rate;
        EXPECT_EQ (probeOf (engine, roomReverb).preparedRate, c.reduced) << c.rate;
    }
}

TEST (ReverbEngineRates, ReverbRunsOncePerFactorBlocksAcrossRateChanges)
{
    ReverbEngine engine (createProbeAlgorithm);
    engine.selectReverbType (hallReverb);
    StereoHost host (engine);
    host.runConstant (0.1f, 0.1f, 500);
    ASSERT_EQ (engine.getCurrentReverbType(), hallReverb);
    auto& hall = probeOf (engine, hallReverb);

    // Odd block counts leave blocks collected at every change of factor.
    struct Step { float rate; int factor; };
    for (const Step s : { Step { 192000.0f, 4 }, Step { 96000.0f, 2 }, Step { 384000.0f, 8 }, Step { 48000.0f, 1 },
                          Step { 176400.0f, 4 }, Step { 352800.0f, 8 } })
    {
        engine.prepare (s.rate, 2, 2);
        const int before = hall.processCalls;
        host.runConstant (0.1f, 0.1f, 8 * 7 + 3);
        EXPECT_EQ (hall.processCalls - before, (8 * 7 + 3) / s.factor) << s.rate;
    }
}

// At a reduced rate the wet path keeps its level and comes later by the
// blocks collected and the filters' delays. The dry path waits exactly as
// long and the engine reports that wait as latency, so that the reverb keeps
// its place against the dry sound and against the host's other tracks.
TEST (ReverbEngineRates, ReducedRateWetPathKeepsLevelAndItsDelayIsReported)
{
    struct Case { float rate; float dcGain; };
    // An eighth of the rate halves, then quarters, and back: both DC gains.
    for (const Case c : { Case { 48000.0f, 1.0f }, Case { 88200.0f, 0.97648f }, Case { 96000.0f, 0.97648f },
                          Case { 176400.0f, 0.99982f }, Case { 192000.0f, 0.99982f },
                          Case { 352800.0f, 0.97648f * 0.99982f }, Case { 384000.0f, 0.97648f * 0.99982f } })
    {
        SCOPED_TRACE (c.rate);
        ReverbEngine engine (createProbeAlgorithm);
        engine.prepare (c.rate, 2, 2);
        engine.selectReverbType (hallReverb);
        setWetPathOnly (engine);
        StereoHost host (engine);
        float left = 0.0f;
        host.runConstant (0.5f, 0.5f, 4000, &left);
        EXPECT_NEAR (left, 0.5f * c.dcGain, 1e-4f);

        const int latency = engine.getLatencySamples (1024);
        const auto impulseResponse = [&]
        {
            host.runConstant (0.0f, 0.0f, 400);
            std::vector<float> in (1024, 0.0f), outL, outR;
            in[0] = 1.0f;
            host.run (in, in, outL, outR, 0, 1024);
            return outL;
        };
        const auto wet = impulseResponse();
        EXPECT_EQ (std::max_element (wet.begin(), wet.end()) - wet.begin(), latency);

        engine.setParameterUserValue (Master, MasterParam::dryOn, 1.0f, 0);
        setIdentityDryPath (engine);
        const auto dry = impulseResponse();
        EXPECT_EQ (std::max_element (dry.begin(), dry.end()) - dry.begin(), latency);
        EXPECT_FLOAT_EQ (dry[(size_t) latency], 1.0f);
        for (int i = 0; i < latency; ++i)
            ASSERT_LT (std::fabs (dry[(size_t) i]), 1e-6f) << i;
    }
}

// While nothing moves the engine runs its blocks without the per-block
// bookkeeping. Beside an engine that is kept from it (a value posted before
// every block, the same each time), it must sound the same, also as values
// change, the EQ and the gate come on and the level goes off and back; and
// with the source reverb, whose dry matrix stands in for the pans, as a
// radial moves it.
TEST (ReverbEngineMix, BlocksInWhichNothingMovesSoundAsAnyOtherBlock)
{
    for (KernelLevel level : { KernelLevel::baseline, KernelLevel::avx2Fma })
        for (int type : { plateReverb, sourceReverb })
            for (float rate : { 48000.0f, 96000.0f })
    {
        const kernelsets::KernelScope scope (level);
        if (! scope.ok)
            continue;

        ReverbEngine steady, kept;
        for (auto* engine : { &steady, &kept })
        {
            engine->prepare (rate, 2, 2);
            engine->selectReverbType (type);
            engine->setParameterUserValue (Master, MasterParam::dryLevel, -6.0f, 0);
            engine->setParameterUserValue (Master, MasterParam::wetRightPan, 1.0f, 0);
        }

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        constexpr int block = 32;
        float in[2][block], outSteady[2][block], outKept[2][block];
        const float* ins[2] = { in[0], in[1] };
        float* steadyOuts[2] = { outSteady[0], outSteady[1] };
        float* keptOuts[2] = { outKept[0], outKept[1] };
        float largest = 0.0f;

        for (int b = 0; b < 4000; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (auto& x : in[ch])
                    x = dist (rng);

            const auto both = [&] (int section, int index, float value) {
                steady.setParameterUserValue (section, index, value, 0);
                kept.setParameterUserValue (section, index, value, 0);
            };
            if (b == 1000) both (Master, MasterParam::wetLevel, -12.0f);
            if (b == 1200) both (SourceRev, SourceReverb::sourceLRadial, 30.0f);
            if (b == 1500) both (Eq, EqParam::on, 1.0f);
            if (b == 1500) both (Eq, EqParam::band1Gain, 6.0f);
            if (b == 2000) both (Eq, EqParam::on, 0.0f);
            if (b == 2500) both (Gate, GateParam::on, 1.0f);
            if (b == 3000) both (Gate, GateParam::on, 0.0f);
            if (b == 3200) both (Master, MasterParam::inLevel, -200.0f);
            if (b == 3500) both (Master, MasterParam::inLevel, 0.0f);

            kept.setParameterUserValue (Gate, GateParam::threshold, NoiseGate::defaultThreshold, 0);
            steady.process (steadyOuts, ins, block);
            kept.process (keptOuts, ins, block);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    largest = std::max (largest, std::fabs (outSteady[ch][i]));
                    // The fast set mixes the steady block in another order.
                    if (level == KernelLevel::baseline)
                        ASSERT_EQ (outKept[ch][i], outSteady[ch][i]) << "type " << type << " block " << b << " rate " << rate;
                    else
                        ASSERT_NEAR (outKept[ch][i], outSteady[ch][i], 1.0e-5f) << "type " << type << " block " << b << " rate " << rate;
                }
        }
        EXPECT_GT (largest, 0.1f);
    }
}
