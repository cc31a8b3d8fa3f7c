#include "tests/support/FilterResponse.h"
#include "tests/engine/SpacesReverbRig.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <complex>

using namespace spaces_rig;

namespace
{
    // The diffuse reverb alone: no early reflections, widest Hi Soften so the
    // decay filter, not the soften low-pass, sets the band decays.
    Rig reverbOnly (int large, float rate)
    {
        Rig rig (large, rate);
        rig.setNormal ("Early Level", 0.0f);
        rig.set ("Hi Soften", -50.0f);
        return rig;
    }

    // One pass through a channel's filters: the band decay and Hi Soften.
    std::vector<double> loopResponse (const SpacesReverb& reverb)
    {
        auto biquad = reverb.getBandBiquad();
        auto firstOrder = reverb.getBandFirstOrder();
        auto soften = reverb.getHiSoften();
        biquad.reset();
        firstOrder.reset();
        soften.reset();
        return filter_response::impulseResponse ([&] (float* block) {
            biquad.processInPlace (block);
            firstOrder.processInPlace (block);
            soften.processInPlace (block);
        });
    }

    double midBandDecay (Rig& rig, double seconds)
    {
        const auto response = rig.impulseResponse ((int) (rig.rate * seconds));
        return reverberationTime (octaveBand (response.left, 1000.0, rig.rate), rig.rate);
    }

    // Longest and shortest channel loops of a variant at 44.1 kHz (allpass +
    // delay + the block carried over), over the 1600 samples per pass the
    // band gains assume: the reverberation time in units of Time.
    struct DecayCase
    {
        int large;
        float time;
        double lowest, highest;
    };
}

TEST (SpacesReverb, DecayTimeFollowsTime)
{
    const DecayCase cases[] = {
        // Studio: loops of 980..1494 samples; Natural: 1961..3009 times 0.6.
        { smallSpaces, 0.5f, 0.55, 0.95 },
        { smallSpaces, 1.0f, 0.55, 0.95 },
        { smallSpaces, 3.0f, 0.55, 0.95 },
        { largeSpaces, 0.5f, 0.7, 1.2 },
        { largeSpaces, 1.0f, 0.7, 1.2 },
        { largeSpaces, 3.0f, 0.7, 1.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "large " << c.large << ", Time " << c.time);
        auto rig = reverbOnly (c.large, 44100.0f);
        rig.set ("Time", c.time);
        const double measured = midBandDecay (rig, c.time * 2.0 + 0.5);
        EXPECT_GT (measured, c.lowest * c.time);
        EXPECT_LT (measured, c.highest * c.time);
    }
}

TEST (SpacesReverb, EachBandDecaySetsTheDecayOfItsBand)
{
    struct BandCase
    {
        const char* raised;
        double inside, outside; // octave centres in and far from the raised band
    };

    const BandCase cases[] = {
        { "Lo Decay", 125.0, 2000.0 },
        { "Lo Mid Decay", 500.0, 4000.0 },
        { "Hi Mid Decay", 2000.0, 250.0 },
        { "Hi Decay", 8000.0, 500.0 },
    };
    const char* factors[] = { "Lo Decay", "Lo Mid Decay", "Hi Mid Decay", "Hi Decay" };

    for (int large : { smallSpaces, largeSpaces })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "large " << large << ", " << c.raised);
            auto rig = reverbOnly (large, 44100.0f);
            for (const char* name : factors)
                rig.set (name, 0.5f);
            rig.set (c.raised, 2.5f);

            const auto response = rig.impulseResponse (44100 * 5);
            const double inside = reverberationTime (octaveBand (response.left, c.inside, rig.rate), rig.rate);
            const double outside = reverberationTime (octaveBand (response.left, c.outside, rig.rate), rig.rate);
            EXPECT_GT (inside, 2.0 * outside);

            // Away from the raised band the decay follows the 0.5 factor (the
            // low octaves of a band-filtered tail are irregular: a loose bound).
            const double loopFactor = large == largeSpaces ? 1.09 : 0.82;
            EXPECT_NEAR (outside, 0.5 * loopFactor, 0.35 * 0.5 * loopFactor);
        }
}

