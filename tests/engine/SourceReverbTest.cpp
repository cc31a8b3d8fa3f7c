#include "tests/support/DecayTime.h"
#include "engine/SourceReverb.h"
#include "engine/SourceSpaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#if defined (__SSE__) || defined (__x86_64__)
 #include <xmmintrin.h>
#endif

namespace
{
    using P = SourceReverb::Parameter;

    // Spaces by their place in the table.
    constexpr int booth = 0, cinema = 3, stadium = 8;

    // Pure impulses decay into denormal numbers in the filters and lines,
    // which costs twenty times the work; the engine keeps them away with its
    // noise floor, these tests (which need exact zeros) by flushing them.
    class SourceReverbTest : public ::testing::Test
    {
    #if defined (__SSE__) || defined (__x86_64__)
    protected:
        void SetUp() override
        {
            saved = _mm_getcsr();
            _mm_setcsr (saved | 0x8040); // flush to zero, denormals are zero
        }

        void TearDown() override { _mm_setcsr (saved); }

    private:
        unsigned int saved = 0;
    #endif
    };

    struct Stereo
    {
        std::vector<float> left, right;
    };

    // Runs the algorithm over whole 32-sample blocks. feed (n, pair) fills the
    // input pair for the block starting at sample n.
    template <typename Feed>
    Stereo render (SourceReverb& reverb, int length, Feed feed)
    {
        Stereo out;
        AudioBlock in[2], o[2];
        for (int n = 0; n < length; n += 32)
        {
            in[0].clear();
            in[1].clear();
            feed (n, in);
            reverb.process (o, in, 0);
            out.left.insert (out.left.end(), o[0].data(), o[0].data() + 32);
            out.right.insert (out.right.end(), o[1].data(), o[1].data() + 32);
        }
        return out;
    }

    // An impulse into the left input (and the right one when both is set).
    Stereo impulse (SourceReverb& reverb, int length, bool both = false)
    {
        return render (reverb, length, [both] (int n, AudioBlock* in)
        {
            if (n == 0)
            {
                in[0][0] = 1.0f;
                if (both)
                    in[1][0] = 1.0f;
            }
        });
    }

    double sum (const std::vector<float>& x, int from, int to)
    {
        return std::accumulate (x.begin() + from, x.begin() + to, 0.0);
    }

    double energy (const std::vector<float>& x, int from = 0, int to = -1)
    {
        if (to < 0)
            to = (int) x.size();
        double e = 0;
        for (int i = from; i < to; ++i)
            e += (double) x[(size_t) i] * x[(size_t) i];
        return e;
    }

    int firstNonZero (const std::vector<float>& x)
    {
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != 0.0f)
                return (int) i;
        return -1;
    }

    // The energy decay curve of both channels, in dB re the total.
    std::vector<double> energyDecayCurve (const Stereo& s)
    {
        return decaytime::energyDecayCurve (decaytime::energyOf (s.left, s.right));
    }

    using decaytime::reverberationTime;

    std::unique_ptr<SourceReverb> makeReverb (float sampleRate = 44100.0f, int inputs = 2, int outputs = 2)
    {
        auto reverb = std::make_unique<SourceReverb>();
        reverb->prepare (sampleRate, inputs, outputs);
        reverb->reset();
        return reverb;
    }

    void set (SourceReverb& reverb, int index, float user) { reverb.setParameterUserValue (index, user, 0); }

    // Early sound only: the reverb level's "off" end.
    void silenceReverb (SourceReverb& reverb) { reverb.setParameterNormalValue (P::reverbLevel, 0.0f, 0); }
}

