#include "engine/dsp/NoiseGate.h"

#include <gtest/gtest.h>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
    // A DC input of amplitude a on both channels; the detector reads sqrt(32) a.
    struct GateDriver
    {
        NoiseGate gate;
        AudioBlock pair[2];
        float level = 0;

        GateDriver() { gate.reset(); }

        float feed (float amplitude)
        {
            for (auto& block : pair)
                for (int i = 0; i < AudioBlock::size; ++i)
                    block[i] = amplitude;
            float gain = -1;
            level = gate.process (pair, &gain);
            return gain;
        }

        // Opens fully, then falls silent until the release has started.
        // Returns the number of blocks of hold after the input fell.
        int openThenCloseIntoRelease()
        {
            while (gate.getEnvelope() < 1.0f)
                feed (1.0f);
            int held = 0;
            while (feed (0.0f) == 1.0f && gate.getEnvelope() == 1.0f)
                ++held;
            return held;
        }
    };

    float dcAmplitudeForLevel (float level) { return level / std::sqrt (32.0f); }
}

TEST (NoiseGate, StartsAtTheSectionDefaultsAndTheConstructorTimes)
{
    NoiseGate gate;
    EXPECT_EQ (gate.getThreshold(), -10.0f);
    EXPECT_FLOAT_EQ (gate.getOpenLevel(), std::pow (10.0f, -8.5f / 20.0f));
    EXPECT_FLOAT_EQ (gate.getCloseLevel(), std::pow (10.0f, -11.5f / 20.0f));
    EXPECT_EQ (gate.getHoldLength(), 13318);
    EXPECT_FLOAT_EQ (gate.getAttackStep(), 32.0f / (44100.0f * 0.002f));
    EXPECT_FLOAT_EQ (gate.getReleaseStep(), 32.0f / (44100.0f * 0.5f));
    EXPECT_FALSE (gate.isOpen());
}

TEST (NoiseGate, OpensAndClosesAtTheHysteresisLevelsAndHoldsBetween)
{
    GateDriver d;
    d.gate.setThreshold (-20.0f);
    const float openLevel = std::pow (10.0f, -18.5f / 20.0f);
    const float closeLevel = std::pow (10.0f, -21.5f / 20.0f);
    const float between = std::sqrt (openLevel * closeLevel);

    enum Gate { closed, open };
    struct Step { float level; Gate gate; };
    const Step steps[] = {
        { between, closed },
        { openLevel * 0.999f, closed },
        { openLevel * 1.001f, open },
        { between, open },
        { closeLevel * 1.001f, open },
        { closeLevel * 0.999f, closed },
        { between, closed },
        { 0.0f, closed },
        { 1.0f, open },
    };
    for (const auto& s : steps)
    {
        d.feed (dcAmplitudeForLevel (s.level));
        EXPECT_NEAR (d.level, s.level, 1e-6f * (1.0f + s.level));
        EXPECT_EQ (d.gate.isOpen(), s.gate == open) << "level " << s.level;
    }
}

TEST (NoiseGate, LevelIsTheMeanOfTheChannelsBlockNorms)
{
    GateDriver d;
    for (int i = 0; i < AudioBlock::size; ++i)
    {
        d.pair[0][i] = (i % 2 == 0) ? 0.5f : -0.5f;
        d.pair[1][i] = 0.0f;
    }
    float gain = 0;
    EXPECT_FLOAT_EQ (d.gate.process (d.pair, &gain), 0.5f * std::sqrt (32.0f) * 0.5f);
}

TEST (NoiseGate, AttackOfTwoMillisecondsRisesInThreeBlocks)
{
    GateDriver d;
    const float step = 32.0f / (44100.0f * 0.002f);
    EXPECT_NEAR (step, 0.3628f, 1e-4f);
    EXPECT_FLOAT_EQ (d.feed (1.0f), step);
    EXPECT_FLOAT_EQ (d.feed (1.0f), 2 * step);
    EXPECT_EQ (d.feed (1.0f), 1.0f);
    EXPECT_EQ (d.feed (1.0f), 1.0f);
}