TEST (SpacesReverb, BandTimesAndCrossovers)
{
    Rig small (smallSpaces, 44100.0f), large (largeSpaces, 44100.0f);
    for (Rig* rig : { &small, &large })
        rig->set ("Time", 10.0f);
    EXPECT_FLOAT_EQ (small.reverb->getBandTime (0), 10.0f);
    EXPECT_FLOAT_EQ (large.reverb->getBandTime (0), 6.0f);

    for (Rig* rig : { &small, &large })
    {
        rig->set ("Time", 20.0f);
        rig->set ("Hi Decay", 2.5f);
        rig->set ("Lo Decay", 0.05f);
    }
    EXPECT_FLOAT_EQ (small.reverb->getBandTime (3), 20.0f);
    EXPECT_FLOAT_EQ (large.reverb->getBandTime (3), 20.0f);
    EXPECT_FLOAT_EQ (large.reverb->getBandTime (0), 0.6f);

    // Crossovers out of order are pushed up to stay apart.
    small.set ("Lo XOver", 5000.0f);
    small.set ("Mid XOver", 1000.0f);
    small.set ("Hi XOver", 4000.0f);
    EXPECT_NEAR (small.reverb->getCrossover (0), 6.283 * 5000, 0.1);
    EXPECT_NEAR (small.reverb->getCrossover (1), 1.01 * 6.283 * 5000, 0.1);
    EXPECT_NEAR (small.reverb->getCrossover (2), 1.0201 * 6.283 * 5000, 0.1);
}

TEST (SpacesReverb, BandDecayKeepsTheBandGainsThroughTheRootFinding)
{
    struct Setting
    {
        float time, lo, loMid, hiMid, hi;
    };

    // Band gains from 0.98 down to far below 1e-9: the numerator's roots
    // spread over many decades, which the closed-form cubic alone cannot
    // resolve, and the top octave meets the Nyquist correction.
    const Setting settings[] = {
        { 0.05f, 2.5f, 1.0f, 0.05f, 0.05f },
        { 0.05f, 1.0f, 0.05f, 0.5f, 0.05f },
        { 0.2f, 0.5f, 0.05f, 1.0f, 0.05f },
        { 0.2f, 1.0f, 2.5f, 0.05f, 0.05f },
        { 5.0f, 2.5f, 2.5f, 2.5f, 0.05f },
        { 5.0f, 1.0f, 0.05f, 1.0f, 1.0f },
        { 5.0f, 2.5f, 0.05f, 2.5f, 2.5f },
    };

    for (float rate : { 44100.0f, 48000.0f })
        for (const auto& s : settings)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, Time " << s.time << ", factors " << s.lo << " "
                                             << s.loMid << " " << s.hiMid << " " << s.hi);
            Rig rig (smallSpaces, rate);
            rig.set ("Hi Soften", -50.0f);
            rig.set ("Time", s.time);
            rig.set ("Lo Decay", s.lo);
            rig.set ("Lo Mid Decay", s.loMid);
            rig.set ("Hi Mid Decay", s.hiMid);
            rig.set ("Hi Decay", s.hi);

            const auto q = rig.reverb->getBandBiquad().getCoefficients();
            const auto& f = rig.reverb->getBandFirstOrder();
            const double dc = ((double) q.b0 + q.b1 + q.b2) / (1.0 - q.a1 - q.a2)
                            * ((double) f.getB0() + f.getB1()) / (1.0 - f.getA1());
            const double wanted = std::pow (0.001, 1600.0 / (44100.0 * rig.reverb->getBandTime (0)));
            ASSERT_TRUE (std::isfinite (dc));
            // The low band's decay time within 2 %.
            EXPECT_NEAR (std::log (dc) / std::log (wanted), 1.0, 0.02);
        }
}

