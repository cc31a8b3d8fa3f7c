/*
 * Tests the early-reflection pattern table and how the reverb plays it. Each Rig has the reverb
 * level at 0, so only early reflections reach the output. The table itself is checked for the
 * measured taps of a few rows and for limits every row keeps: count, time order, gain range, kind,
 * and fit inside the input line. The reverb is then measured through impulse responses and
 * energies: slap arrival across sizes and rates, size scaling, balance, colour corner, relative
 * loudness, immediate type switching, and boundedness under extreme settings.
 */
#include "engine/EarlyReflectionTable.h"
#include "tests/support/FilterResponse.h"
#include "tests/engine/SpacesReverbRig.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace spaces_rig;

namespace
{
    // Row indices into earlyReflectionTable, named after the patterns used below.
    constexpr int slapDistant = 22, slapClose = 23, phoneBooth = 19, venue = 0, conferenceDistant = 14;

    // Early reflections alone, from one pattern.
    Rig earlyOnly (int type, float rate, int large = smallSpaces)
    {
        // Reverb Level at 0 silences the late reverb, so the output holds only the chosen pattern.
        Rig rig (large, rate);
        rig.setNormal ("Reverb Level", 0.0f);
        rig.set ("Early Type", (float) type);
        return rig;
    }

    struct HeldTap
    {
        int delay;
        float gain;
    };

    void expectTaps (const EarlyReflectionTap* taps, const std::vector<HeldTap>& held, bool checkGains = true)
    {
        // Only the first held.size() taps are compared; checkGains false compares delays alone.
        for (size_t k = 0; k < held.size(); ++k)
        {
            EXPECT_EQ (taps[k].delay, held[k].delay) << "tap " << k;
            if (checkGains)
            {
                EXPECT_FLOAT_EQ (taps[k].gain, held[k].gain) << "tap " << k;
            }
        }
    }
}

TEST (EarlyReflections, LibraryHoldsTheMeasuredTapsExactly)
{
    const auto& slap = earlyReflectionTable[slapClose];
    ASSERT_EQ (slap.leftCount, 1);
    ASSERT_EQ (slap.rightCount, 1);
    expectTaps (slap.leftTaps, { { 8829, 0.075429f } });
    expectTaps (slap.rightTaps, { { 8829, 0.075429f } });

    const auto& distant = earlyReflectionTable[slapDistant];
    expectTaps (distant.leftTaps, { { 8829, 0.011916f }, { 9270, 0.10859f } });
    expectTaps (distant.rightTaps, { { 8829, 0.063513f }, { 9270, -0.033166f } });

    const auto& booth = earlyReflectionTable[phoneBooth];
    expectTaps (booth.leftTaps, { { 4460, 0.062575f }, { 4491, 0.023652f }, { 4505, 0.024828f },
                                  { 4531, 0.023007f }, { 4553, 0.011758f }, { 4574, 0.024665f } });
    // The booth's right side is listed by delay only; its gains are not checked.
    expectTaps (booth.rightTaps, { { 4460, 0 }, { 4491, 0 }, { 4505, 0 }, { 4531, 0 }, { 4553, 0 }, { 4574, 0 } }, false);

    const auto& hall = earlyReflectionTable[venue];
    expectTaps (hall.leftTaps, { { 5374, 0.065478f }, { 5478, -0.024054f }, { 6315, 0.03299f } });
    expectTaps (hall.rightTaps, { { 4656, 0.073723f }, { 5374, -0.020006f }, { 5478, 0.078746f } });
}

TEST (EarlyReflections, EveryPatternFitsTheLinesAtEverySizeAndRate)
{
    int total = 0;
    for (int type = 0; type < numEarlyReflectionPatterns; ++type)
    {
        SCOPED_TRACE (type);
        const auto& row = earlyReflectionTable[type];
        // No side of any row may have more than 51 taps.
        EXPECT_LE (std::max (row.leftCount, row.rightCount), 51);
        total += row.leftCount + row.rightCount;

        for (int side = 0; side < 2; ++side)
        {
            const auto* taps = side == 0 ? row.leftTaps : row.rightTaps;
            const int count = side == 0 ? row.leftCount : row.rightCount;
            for (int k = 0; k < count; ++k)
            {
                // Every stored delay must exceed earlyReflectionTapOffset, because the reverb
                // plays each tap at its delay minus that offset.
                EXPECT_GT (taps[k].delay, earlyReflectionTapOffset);
                if (k > 0)
                {
                    EXPECT_GT (taps[k].delay, taps[k - 1].delay) << "in time order";
                }
                EXPECT_GT (std::abs (taps[k].gain), 0.0f);
                EXPECT_LE (std::abs (taps[k].gain), 0.25f);
                const bool labelled = type >= 24 && type <= 28;
                // Kind 1 is allowed everywhere; kinds 2 and 3 are allowed only in rows 24 to 28.
                EXPECT_TRUE (taps[k].kind == 1 || (labelled && (taps[k].kind == 2 || taps[k].kind == 3)));

                // The longest reading: the largest size, the fastest running
                // rate, the longest early start: still inside the input line.
                const double longest = (taps[k].delay - earlyReflectionTapOffset) * row.scaleAtSize2 * 88200.0 / 44100.0;
                // Worst case: the size-2 scale, twice the 44.1 kHz rate, plus 32767 and 32 samples
                // of start, must still fall inside the input line.
                EXPECT_LT (longest + 32767 + 32, SpacesReverb::inputLineLength);
            }
        }
    }
    // The table holds 1817 taps over all rows and both sides.
    EXPECT_EQ (total, 1817);
}