TEST_F (SourceReverbTest, DryMatrixFollowsTheRadialPositions)
{
    SourceReverb reverb;
    const float* m = reverb.getDryMatrix();
    ASSERT_NE (m, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (m[i], 0.5f) << "before any Radial is set";

    struct Case { float radial, toLeft, toRight; };
    const Case cases[] = { { -100, 1, 0 }, { -50, 1, 0.5f }, { 0, 1, 1 }, { 50, 0.5f, 1 }, { 100, 0, 1 } };
    for (const auto& c : cases)
    {
        set (reverb, P::sourceLRadial, c.radial);
        set (reverb, P::sourceRRadial, -c.radial);
        EXPECT_FLOAT_EQ (m[0], c.toLeft) << c.radial;
        EXPECT_FLOAT_EQ (m[1], c.toRight) << c.radial;
        EXPECT_FLOAT_EQ (m[2], c.toRight) << -c.radial;
        EXPECT_FLOAT_EQ (m[3], c.toLeft) << -c.radial;
    }

    // Source L hard left and source R hard right: a straight stereo dry path.
    set (reverb, P::sourceLRadial, -100);
    set (reverb, P::sourceRRadial, 100);
    EXPECT_EQ (m[0], 1.0f);
    EXPECT_EQ (m[1], 0.0f);
    EXPECT_EQ (m[2], 0.0f);
    EXPECT_EQ (m[3], 1.0f);
}

// Tap delays are sample counts at 44.1 kHz placed in time at the running
// rate, so the arrivals keep their times.
struct ArrivalCase
{
    float rate;
    int direct, leftReflection, rightReflection; // samples after the input
};

class SourceReverbArrivals : public SourceReverbTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P (SourceReverbArrivals, DirectSoundAndFirstReflectionsOfTheBooth)
{
    const ArrivalCase c = GetParam();
    auto reverb = makeReverb (c.rate);
    silenceReverb (*reverb);
    set (*reverb, P::earlyStart, 100); // empties the four lists

    const Stereo s = impulse (*reverb, 1024);

    // Gain 0.7 for the direct sound (Early Decrease 0.3) and 0.35 for the
    // reflections. The colour filter has unity gain at DC, so each arrival's
    // samples sum to its gain.
    EXPECT_EQ (firstNonZero (s.left), c.direct);
    EXPECT_EQ (firstNonZero (s.right), c.direct);
    EXPECT_NEAR (sum (s.left, c.direct, c.leftReflection), 0.7, 0.005);
    EXPECT_NEAR (sum (s.left, c.leftReflection, 300), 0.35, 0.005);
    EXPECT_NEAR (sum (s.right, c.direct, c.rightReflection), 0.7, 0.005);
    EXPECT_NEAR (sum (s.right, c.rightReflection, 300), 0.35, 0.005);
    EXPECT_LT (energy (s.left, 300) + energy (s.right, 300), 1e-8) << "the lists are empty";
}

// Direct 138, reflections 180 (left) and 190 (right), each behind the
// shortest predelay of 32 samples at 44.1 kHz (34 at 48 kHz).
INSTANTIATE_TEST_SUITE_P (Rates, SourceReverbArrivals,
                          ::testing::Values (ArrivalCase { 44100.0f, 138 + 32, 180 + 32, 190 + 32 },
                                             ArrivalCase { 48000.0f, 150 + 34, 195 + 34, 206 + 34 }));

TEST_F (SourceReverbTest, ListsKeepTheirTapsInsideTheWindow)
{
    SourceReverb reverb;
    const SourceUnit& unit = reverb.getUnit (0);

    // Radial 0, Dist 3, Start 0, Stop 100: the taps sit at their table delays
    // and every entry at the window length (the last tap and the filling) is out.
    struct Case { int space; int counts[4]; };
    const Case cases[] = { { booth, { 15, 15, 11, 11 } }, { cinema, { 10, 10, 6, 7 } }, { stadium, { 15, 15, 8, 9 } } };
    for (const auto& c : cases)
    {
        set (reverb, P::space, (float) c.space);
        const SourceSpace& table = sourceSpaces[c.space];
        for (int list = 0; list < 4; ++list)
        {
            ASSERT_EQ (unit.getTapCount (list), c.counts[list]) << c.space << " " << list;
            for (int i = 0; i < c.counts[list]; ++i)
                EXPECT_EQ (unit.getTapDelay (list, i), table.taps (list)[i].delay);
        }
    }

    // List 1 of the Booth scaled by s1 = 10^(-1.5/20) * 0.7.
    set (reverb, P::space, booth);
    EXPECT_NEAR (unit.getTapGain (0, 1), 0.25 * std::pow (10.0, -1.5 / 20) * 0.7, 1e-6);

    // Early Start at or above Early Stop empties every list.
    set (reverb, P::earlyStart, 60);
    set (reverb, P::earlyStop, 40);
    for (int list = 0; list < 4; ++list)
        EXPECT_EQ (unit.getTapCount (list), 0);
}

TEST_F (SourceReverbTest, ListsLeaveTheirSilentFillingUnread)
{
    SourceReverb reverb;
    const SourceUnit& unit = reverb.getUnit (0);

    // Dist 6 brings the left source nearer: every list moves earlier, so the
    // short lists' filling (gain 0 at the window length) comes inside the
    // window with each list's last tap. Only the taps are read, the last one
    // among them, so every list still runs.
    set (reverb, P::sourceLDist, 6.0f);
    for (const int space : { cinema, stadium })
    {
        set (reverb, P::space, (float) space);
        const SourceSpace& table = sourceSpaces[space];
        for (int list = 0; list < 4; ++list)
        {
            const int count = unit.getTapCount (list);
            ASSERT_EQ (count, table.tapCounts[list]) << space << " " << list;
            for (int i = 0; i < count; ++i)
                EXPECT_NE (unit.getTapGain (list, i), 0.0f) << space << " " << list << " " << i;
            EXPECT_LT (unit.getTapDelay (list, count - 1), table.windowLength (list))
                << "the filling lies in the window";
        }
    }
}

TEST_F (SourceReverbTest, EarlyDecreaseLeavesOnlyTheLateLists)
{
    auto reverb = makeReverb();
    silenceReverb (*reverb);
    set (*reverb, P::earlyDecrease, 100);

    const Stereo s = impulse (*reverb, 4096);

    // Direct sound, reflections and lists 1 and 2 are silent; lists 3 and 4
    // start with their first taps (201 and 224) behind the predelay.
    EXPECT_EQ (firstNonZero (s.left), 201 + 32);
    EXPECT_EQ (firstNonZero (s.right), 224 + 32);
    EXPECT_GT (energy (s.left), 1e-3);
    EXPECT_GT (energy (s.right), 1e-3);
}

TEST_F (SourceReverbTest, SyncedPredelayHalvesIntoTheLine)
{
    auto reverb = makeReverb (48000.0f);
    silenceReverb (*reverb);
    set (*reverb, P::earlyStart, 100);
    set (*reverb, P::predelaySync, 1);
    set (*reverb, P::predelayBpm, 8); // 2 beats
    reverb->setTempo (40.0f);

    // 2 beats at 40 BPM at 48 kHz = 144000 samples, halved three times.
    EXPECT_EQ (reverb->getPredelaySamples(), 18000);

    // A stopped transport (0, negative, not a number) keeps the last tempo.
    reverb->setTempo (0.0f);
    reverb->setTempo (-120.0f);
    reverb->setTempo (std::nanf (""));
    EXPECT_EQ (reverb->getPredelaySamples(), 18000);

    const Stereo s = impulse (*reverb, 18400);
    EXPECT_EQ (firstNonZero (s.left), 18000 + 150); // the direct 138 at 44.1 kHz

    // A tempo so slow that the note would not fit any integer still halves
    // into the line.
    reverb->setTempo (1e-30f);
    EXPECT_GE (reverb->getPredelaySamples(), 32);
    EXPECT_LE (reverb->getPredelaySamples(), 32767);

    set (*reverb, P::predelaySync, 0);
    set (*reverb, P::predelay, 0);
    EXPECT_EQ (reverb->getPredelaySamples(), 34); // 32 at 44.1 kHz
    set (*reverb, P::predelay, 0.1f);
    EXPECT_EQ (reverb->getPredelaySamples(), 4800);
}

TEST_F (SourceReverbTest, RadialMovesTheEarlySoundBetweenTheSides)
{
    double previousBalance = 2.0;
    for (float radial : { -100.0f, -50.0f, 0.0f, 50.0f, 100.0f })
    {
        auto reverb = makeReverb();
        silenceReverb (*reverb);
        set (*reverb, P::sourceLRadial, radial);
        const Stereo s = impulse (*reverb, 8192);

        const double l = energy (s.left), r = energy (s.right);
        const double balance = (l - r) / (l + r);
        EXPECT_LT (balance, previousBalance) << radial;
        previousBalance = balance;

        if (radial == -100.0f)
        {
            EXPECT_GT (l, 3.0 * r);
        }
        if (radial == 100.0f)
        {
            EXPECT_GT (r, 3.0 * l);
        }
    }
}

TEST_F (SourceReverbTest, DistanceRaisesTheReflectionsAgainstTheDirectSound)
{
    double previousRatio = 0.0;
    for (float dist : { 0.0f, 3.0f, 6.0f })
    {
        auto reverb = makeReverb();
        set (*reverb, P::sourceLDist, dist);
        const Stereo full = impulse (*reverb, 44100);

        // The direct sound alone: lists empty, reflections taken out by
        // measuring only the direct arrival's own samples.
        auto directOnly = makeReverb();
        silenceReverb (*directOnly);
        set (*directOnly, P::sourceLDist, dist);
        set (*directOnly, P::earlyStart, 100);
        const Stereo direct = impulse (*directOnly, 1024);
        const int at = firstNonZero (direct.left);
        const double directGain = sum (direct.left, at, at + 24);
        EXPECT_NEAR (directGain, 0.7, 0.01) << "the direct level does not depend on the distance";

        const double directEnergy = energy (direct.left, at, at + 24);
        const double ratio = (energy (full.left) - directEnergy) / directEnergy;
        EXPECT_GT (ratio, previousRatio * 1.2) << dist;
        previousRatio = ratio;
    }
}

TEST_F (SourceReverbTest, EverySpaceDecays)
{
    for (int space = 0; space < numSourceSpaces; ++space)
    {
        auto reverb = makeReverb();
        set (*reverb, P::space, (float) space);
        const Stereo s = impulse (*reverb, 44100 * 4, true);

        const auto curve = energyDecayCurve (s);
        EXPECT_LT (curve[(size_t) 44100 * 3], -50.0) << sourceSpaces[space].name;

        // Time 1 s at 1600 samples per pass: the channels' loops (allpass +
        // delay at Rev Size 0.5, plus the block) run 1850 to 2860 samples at
        // 44.1 kHz, so the tail falls 60 dB in about 1.2 to 1.8 s, less where
        // Hi Soften takes the highs out sooner.
        const double rt = reverberationTime (curve, 44100.0, -10.0, -40.0);
        EXPECT_GT (rt, 1.0) << sourceSpaces[space].name;
        EXPECT_LT (rt, 1.9) << sourceSpaces[space].name;
    }
}

TEST_F (SourceReverbTest, DecayFollowsTimeSizeAndRate)
{
    auto measure = [] (float rate, float time, float size)
    {
        auto reverb = makeReverb (rate);
        silenceReverb (*reverb);
        reverb->setParameterNormalValue (P::reverbLevel, 1.0f, 0);
        set (*reverb, P::time, time);
        set (*reverb, P::revSize, size);
        set (*reverb, P::hiSoften, -50); // 24 kHz: no extra damping
        // Let the Rev Size fade settle before the impulse.
        render (*reverb, (int) (0.25f * rate), [] (int, AudioBlock*) {});
        const Stereo s = impulse (*reverb, (int) (rate * time * 4.0f), true);
        return reverberationTime (energyDecayCurve (s), rate, -10.0, -40.0);
    };

    const double base = measure (44100.0f, 1.0f, 50.0f);
    EXPECT_NEAR (measure (44100.0f, 2.0f, 50.0f) / base, 2.0, 0.2);

    // The loop grows with Size (factor 1.3 Size + 0.3) while the loss per
    // pass stays: the tail lasts longer.
    EXPECT_GT (measure (44100.0f, 1.0f, 100.0f), 1.4 * base);
    EXPECT_LT (measure (44100.0f, 1.0f, 0.0f), 0.5 * base);

    // The loss per pass is set for 1600 samples at 44.1 kHz, as long in time
    // as the loops, so the tail lasts as long at 48 kHz.
    EXPECT_NEAR (measure (48000.0f, 1.0f, 50.0f) / base, 1.0, 0.02);
}

TEST_F (SourceReverbTest, ToneAndSofteningShapeTheTail)
{
    // Share of a signal's energy in its first difference: a rough measure of
    // how bright it is.
    auto brightness = [] (const std::vector<float>& x, int from, int to)
    {
        double d = 0;
        for (int i = from + 1; i < to; ++i)
            d += (double) (x[(size_t) i] - x[(size_t) i - 1]) * (x[(size_t) i] - x[(size_t) i - 1]);
        return d / energy (x, from, to);
    };

    auto tail = [] (int index, float user)
    {
        auto reverb = makeReverb();
        set (*reverb, index, user);
        return impulse (*reverb, 44100 * 2);
    };

    const int from = 22050, to = 88200;
    const Stereo plain = tail (P::hiSoften, -50);
    const Stereo soft = tail (P::hiSoften, 50);
    EXPECT_LT (energy (soft.left, from, to), 0.5 * energy (plain.left, from, to)) << "Hi Soften takes the highs out sooner";
    EXPECT_LT (brightness (soft.left, from, to), 0.5 * brightness (plain.left, from, to));

    const Stereo dark = tail (P::hiCut, 200);
    EXPECT_LT (brightness (dark.left, from, to), 0.1 * brightness (plain.left, from, to)) << "Hi Cut";
}

TEST_F (SourceReverbTest, MonoInputFeedsTheReverbAtFullLevel)
{
    auto stereo = makeReverb (44100.0f, 2, 2);
    auto mono = makeReverb (44100.0f, 1, 2);
    const Stereo a = impulse (*stereo, 22050);
    const Stereo b = impulse (*mono, 22050);

    // Past the early sound, the tail of a mono input is exactly twice that of
    // one side of a stereo input (the stereo sum is halved).
    double worst = 0;
    for (int i = 8192; i < 22050; ++i)
    {
        worst = std::max (worst, (double) std::fabs (b.left[(size_t) i] - 2.0f * a.left[(size_t) i]));
        worst = std::max (worst, (double) std::fabs (b.right[(size_t) i] - 2.0f * a.right[(size_t) i]));
    }
    EXPECT_LT (worst, 1e-6);
    EXPECT_GT (energy (a.left, 8192), 1e-4);

    // With one input only source L runs: the right input is not heard.
    const Stereo onlyRight = render (*makeReverb (44100.0f, 1, 2), 8192, [] (int n, AudioBlock* in)
    {
        if (n == 0)
            in[1][0] = 1.0f;
    });
    EXPECT_EQ (energy (onlyRight.left) + energy (onlyRight.right), 0.0);
}

TEST_F (SourceReverbTest, LevelsShapeOnlyTheEarlySound)
{
    auto plain = makeReverb();
    auto quiet = makeReverb();
    set (*quiet, P::sourceLLevel, -48);
    set (*quiet, P::dryLevel, -48); // inert
    set (*quiet, P::earlyLevel, -20);
    for (auto* reverb : { plain.get(), quiet.get() })
        render (*reverb, 32 * 200, [] (int, AudioBlock*) {}); // let the levels settle

    const Stereo a = impulse (*plain, 22050);
    const Stereo b = impulse (*quiet, 22050);

    // The early sound drops, the reverb (fed before the levels) stays.
    EXPECT_LT (energy (b.left, 0, 1000), 1e-3 * energy (a.left, 0, 1000));
    for (int i = 8192; i < 22050; ++i)
        ASSERT_EQ (a.left[(size_t) i], b.left[(size_t) i]) << i;
}

TEST_F (SourceReverbTest, RevSizeFadesOutClearsAndFadesIn)
{
    const int start = 8192;        // well inside the tail, past the early sound
    const int fadeBlocks = 138;    // ceil (0.1 s * 44100 / 32)

    auto control = makeReverb();
    auto faded = makeReverb();
    impulse (*control, start);
    impulse (*faded, start);

    // The same Rev Size as before still restarts the fade and clears the tail.
    set (*faded, P::revSize, 50);

    const Stereo c = render (*control, fadeBlocks * 64, [] (int, AudioBlock*) {});
    const Stereo f = render (*faded, fadeBlocks * 64, [] (int, AudioBlock*) {});

    // Fading out: each block is the control scaled by the fade gain.
    const float step = 32.0f / (0.1f * 44100.0f);
    for (int block : { 0, 20, 69, 120 })
    {
        const float gain = 1.0f - (float) (block + 1) * step;
        for (int i = block * 32; i < block * 32 + 32; ++i)
            ASSERT_NEAR (f.left[(size_t) i], gain * c.left[(size_t) i], 1e-6f) << block;
    }

    // At the bottom the network is rebuilt empty: the fade-in brings silence.
    EXPECT_GT (energy (c.left, fadeBlocks * 32), 1e-6);
    EXPECT_LT (energy (f.left, (fadeBlocks + 1) * 32) + energy (f.right, (fadeBlocks + 1) * 32), 1e-30)
        << "only the last of the early diffusers' ringing remains";
}

TEST_F (SourceReverbTest, EarlySoundContinuesThroughTheSizeFade)
{
    auto control = makeReverb();
    auto faded = makeReverb();
    set (*faded, P::revSize, 80);
    const Stereo a = impulse (*control, 4096);
    const Stereo b = impulse (*faded, 4096);

    // Until the diffuse reverb arrives (its shortest channel delay is over
    // 1000 samples), the two are the same sound.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (a.left[(size_t) i], b.left[(size_t) i]) << i;
    EXPECT_GT (energy (a.left, 0, 1000), 0.1);
}

// The network's and the units' lines are kept from block to block as the
// passes take them: a value that changes them (their gains, lengths, taps or
// decay) must act from the next block as if it had been set before. Rev Size rebuilds the network at
// a restart (as the engine gives it, silent) or at its fade's bottom.
TEST_F (SourceReverbTest, ValuesChangedWhileRunningActAsIfSetBefore)
{
    struct Change
    {
        P parameter;
        float value;
        bool restart;
    };
    const Change changes[] = { { P::revDiffuse, 40.0f, false }, { P::hiSoften, 40.0f, false },
                               { P::time, 5.0f, false }, { P::revSize, 80.0f, true },
                               { P::space, (float) cinema, false }, { P::earlyStop, 30.0f, false } };
    const auto runSilence = [] (SourceReverb& reverb) { render (reverb, 100 * 32, [] (int, AudioBlock*) {}); };
    for (const auto& change : changes)
    {
        auto changed = makeReverb();
        auto fromStart = makeReverb();
        set (*fromStart, change.parameter, change.value);
        if (change.restart)
            fromStart->restart();
        runSilence (*changed);
        runSilence (*fromStart);
        set (*changed, change.parameter, change.value);
        if (change.restart)
        {
            changed->restart();
            fromStart->restart();
        }

        const Stereo heard = impulse (*changed, 8192, true);
        const Stereo expected = impulse (*fromStart, 8192, true);
        EXPECT_EQ (heard.left, expected.left) << change.parameter;
        EXPECT_EQ (heard.right, expected.right) << change.parameter;
        EXPECT_GT (energy (heard.left, 4096), 1e-4) << change.parameter;
    }
}

// While the channels' blocks are kept, the lines take their places only
// when the blocks are forgotten (by any value that touches the lines, here
// Rev Diffuse set again every block) or before a host block: a reverb
// forgetting them every block, the blocks made again from the lines, sounds
// as one that keeps them.
TEST_F (SourceReverbTest, ForgettingTheLineBlocksEveryBlockKeepsTheSound)
{
    constexpr float diffuse = 20.0f;
    constexpr int hostBlock = 512;
    auto kept = makeReverb();
    auto forgetting = makeReverb();
    for (auto* reverb : { kept.get(), forgetting.get() })
        set (*reverb, P::revDiffuse, diffuse);

    const auto play = [] (SourceReverb& reverb, bool forget) {
        unsigned seed = 1;
        return render (reverb, 16384, [&] (int n, AudioBlock* in) {
            if (forget)
                set (reverb, P::revDiffuse, diffuse);
            if (n % hostBlock == 0)
                reverb.prefetch (hostBlock);
            for (int c = 0; c < 2 && n < 4096; ++c)
                for (int i = 0; i < 32; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    in[c][i] = (float) (seed >> 8) / 8388608.0f - 1.0f;
                }
        });
    };
    const Stereo heard = play (*forgetting, true);
    const Stereo expected = play (*kept, false);
    EXPECT_EQ (heard.left, expected.left);
    EXPECT_EQ (heard.right, expected.right);
    EXPECT_GT (energy (expected.left, 8192), 1e-4);
}

// A rate changed and changed back while running (the lines grown for the
// higher one and kept so, at the same delays) leaves the sound as it was.
TEST_F (SourceReverbTest, RateChangedAndBackWhileRunningKeepsTheSound)
{
    auto changed = makeReverb();
    auto kept = makeReverb();
    render (*changed, 100 * 32, [] (int, AudioBlock*) {});
    render (*kept, 100 * 32, [] (int, AudioBlock*) {});
    changed->prepare (88200.0f, 2, 2);
    changed->prepare (44100.0f, 2, 2);

    const Stereo heard = impulse (*changed, 8192, true);
    const Stereo expected = impulse (*kept, 8192, true);
    EXPECT_EQ (heard.left, expected.left);
    EXPECT_EQ (heard.right, expected.right);
}

// Every reset leaves nothing of what ran before it, however often it comes.
TEST_F (SourceReverbTest, ResetsLeaveNothingOfWhatRan)
{
    unsigned seed = 1;
    const auto noise = [&seed] (int, AudioBlock* in) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 32; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                in[c][i] = (float) (seed >> 8) / 8388608.0f - 1.0f;
            }
    };
    auto played = makeReverb();
    auto quiet = makeReverb();
    for (int round = 0; round < 2; ++round)
    {
        render (*played, 100 * 32, noise);
        render (*quiet, 100 * 32, [] (int, AudioBlock*) {});
        played->reset();
        quiet->reset();
    }

    const Stereo heard = impulse (*played, 8192, true);
    const Stereo expected = impulse (*quiet, 8192, true);
    EXPECT_EQ (heard.left, expected.left);
    EXPECT_EQ (heard.right, expected.right);
}