// Where the loop is stable the band-decay filter is the designed blend
// N(s)/D(s) of the band gains, also where that blend rises above every band
// gain between crossovers (which lengthens the decay there).
TEST (SpacesReverb, BandDecayFollowsTheDesignedBlendWhereTheLoopIsStable)
{
    struct Setting
    {
        float time, lo, loMid, hiMid, hi;
        float crossovers[3];
    };

    const Setting settings[] = {
        { 2.0f, 0.5f, 1.0f, 1.0f, 0.5f, { 100, 1000, 10000 } },
        { 0.5f, 0.25f, 2.0f, 2.0f, 0.25f, { 200, 1000, 4000 } },
        { 5.0f, 1.0f, 2.5f, 0.5f, 1.5f, { 200, 1000, 4000 } },
        { 1.0f, 2.0f, 0.3f, 1.2f, 0.6f, { 150, 700, 3000 } },
    };

    const float rate = 44100.0f;
    for (const auto& s : settings)
    {
        SCOPED_TRACE (testing::Message() << "Time " << s.time << ", factors " << s.lo << " " << s.loMid << " "
                                         << s.hiMid << " " << s.hi);
        Rig rig (smallSpaces, rate);
        rig.set ("Time", s.time);
        rig.set ("Lo Decay", s.lo);
        rig.set ("Lo Mid Decay", s.loMid);
        rig.set ("Hi Mid Decay", s.hiMid);
        rig.set ("Hi Decay", s.hi);
        rig.set ("Lo XOver", s.crossovers[0]);
        rig.set ("Mid XOver", s.crossovers[1]);
        rig.set ("Hi XOver", s.crossovers[2]);

        // The designed prototype, from the band times the reverb reports.
        double g[4];
        for (int band = 0; band < 4; ++band)
            g[band] = std::pow (0.001, 1600.0 / (44100.0 * rig.reverb->getBandTime (band)));
        const double wl = 6.283 * s.crossovers[0], wm = 6.283 * s.crossovers[1], wh = 6.283 * s.crossovers[2];
        const std::complex<double> n[4] = { g[0] * wl * wm * wh, g[1] * wm * wh + g[2] * wl * wh + g[0] * wl * wm,
                                            g[1] * wm + g[2] * wh + g[3] * wl, g[3] };
        const std::complex<double> d[4] = { wl * wm * wh, wl * wm + wl * wh + wm * wh, wl + wm + wh, 1.0 };
        const auto designed = [&] (double f) {
            // The bilinear transform's own frequency mapping (no prewarping).
            const std::complex<double> z (0.0, 2.0 * rate * std::tan (filter_response::pi * f / rate));
            return std::abs ((n[0] + z * (n[1] + z * (n[2] + z * n[3]))) / (d[0] + z * (d[1] + z * (d[2] + z * d[3]))));
        };

        auto biquad = rig.reverb->getBandBiquad();
        auto firstOrder = rig.reverb->getBandFirstOrder();
        biquad.reset();
        firstOrder.reset();
        const auto response = filter_response::impulseResponse ([&] (float* block) {
            biquad.processInPlace (block);
            firstOrder.processInPlace (block);
        });

        // Compared as decay times, which is what gains near 1 set. (Higher up,
        // the first-order section's Nyquist match departs from the prototype.)
        for (double f : { 60.0, 300.0, 1000.0, 1100.0, 2000.0 })
        {
            const double ratio = std::log (filter_response::magnitudeAt (response, f, rate)) / std::log (designed (f));
            EXPECT_NEAR (ratio, 1.0, 0.01) << f << " Hz";
        }
    }
}

TEST (SpacesReverb, BandDecayNeverLoopsAboveUnity)
{
    struct Setting
    {
        float time, lo, loMid, hiMid, hi;
        float crossovers[3];
    };

    const Setting settings[] = {
        // A low and a high band far shorter than the middle ones: blending
        // the band gains would peak above all of them between the crossovers.
        { 5.0f, 0.05f, 1.0f, 1.0f, 0.05f, { 200, 1000, 4000 } },
        { 20.0f, 0.05f, 2.5f, 2.5f, 0.05f, { 200, 1000, 4000 } },
        // Crossovers at the bottom: float coefficients of poles this close to
        // DC are coarse enough to lift the gain by a percent.
        { 20.0f, 2.5f, 2.5f, 2.5f, 2.5f, { 20, 20, 200 } },
        { 20.0f, 2.5f, 1.0f, 1.0f, 1.0f, { 25, 20, 50 } },
        { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, { 200, 1000, 4000 } },
    };

    for (float rate : { 11025.0f, 44100.0f, 48000.0f, 64000.0f })
        for (const auto& s : settings)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, Time " << s.time << ", Lo " << s.lo
                                             << ", Lo XOver " << s.crossovers[0]);
            Rig rig (smallSpaces, rate);
            rig.set ("Time", s.time);
            rig.set ("Lo Decay", s.lo);
            rig.set ("Lo Mid Decay", s.loMid);
            rig.set ("Hi Mid Decay", s.hiMid);
            rig.set ("Hi Decay", s.hi);
            rig.set ("Lo XOver", s.crossovers[0]);
            rig.set ("Mid XOver", s.crossovers[1]);
            rig.set ("Hi XOver", s.crossovers[2]);

            const auto response = loopResponse (*rig.reverb);

            ASSERT_LT (filter_response::magnitudeAt (response, 0.0, rate), 1.0) << "DC";
            for (double f = 10.0; f < rate * 0.5; f *= 1.02)
                ASSERT_LT (filter_response::magnitudeAt (response, f, rate), 1.0) << f << " Hz";
        }

    // And the tail of the first setting dies away.
    auto rig = reverbOnly (0, 44100.0f);
    rig.set ("Time", 5.0f);
    rig.set ("Lo Decay", 0.05f);
    rig.set ("Hi Decay", 0.05f);
    rig.set ("Hi Soften", 0.0f);
    const auto response = rig.impulseResponse (44100 * 12);
    EXPECT_LT (energy (response.left, 44100 * 11), 1e-6 * energy (response.left, 0, 44100));
}