TEST (EarlyReflections, SlapArrivesAfterItsDelayAtEverySizeAndRate)
{
    struct ArrivalCase
    {
        float rate;
        int size;
        int arrival; // samples after the input, the shortest early start included
    };
    // The shortest early start is 32 samples at 44.1 kHz and below, and the
    // same 0.73 ms above (34 samples at 48 kHz).
    const ArrivalCase cases[] = {
        { 44100.0f, 1, 4419 + 32 }, { 44100.0f, 0, 2209 + 32 }, { 44100.0f, 2, 6628 + 32 },
        { 48000.0f, 1, 4809 + 34 }, { 22050.0f, 1, 2209 + 32 }, { 11025.0f, 2, 1657 + 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, size " << c.size);
        auto rig = earlyOnly (slapClose, c.rate);
        rig.set ("Early Size", (float) c.size);
        const auto response = rig.impulseResponse (8192);
        EXPECT_EQ (firstNonZero (response.left), c.arrival);
        EXPECT_EQ (firstNonZero (response.right), c.arrival);
        // The played gain is the table gain times the row's level, here 17 dB, times 0.7: 0.075429
        // x 7.079 x 0.7, about 0.374.
        EXPECT_NEAR (rig.reverb->getEarlyTap (0, 0).gain, 0.075429 * std::pow (10.0, 17.0 / 20.0) * 0.7, 1e-5);
    }

    // A predelay moves the whole pattern.
    auto rig = earlyOnly (slapClose, 44100.0f);
    rig.set ("Predelay", 0.05f);
    // 0.05 s at 44.1 kHz is 2205 samples, and with it the 32-sample shortest start no longer adds
    // on.
    EXPECT_EQ (firstNonZero (rig.impulseResponse (8192).left), 4419 + 2205);
}

TEST (EarlyReflections, SizeScalesEveryTapByTheRowsScale)
{
    struct ScaleCase
    {
        int type;
        int size;
        double scale;
    };
    // Each scale is relative to the default size; the tolerance of scale + 1 samples allows for
    // rounding of the scaled delays.
    const ScaleCase cases[] = {
        { conferenceDistant, 0, 0.6 }, { conferenceDistant, 2, 2.0 },
        { 33, 0, 0.5 }, { 33, 2, 1.7 }, { 1, 2, 1.466 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", size " << c.size);
        auto rig = earlyOnly (c.type, 48000.0f);
        std::vector<int> base;
        for (int k = 0; k < rig.reverb->getEarlyTapCount (0); ++k)
            base.push_back (rig.reverb->getEarlyTap (0, k).delay);

        rig.set ("Early Size", (float) c.size);
        ASSERT_EQ ((size_t) rig.reverb->getEarlyTapCount (0), base.size());
        for (size_t k = 0; k < base.size(); ++k)
            EXPECT_NEAR (rig.reverb->getEarlyTap (0, (int) k).delay, base[k] * c.scale, c.scale + 1.0);

        const auto response = rig.impulseResponse (32768);
        // The first arrival is the 32-sample start plus the scaled first delay.
        EXPECT_NEAR (firstNonZero (response.left), 32 + base[0] * c.scale, c.scale + 1.0);
    }
}

TEST (EarlyReflections, BalanceSendsThePatternToOneSide)
{
    struct BalanceCase
    {
        float balance;
        double left, right; // gains on the row's level
    };
    // 1.414214 is sqrt(2): at either extreme one side carries all the energy that the centre
    // splits between two.
    const BalanceCase cases[] = { { -100.0f, 1.414214, 0.0 }, { 0.0f, 1.0, 1.0 }, { 100.0f, 0.0, 1.414214 } };

    auto centre = earlyOnly (slapClose, 44100.0f);
    const auto reference = centre.impulseResponse (8192);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.balance);
        auto rig = earlyOnly (slapClose, 44100.0f);
        rig.set ("Early Balance", c.balance);
        const auto response = rig.impulseResponse (8192);
        // Amplitude ratios come from the square root of each side's energy over the centred
        // reference.
        EXPECT_NEAR (std::sqrt (energy (response.left) / energy (reference.left)), c.left, 1e-4);
        EXPECT_NEAR (std::sqrt (energy (response.right) / energy (reference.right)), c.right, 1e-4);
    }
}