TEST_F (SourceReverbTest, OneOutputFoldsTheSourceToTheLeft)
{
    SourceReverb reverb;
    reverb.prepare (48000.0f, 2, 1);
    reverb.reset();
    silenceReverb (reverb);
    set (reverb, P::earlyStart, 100);
    set (reverb, P::sourceLRadial, 100);

    AudioBlock in[2], out[2];
    std::vector<float> left;
    for (int n = 0; n < 512; n += 32)
    {
        in[0].clear();
        in[0][0] = n == 0 ? 1.0f : 0.0f;
        out[1].fill (1);
        reverb.process (out, in, 0);
        left.insert (left.end(), out[0].data(), out[0].data() + 32);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (out[1][i], 1.0f) << "the right output is not written";
    }

    // Radial +100 becomes -|1|: the direct sound is at full gain on the left,
    // the direct spread making it 1.2 times as late (138 -> 165 at 44.1 kHz,
    // 180 at 48 kHz), behind the shortest predelay (34 samples at 48 kHz).
    EXPECT_EQ (firstNonZero (left), 180 + 34);
    EXPECT_NEAR (sum (left, 214, 214 + 24), 0.7, 0.01);
}

TEST_F (SourceReverbTest, SpaceTablesKeepTheirLayout)
{
    // Taps with a non-zero gain and window lengths of lists 1 to 4.
    const int counts[numSourceSpaces][4] = {
        { 16, 16, 12, 12 }, { 16, 16, 12, 12 }, { 16, 16, 12, 12 }, { 11, 11, 7, 8 }, { 13, 13, 12, 12 },
        { 16, 16, 12, 12 }, { 10, 11, 7, 10 }, { 16, 16, 12, 12 }, { 16, 16, 9, 10 }, { 16, 16, 12, 12 }
    };
    const int windows[numSourceSpaces][4] = {
        { 1360, 1295, 1199, 1311 }, { 7400, 7320, 7822, 7969 }, { 9835, 9223, 11538, 9232 },
        { 4920, 4480, 5192, 5500 }, { 12250, 11477, 11400, 10873 }, { 2883, 2828, 3233, 3140 },
        { 1675, 1690, 1398, 1507 }, { 12764, 12564, 18852, 18752 }, { 8451, 9419, 7739, 8193 },
        { 9022, 9201, 8192, 8636 }
    };

    auto listEnergy = [] (const SourceSpace& s, int list)
    {
        double e = 0;
        for (int i = 0; i < SourceSpace::listLength (list); ++i)
            e += (double) s.taps (list)[i].gain * s.taps (list)[i].gain;
        return e;
    };

    for (int space = 0; space < numSourceSpaces; ++space)
    {
        const SourceSpace& s = sourceSpaces[space];
        for (int list = 0; list < 4; ++list)
        {
            const auto where = ::testing::Message() << s.name << ", list " << list + 1;
            const SourceSpaceTap* taps = s.taps (list);
            const int n = counts[space][list];
            EXPECT_EQ (s.tapCounts[list], n) << where;
            EXPECT_EQ (s.windowLength (list), windows[space][list]) << where;
            EXPECT_EQ (taps[n - 1].delay, windows[space][list]) << where << ": the last tap is the window";

            for (int i = 0; i < n; ++i)
            {
                EXPECT_NE (taps[i].gain, 0.0f) << where << ", tap " << i;
                EXPECT_GT (taps[i].delay, 0) << where;
                if (i > 0)
                {
                    EXPECT_GT (taps[i].delay, taps[i - 1].delay) << where << ", tap " << i;
                }
            }
            for (int i = n; i < SourceSpace::listLength (list); ++i)
            {
                EXPECT_EQ (taps[i].delay, windows[space][list]) << where << ": filling";
                EXPECT_EQ (taps[i].gain, 0.0f) << where << ": filling";
            }

            // The list levels alone set the loudness: no list far hotter or
            // quieter than the measured Booth's.
            const double ratio = listEnergy (s, list) / listEnergy (sourceSpaces[booth], list);
            EXPECT_GT (ratio, 0.4) << where;
            EXPECT_LT (ratio, 1.6) << where;

            // With the largest reflection shift the taps stay well inside the
            // 32768-sample source line.
            const double reflection = (list & 1) == 0 ? s.baseLeftReflection : s.baseRightReflection;
            const double shift = ((1.0 + s.reflectionShift) * 1.25 - 1.0) * reflection * (list < 2 ? 1.0 : 0.7);
            EXPECT_LT (windows[space][list] + shift, 19000.0) << where;
        }
    }

    // The measured data is held exactly.
    EXPECT_EQ (sourceSpaces[booth].list1[0].delay, 92);
    EXPECT_EQ (sourceSpaces[booth].list1[0].gain, -0.15f);
    EXPECT_EQ (sourceSpaces[booth].list2[15].delay, 1295);
    EXPECT_EQ (sourceSpaces[booth].list4[5].gain, -0.06f);
    EXPECT_EQ (sourceSpaces[cinema].list1[2].delay, 1785);
    EXPECT_EQ (sourceSpaces[cinema].list1[2].gain, 0.24f);
    EXPECT_STREQ (sourceSpaces[9].name, "Venice Hall");
}

// Runs without the flushing fixture: what it checks is the numbers themselves.
TEST (SourceReverbDenormals, SilencedSourcesStayClearOfDenormals)
{
    SourceReverb reverb;
    silenceReverb (reverb);
    set (reverb, P::sourceLLevel, -20);
    reverb.setParameterNormalValue (P::sourceRLevel, 0.0f, 0); // off

    // A burst, then the engine's noise floor while Early Level falls to off:
    // the early sound must fade into the noise floor, never into denormal
    // numbers (which some recursions keep forever, at many times the cost).
    AudioBlock in[2], out[2];
    int subnormal = 0;
    for (int b = 0; b < 3000; ++b)
    {
        if (b == 100)
            reverb.setParameterNormalValue (P::earlyLevel, 0.0f, 0);
        for (int c = 0; c < 2; ++c)
        {
            in[c].copyFrom (noiseFloorBlock());
            if (b < 100)
                for (int i = 0; i < 32; ++i)
                    in[c][i] += nextNoiseSample();
        }
        reverb.process (out, in, 0);
        if (b >= 2000)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 32; ++i)
                    subnormal += std::fpclassify (out[c][i]) == FP_SUBNORMAL ? 1 : 0;
    }
    EXPECT_EQ (subnormal, 0);
}