TEST (SpacesReverb, WidthMixesTheTwoSides)
{
    const auto responseAtWidth = [] (float width, int outputs = 2) {
        Rig rig (smallSpaces, 44100.0f, outputs);
        rig.setNormal ("Early Level", 0.0f);
        rig.set ("Reverb Stereo Width", width);
        return rig.impulseResponse (8192, 1.0f, 0.3f);
    };

    const auto narrow = responseAtWidth (0.0f);
    const auto separate = responseAtWidth (100.0f);
    const auto wide = responseAtWidth (200.0f);
    const auto mono = responseAtWidth (100.0f, 1);

    double difference = 0.0;
    for (size_t i = 0; i < narrow.left.size(); ++i)
    {
        EXPECT_FLOAT_EQ ((float) narrow.left[i], (float) narrow.right[i]);
        // At 200 % each side takes 1.5 of its own sum and -0.5 of the other.
        EXPECT_NEAR (wide.left[i], 1.5 * separate.left[i] - 0.5 * separate.right[i], 1e-6);
        // A single output carries the left sum alone, as 100 % does on the left.
        EXPECT_FLOAT_EQ ((float) mono.left[i], (float) separate.left[i]);
        EXPECT_EQ (mono.right[i], 0.0);
        difference += std::abs (separate.left[i] - separate.right[i]);
    }
    EXPECT_GT (difference, 1.0);
}

TEST (SpacesReverb, BothInputsMeetInOneMonoSum)
{
    Rig both (1, 44100.0f), leftOnly (1, 44100.0f), single (1, 44100.0f);
    single.reverb->prepare (44100.0f, 1, 2);

    const auto fromBoth = both.impulseResponse (8192, 1.0f, 1.0f);
    const auto fromLeft = leftOnly.impulseResponse (8192, 2.0f, 0.0f);
    const auto fromSingle = single.impulseResponse (8192, 1.0f, 0.0f);
    for (size_t i = 0; i < fromBoth.left.size(); ++i)
    {
        EXPECT_NEAR (fromBoth.left[i], fromLeft.left[i], 1e-6);
        EXPECT_NEAR (fromBoth.right[i], fromLeft.right[i], 1e-6);
        EXPECT_NEAR (fromBoth.left[i], fromSingle.left[i], 1e-6);
    }
    EXPECT_GT (energy (fromBoth.left), 0.01);
    EXPECT_GT (energy (fromBoth.right), 0.01);
}

TEST (SpacesReverb, ReverbStartsAfterItsDelayThroughTheShortestChannel)
{
    struct StartCase
    {
        int large, algorithm; // the instance, and its Reverb Algorithm
        int shortestLeftDelay; // samples at 44.1 kHz
    };
    const StartCase cases[] = {
        { smallSpaces, 0, 539 }, { smallSpaces, 1, 415 }, { smallSpaces, 2, 646 }, { smallSpaces, 3, 539 },
        { largeSpaces, 0, 1098 }, { largeSpaces, 1, 915 }, { largeSpaces, 2, 1866 }, { largeSpaces, 3, 1098 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "large " << c.large << ", algorithm " << c.algorithm);
        Rig rig (c.large, 44100.0f);
        rig.setNormal ("Early Level", 0.0f);
        rig.set ("Reverb Algorithm", (float) c.algorithm);
        rig.set ("Rev Delay", 0.1f);
        EXPECT_EQ (rig.reverb->getReverbStart(), rig.reverb->getEarlyStart() + 4410);

        const auto response = rig.impulseResponse (8192);
        EXPECT_EQ (firstNonZero (response.left, 1e-7), 32 + 4410 + c.shortestLeftDelay);
    }
}