TEST (EarlyReflections, ColourMovesTheLowPassByUpToThreeTimes)
{
    // A single tap per side: its spectrum is the colour filter's. The
    // -3 dB point relative to 300 Hz lands where the bilinear transform puts
    // the corner (and the Nyquist correction pulls it a little lower).
    for (float colour : { -40.0f, -20.0f, 0.0f })
    {
        SCOPED_TRACE (colour);
        const float rate = 48000.0f;
        auto rig = earlyOnly (slapClose, rate);
        rig.set ("Early Color", colour);
        auto response = rig.impulseResponse (16384).left;
        // Dropping everything before the tap's arrival at 48 kHz leaves the single filtered tap,
        // whose spectrum is the colour filter's.
        response.erase (response.begin(), response.begin() + 4809 + 32);

        // The corner is 7000 x 3^(colour / 40): 2333 Hz at -40, 4041 Hz at -20 and 7000 Hz at 0.
        const double corner = 7000.0 * std::pow (3.0, colour / 40.0);
        const double reference = filter_response::magnitudeAt (response, 300.0, rate);
        double measured = 0.0;
        // The scan goes up in 10 Hz steps from 300 Hz to the first frequency that falls below the
        // -3 dB point.
        for (double f = 300.0; f < rate * 0.5; f += 10.0)
            if (filter_response::magnitudeAt (response, f, rate) < reference * std::sqrt (0.5))
            {
                measured = f;
                break;
            }
        const double expected = filter_response::warped (corner, rate);
        EXPECT_NEAR (measured, expected, 0.1 * expected);
    }
}

TEST (EarlyReflections, EveryPatternPlaysAtAComparableLoudness)
{
    std::vector<double> levels;
    for (int type = 0; type < numEarlyReflectionPatterns; ++type)
    {
        auto rig = earlyOnly (type, 44100.0f);
        const auto response = rig.impulseResponse (16384);
        // Level is taken in dB from the energy of both sides of a 16384-sample response.
        levels.push_back (10.0 * std::log10 (energy (response.left) + energy (response.right)));
    }

    const double slap = levels[slapClose];
    for (int type = 0; type < numEarlyReflectionPatterns; ++type)
    {
        // Every row must be within 7 dB of the slap row, and within 7 dB of the row before it.
        EXPECT_NEAR (levels[(size_t) type], slap, 7.0) << "type " << type;
        if (type > 0)
        {
            EXPECT_NEAR (levels[(size_t) type], levels[(size_t) type - 1], 7.0) << "type " << type;
        }
    }
}

TEST (EarlyReflections, ATypeChangeSwapsThePatternAtOnce)
{
    auto rig = earlyOnly (slapClose, 44100.0f);
    rig.set ("Early Type", (float) conferenceDistant);
    // The counts of the new row, 47 left and 44 right, must show straight after the set, with no
    // processing between.
    EXPECT_EQ (rig.reverb->getEarlyTapCount (0), 47);
    EXPECT_EQ (rig.reverb->getEarlyTapCount (1), 44);

    const auto& row = earlyReflectionTable[conferenceDistant];
    // The played delay is the table delay minus the offset, and the played gain is the table gain
    // times 10^(dB / 20) times 0.7.
    EXPECT_EQ (rig.reverb->getEarlyTap (1, 0).delay, row.rightTaps[0].delay - earlyReflectionTapOffset);
    EXPECT_FLOAT_EQ (rig.reverb->getEarlyTap (1, 0).gain,
                     row.rightTaps[0].gain * std::pow (10.0f, row.rightDecibels / 20.0f) * 0.7f);
}

TEST (EarlyReflections, EveryPatternStaysBoundedAtEveryRateWithTheLongestPredelay)
{
    for (float rate : { 11025.0f, 22050.0f, 24000.0f, 44100.0f, 48000.0f, 64000.0f })
        for (int large : { smallSpaces, largeSpaces })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, large " << large);
            Rig rig (large, rate);
            // Tempo sync at a very slow tempo gives the longest predelay these settings allow,
            // together with full balance and the highest colour.
            rig.set ("Predelay Sync", 1.0f);
            rig.set ("Predelay BPM", 8.0f);
            rig.reverb->setTempo (21.0f);
            rig.set ("Early Balance", 100.0f);
            rig.set ("Early Color", 40.0f);

            std::mt19937 noise (3);
            std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
            for (int type = 0; type < numEarlyReflectionPatterns; ++type)
            {
                rig.set ("Early Type", (float) type);
                rig.set ("Early Size", (float) (type % 3));
                // Each row plays an eighth of a second of independent noise on both sides.
                const auto out = rig.run ((int) rate / 8, [&] (int, float& l, float& r) {
                    l = sample (noise);
                    r = sample (noise);
                });
                for (size_t i = 0; i < out.left.size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "type " << type;
                    // 15.85 is +24 dBFS; every sample must stay finite and below it.
                    ASSERT_LT (std::max (std::abs (out.left[i]), std::abs (out.right[i])), 15.85) << "type " << type;
                }
            }
        }
}