TEST (NoiseGate, HoldsFor417BlocksAfterTheLevelFallsThenReleases)
{
    GateDriver d;
    d.gate.setHoldTime (0.3f);
    EXPECT_EQ (d.gate.getHoldLength(), 13318);
    EXPECT_EQ (d.openThenCloseIntoRelease(), 417);
    EXPECT_FLOAT_EQ (d.gate.getEnvelope(), 1.0f - 32.0f / (44100.0f * 0.5f));

    // A new onset during the release opens and attacks again.
    const float before = d.gate.getEnvelope();
    d.feed (1.0f);
    EXPECT_TRUE (d.gate.isOpen());
    EXPECT_EQ (d.gate.getEnvelope(), 1.0f);
    EXPECT_GT (d.gate.getEnvelope(), before);
}

TEST (NoiseGate, AfterResetSilenceStillRisesForOneHoldLength)
{
    GateDriver d;
    int rising = 0;
    float previous = 0;
    for (int block = 0; block < 600; ++block)
    {
        d.feed (0.0f);
        if (d.gate.getEnvelope() < previous)
            break;
        previous = d.gate.getEnvelope();
        ++rising;
    }
    EXPECT_EQ (rising, 417);
}

TEST (NoiseGate, ReleaseCurveShapesTheFallingEnvelopeOnly)
{
    struct Case { int shape; float slope; float (*expected) (float envelope); };
    const Case cases[] = {
        { 0, 0.5f, [] (float e) { return e; } },
        { 0, 1.0f, [] (float e) { return std::pow (e, 6.0f); } },
        { 0, 0.0f, [] (float e) { return std::pow (e, 1.0f / 6.0f); } },
        { 7, 1.0f, [] (float e) { return e; } },
        { 1, 0.0f, [] (float e) {
              const float c = 1.0f / (1.0f + std::exp (2.0f));
              return (1.0f / (1.0f + std::exp (4.0f * (0.5f - e))) - c) / (1.0f / (1.0f + std::exp (-2.0f)) - c);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "shape " << c.shape << " slope " << c.slope);
        GateDriver d;
        d.gate.setShape (c.shape);
        d.gate.setSlope (c.slope);
        d.gate.updateCurve();
        d.gate.setHoldTime (0.0f);
        d.gate.setReleaseTime (128.0f / 44100.0f); // steps of a quarter

        // Rising: the gain is the envelope whatever the curve.
        EXPECT_FLOAT_EQ (d.feed (1.0f), 32.0f / (44100.0f * 0.002f));
        d.openThenCloseIntoRelease();
        EXPECT_FLOAT_EQ (d.gate.getEnvelope(), 0.75f);
        for (const float envelope : { 0.5f, 0.25f, 0.0f, 0.0f })
        {
            const float gain = d.feed (0.0f);
            EXPECT_FLOAT_EQ (d.gate.getEnvelope(), envelope);
            EXPECT_NEAR (gain, c.expected (envelope), 1e-6f) << envelope;
        }
    }
}

TEST (NoiseGate, LogisticCurveOfSlopeZeroPassesHalfAtHalfEnvelope)
{
    GateDriver d;
    d.gate.setShape (NoiseGate::logistic);
    d.gate.setSlope (0.0f);
    d.gate.updateCurve();
    d.gate.setHoldTime (0.0f);
    d.gate.setReleaseTime (128.0f / 44100.0f);
    d.openThenCloseIntoRelease();
    EXPECT_NEAR (d.feed (0.0f), 0.5f, 1e-6f);
}

TEST (NoiseGate, SampleRateAloneKeepsTheOldStepsUntilTimesAreSetAgain)
{
    NoiseGate gate;
    const float attack = gate.getAttackStep(), release = gate.getReleaseStep();
    const int hold = gate.getHoldLength();

    gate.setSampleRate (88200.0f);
    EXPECT_EQ (gate.getAttackStep(), attack);
    EXPECT_EQ (gate.getReleaseStep(), release);
    EXPECT_EQ (gate.getHoldLength(), hold);

    gate.setAttackTime (0.002f);
    gate.setReleaseTime (0.5f);
    gate.setHoldTime (0.3f);
    EXPECT_FLOAT_EQ (gate.getAttackStep(), attack / 2);
    EXPECT_FLOAT_EQ (gate.getReleaseStep(), release / 2);
    EXPECT_EQ (gate.getHoldLength(), 26636);
}

TEST (NoiseGate, ExtremeTimesStayUsable)
{
    // Zero times jump at once; a huge hold saturates instead of overflowing.
    GateDriver d;
    d.gate.setAttackTime (0.0f);
    d.gate.setReleaseTime (0.0f);
    d.gate.setHoldTime (0.0f);
    EXPECT_EQ (d.feed (1.0f), 1.0f);
    d.feed (0.0f);
    EXPECT_EQ (d.feed (0.0f), 0.0f);

    d.gate.setHoldTime (1.0e12f);
    EXPECT_GT (d.gate.getHoldLength(), 0);
}

// A gate that is off is stepped without a gain (and from the caller's sums of
// squares): it must follow the input exactly as one that is on, so that
// switching it on picks up where it would have been.
TEST (NoiseGate, FollowsTheInputTheSameWithoutAGainOrFromSums)
{
    GateDriver on, off, fromSums;
    const float amplitudes[] = { 1.0f, 0.0f, 0.5f, 0.0f };
    for (float amplitude : amplitudes)
        for (int block = 0; block < 1500; ++block)
        {
            on.feed (amplitude);
            for (auto& b : off.pair)
                for (int i = 0; i < AudioBlock::size; ++i)
                    b[i] = amplitude;
            off.gate.process (off.pair, nullptr);

            const float sumOfSquares = amplitude * amplitude * (float) AudioBlock::size;
            const float sums[2] = { sumOfSquares, sumOfSquares };
            float gain = -1.0f;
            fromSums.gate.process (sums, &gain);

            ASSERT_EQ (off.gate.getEnvelope(), on.gate.getEnvelope()) << block;
            ASSERT_EQ (off.gate.isOpen(), on.gate.isOpen()) << block;
            ASSERT_EQ (fromSums.gate.getEnvelope(), on.gate.getEnvelope()) << block;
        }
    EXPECT_EQ (on.gate.getEnvelope(), 0.0f) << "the sequence ends released";
}

// follow decides without the level where the sums lie clearly on the side
// that keeps the gate as it is: it must open and close on exactly the blocks
// process does, also for sums a rounding away from either threshold and for
// channels far apart, at several thresholds and hystereses.
TEST (NoiseGate, FollowDecidesAsTheLevelDoesAtTheThresholds)
{
    const float settings[][2] = { { -10.0f, 3.0f }, { -60.0f, 0.0f }, { 12.0f, 6.0f }, { -33.3f, 0.5f } };
    for (const auto& setting : settings)
    {
        NoiseGate byLevel, bySums;
        for (auto* gate : { &byLevel, &bySums })
        {
            gate->setHysteresis (setting[1]);
            gate->setThreshold (setting[0]);
            gate->setReleaseTime (0.001f);
            gate->reset();
        }

        // Sums whose level lies at each threshold, a few roundings either
        // side, and as louder or quieter splits between the channels.
        std::vector<std::pair<float, float>> sums;
        for (float level : { byLevel.getOpenLevel(), byLevel.getCloseLevel() })
            for (float scale : { 1.0f, 1.0f + 1.0e-7f, 1.0f - 1.0e-7f, 1.0f + 1.0e-6f, 1.0f - 1.0e-6f, 1.0f + 3.0e-5f,
                                 1.0f - 3.0e-5f, 1.5f, 0.6f })
                for (float split : { 1.0f, 0.0f, 0.3f, 1.9f })
                {
                    // (sqrt a + sqrt b) / 2 = level x scale, sqrt b = split x sqrt a.
                    const float rootA = 2.0f * level * scale / (1.0f + split);
                    const float rootB = split * rootA;
                    sums.push_back ({ rootA * rootA, rootB * rootB });
                }

        // Each pair after a loud and after a silent block, so that it meets
        // both an open and a closed gate.
        int flips = 0;
        for (const auto& pair : sums)
            for (float before : { 1.0e3f, 0.0f })
            {
                const float lead[2] = { before, before };
                const float these[2] = { pair.first, pair.second };
                for (const float* block : { lead, these })
                {
                    float gainByLevel = -1.0f, gainBySums = -1.0f;
                    const bool wasOpen = byLevel.isOpen();
                    byLevel.process (block, &gainByLevel);
                    bySums.follow (block, &gainBySums);
                    flips += byLevel.isOpen() != wasOpen ? 1 : 0;
                    ASSERT_EQ (bySums.isOpen(), byLevel.isOpen()) << setting[0] << " dB, sums " << block[0] << ", " << block[1];
                    ASSERT_EQ (bySums.getEnvelope(), byLevel.getEnvelope());
                    ASSERT_EQ (gainBySums, gainByLevel);
                }
            }
        EXPECT_GT (flips, 10) << "the sweep crosses the thresholds";
    }
}