TEST (SpacesReverb, PredelayFreeAndSynced)
{
    Rig rig (smallSpaces, 44100.0f);
    EXPECT_EQ (rig.reverb->getEarlyStart(), 32);
    EXPECT_EQ (rig.reverb->getReverbStart(), 32);

    rig.set ("Predelay", 0.05f);
    EXPECT_EQ (rig.reverb->getEarlyStart(), 2205);
    EXPECT_EQ (rig.reverb->getReverbStart(), 2205);
    rig.set ("Rev Delay", 0.2f);
    EXPECT_EQ (rig.reverb->getReverbStart(), 2205 + 8820);

    // One beat at 120 BPM is 22050 samples; at 40 BPM 66150, halved twice.
    rig.set ("Rev Delay", 0.0f);
    rig.set ("Predelay Sync", 1.0f);
    rig.set ("Predelay BPM", 6.0f);
    EXPECT_EQ (rig.reverb->getEarlyStart(), 22050);
    rig.reverb->setTempo (40.0f);
    EXPECT_EQ (rig.reverb->getEarlyStart(), 16537);

    // A stopped transport keeps the last tempo.
    rig.reverb->setTempo (0.0f);
    rig.reverb->setTempo (-5.0f);
    rig.reverb->setTempo (std::nanf (""));
    EXPECT_EQ (rig.reverb->getEarlyStart(), 16537);

    // Two beats at 20 BPM: 264600 samples, halved four times.
    rig.set ("Predelay BPM", 8.0f);
    rig.reverb->setTempo (20.0f);
    EXPECT_EQ (rig.reverb->getEarlyStart(), 16537);

    // The reverb start is limited on its own, after the Rev Delay is added.
    rig.set ("Predelay BPM", 6.0f);
    rig.reverb->setTempo (90.0f);
    rig.set ("Rev Delay", 0.2f);
    EXPECT_EQ (rig.reverb->getEarlyStart(), 29400);
    EXPECT_EQ (rig.reverb->getReverbStart(), (29400 + 8820) / 2);
}

TEST (SpacesReverb, ModulationRowsChangeNothing)
{
    const auto responseWith = [] (float value) {
        Rig rig (largeSpaces, 44100.0f);
        for (int index = 22; index <= 27; ++index)
            rig.reverb->setParameterNormalValue (index, value, 0);
        return rig.impulseResponse (4096);
    };

    const auto plain = responseWith (0.0f);
    const auto moved = responseWith (1.0f);
    EXPECT_EQ (plain.left, moved.left);
    EXPECT_EQ (plain.right, moved.right);
}

// The modulated channels start from LFO start position 0, as the other
// reverbs' modulated lines do: at the top of their swing, not the bottom.
TEST (SpacesReverb, ModulatedChannelsStartAtLfoPhaseZero)
{
    for (int large : { smallSpaces, largeSpaces })
    {
        Rig rig (large, 44100.0f);
        rig.reverb->reset();
        for (int side = 0; side < 2; ++side)
            for (int channel = 1; channel < SpacesReverb::numChannels; channel += 2)
            {
                const auto& line = rig.reverb->getChannelAllpass (side, channel);
                ASSERT_GT (line.getDepth(), 0.0f);
                EXPECT_EQ (line.getLfo().getStartPosition(), 0.0f) << side << " " << channel;
                EXPECT_NEAR (line.getCurrentOffset(), line.getDepth(), 65536.0f) << side << " " << channel;
            }
    }
}

// While the channels' blocks are kept, the lines take their places only
// when the blocks are forgotten (by any value that touches the lines, here
// Rev Diffuse set again every block) or before a host block (prefetch): a
// reverb forgetting them every block sounds as one that keeps them, and
// after a host block's prefetch the kept one's lines read as the other's.
TEST (SpacesReverb, LinesTakeTheKeptPlacesWhenForgottenAndBeforeAHostBlock)
{
    constexpr float diffuse = 0.7f;
    constexpr int blocks = 200, hostBlock = 512;
    for (int large : { smallSpaces, largeSpaces })
    {
        Rig kept (large, 48000.0f), forgetting (large, 48000.0f);
        Stereo heard, expected;
        for (auto* rig : { &kept, &forgetting })
        {
            rig->setNormal ("Rev Diffuse", diffuse);
            rig->settle();
            unsigned seed = 1;
            Stereo& out = rig == &kept ? expected : heard;
            for (int start = 0; start < blocks * AudioBlock::size; start += AudioBlock::size)
            {
                if (rig == &forgetting)
                    rig->setNormal ("Rev Diffuse", diffuse);
                else if (start % hostBlock == 0)
                    rig->reverb->prefetch (hostBlock);
                const Stereo block = rig->run (AudioBlock::size, [&seed, start] (int n, float& l, float& r) {
                    seed = seed * 1664525u + 1013904223u;
                    l = r = start + n < 2048 ? (float) (seed >> 8) / 8388608.0f - 1.0f : 0.0f;
                });
                out.left.insert (out.left.end(), block.left.begin(), block.left.end());
                out.right.insert (out.right.end(), block.right.begin(), block.right.end());
            }
        }
        EXPECT_EQ (heard.left, expected.left) << large;
        EXPECT_EQ (heard.right, expected.right) << large;

        kept.reverb->prefetch (hostBlock);
        forgetting.setNormal ("Rev Diffuse", diffuse);
        for (int side = 0; side < 2; ++side)
            for (int channel = 0; channel < SpacesReverb::numChannels; ++channel)
            {
                const auto& keptLine = kept.reverb->getChannelAllpass (side, channel);
                const auto& forgettingLine = forgetting.reverb->getChannelAllpass (side, channel);
                AudioBlock keptNext, forgettingNext;
                keptLine.peek (keptNext.data());
                forgettingLine.peek (forgettingNext.data());
                EXPECT_TRUE (std::equal (keptNext.data(), keptNext.data() + AudioBlock::size, forgettingNext.data()))
                    << large << " " << side << " " << channel;
                EXPECT_NE (keptNext[0], 0.0f) << large << " " << side << " " << channel;
                EXPECT_EQ (keptLine.getCurrentOffset(), forgettingLine.getCurrentOffset())
                    << large << " " << side << " " << channel;
            }
    }
}

TEST (SpacesReverb, ReverbLevelOffIsSilentButItsLowestValueIsNot)
{
    Rig rig (smallSpaces, 44100.0f);
    rig.setNormal ("Early Level", 0.0f);
    rig.setNormal ("Reverb Level", 0.0f);
    const auto silent = rig.impulseResponse (8192);
    EXPECT_EQ (energy (silent.left) + energy (silent.right), 0.0);

    rig.set ("Reverb Level", -48.0f);
    const auto quiet = rig.impulseResponse (8192);
    EXPECT_GT (energy (quiet.left), 0.0);
}

// A value that regains the running network is heard from the next block on
// as in a reverb that had it from the start, their lines alike (silent).
TEST (SpacesReverb, ValuesChangedWhileRunningActAsIfSetBefore)
{
    const auto impulse = [] (int i, float& left, float& right) { left = right = i == 0 ? 1.0f : 0.0f; };
    const auto runSilence = [] (Rig& rig) {
        AudioBlock in[2], out[2];
        for (int i = 0; i < 100; ++i)
            rig.reverb->process (out, in, 0);
    };
    for (const char* name : { "Rev Diffuse", "Hi Soften" })
    {
        Rig changed (smallSpaces, 44100.0f), fromStart (smallSpaces, 44100.0f);
        fromStart.set (name, 40.0f);
        runSilence (changed);
        runSilence (fromStart);
        changed.set (name, 40.0f);

        const auto heard = changed.run (8192, impulse);
        const auto expected = fromStart.run (8192, impulse);
        EXPECT_EQ (heard.left, expected.left) << name;
        EXPECT_EQ (heard.right, expected.right) << name;
        EXPECT_GT (energy (heard.left), 0.01) << name;
    }
}
