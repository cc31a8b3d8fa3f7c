/*
 * Checks the multi-reverb container: parameter forwarding to hall, plate, room and inverse, the
 * enable mask, the switch crossfade, dry and level laws, the envelope-driven tilt, EQ design, rate
 * reduction, mono I/O and selection from another thread. Most tests build the container with
 * spyFactory, so each slot holds a SpyReverb that records what reaches it and copies input to
 * output. Tests then read the spies, or the container's own state such as fade state, gate, tilt,
 * EQ coefficients and rate factor. Blocks carries one stereo block pair through repeated process
 * calls. selectAndSettle lets a selection finish before a test measures.
 */
#include "dsp-library/reverbs/MultiReverb.h"
#include "engine/dsp/MasterGateEqRows.h"

#include "engine/HallReverb.h"
#include "engine/InverseReverb.h"
#include "engine/PlateReverb.h"
#include "dsp-library/reverbs/ReverbFactories.h"
#include "engine/RoomReverb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    // A stand-in reverb with the real reverb's parameter table: it records
    // what reaches it and passes its input through, so that the container's
    // own paths can be measured exactly.
    struct SpyReverb final : ReverbAlgorithm
    {
        // Gives the spy the parameter table of the reverb of that kind, so findParameter and table
        // names resolve as on the real reverb; any kind other than hall, plate or room gets the
        // inverse table.
        explicit SpyReverb (int kind)
        {
            switch (kind)
            {
                case MultiReverb::hall:  setParameterTable (HallReverb::parameterTable, HallReverb::numParameters); break;
                case MultiReverb::plate: setParameterTable (PlateReverb::parameters, PlateReverb::numParameters); break;
                case MultiReverb::room:  setParameterTable (RoomReverb::parameters, RoomReverb::numParameters); break;
                default:                 setParameterTable (InverseReverb::parameters, InverseReverb::numParameters); break;
            }
        }

        // Counts resets so a test can see when the container restarts a reverb during a switch.
        void reset() override { ++resets; }
        // Keeps the rate the container prepares this reverb at, which the rate test compares with
        // the host rate divided by the rate factor.
        void prepare (float rate, int, int) override { preparedRate = rate; }
        // Keeps every forwarded tempo in order, so a test can tell whether a repeated or zero
        // tempo was passed on.
        void setTempo (float bpm) override { tempos.push_back (bpm); }
        // Copies both channels unchanged and counts the block, so anything else in the output
        // comes from the container's own paths.
        void process (AudioBlock* output, const AudioBlock* input, int) override
        {
            output[0].copyFrom (input[0]);
            output[1].copyFrom (input[1]);
            ++blocks;
        }

        // Records only the index and user value; the third argument is ignored. Tests look the
        // index up in this spy's table to see which named parameter a forwarded index reached.
        void applyParameter (int index, float user, float) override { applied.emplace_back (index, user); }

        int resets = 0;
        int blocks = 0;
        float preparedRate = 0.0f;
        std::vector<float> tempos;
        std::vector<std::pair<int, float>> applied;
    };

    // Passed to each container in place of the real factory, so every reverb the container creates
    // is a SpyReverb.
    std::unique_ptr<ReverbAlgorithm> spyFactory (int kind) { return std::make_unique<SpyReverb> (kind); }

    // The cast holds only for containers built with spyFactory.
    SpyReverb& spy (MultiReverb& container, int kind) { return *static_cast<SpyReverb*> (container.getAlgorithm (kind)); }

    struct Blocks
    {
        // fill writes only in, and run reuses the same input for every block, so out holds the
        // last block's result.
        AudioBlock in[2], out[2];

        void fill (float left, float right)
        {
            for (int i = 0; i < AudioBlock::size; ++i)
            {
                in[0][i] = left;
                in[1][i] = right;
            }
        }

        void run (MultiReverb& container, int count)
        {
            for (int b = 0; b < count; ++b)
                container.process (out, in, 0);
        }
    };

    // Selects a slot and runs the switch to its end.
    void selectAndSettle (MultiReverb& container, int slot)
    {
        Blocks blocks;
        container.setParameterUserValue (MultiReverb::algorithm, (float) slot, 0);
        // 2000 blocks cover the 206 fade-out and 207 fade-in blocks measured below; a failed
        // assertion only leaves this helper, so the caller goes on.
        blocks.run (container, 2000);
        ASSERT_EQ (container.getSwitchFadeState(), 0);
    }
}

TEST (MultiReverb, ForwardedIndicesFollowEachReverbsRemapRow)
{
    // The named entries of the four rows; null where the row is unused.
    const char* const names[MultiReverb::numKinds][MultiReverb::numForwarded] = {
        { "Time", "Size", "Diffusion", "Shape", "Spread", "Predelay", "FB Left", "FB Right", "Spin", "Wander",
          "Low", "Low Freq", "High", "High Freq", "Damping", "Low Cut", "Predelay Sync", "Predelay BPM", nullptr, nullptr },
        { "Time", "Size", "Diffusion", "Shape", "Motion", "Low", "Low Freq", "High", "High Freq", "RtHC",
          "Predelay", "Regen", "Predelay Sync", "Predelay BPM" },
        { "Time", "Size", "Diffusion", "Decay", "Predelay", "Spin", "Wander", "Low", "High", "Damping",
          "Predelay Sync", "Predelay BPM" },
        { "Time", "Diffusion", "Predelay", "Spin", "Wander", "Low", "High", "Predelay Sync", "Predelay BPM" },
    };

    // Rows shorter than numForwarded are null-filled by the initialiser, so every entry past a
    // row's last name is checked as unused.
    for (int kind = 0; kind < MultiReverb::numKinds; ++kind)
    {
        // Mask 1 << kind enables one reverb: hall 1, plate 2, room 4, inverse 8.
        MultiReverb container (1 << kind, spyFactory);
        auto& target = spy (container, kind);
        const auto* table = target.getParameterTable();

        for (int i = 0; i < MultiReverb::numForwarded; ++i)
        {
            SCOPED_TRACE (::testing::Message() << "kind " << kind << ", entry " << i);
            target.applied.clear();
            const int index = MultiReverb::firstForwarded + i;

            // A query changes nothing, wherever it lands.
            container.setParameterUserValue (index, 1.0f, 1);
            EXPECT_TRUE (target.applied.empty());

            // A third argument of 0 applies the value, unlike the query above.
            const float normal = container.setParameterUserValue (index, 1.0f, 0);
            if (names[kind][i] == nullptr)
            {
                // The row's unused tail reaches nothing (not "Time").
                EXPECT_EQ (normal, -1.0f);
                // Both setters return -1 for an unused entry, as they do for an index outside the
                // parameter range.
                EXPECT_EQ (container.setParameterNormalValue (index, 0.25f, 0), -1.0f);
                EXPECT_TRUE (target.applied.empty());
                continue;
            }

            ASSERT_EQ (target.applied.size(), 1u);
            // Compared by name through the index the spy received, so each forwarded index must
            // land on the parameter its row names.
            EXPECT_STREQ (table[target.applied[0].first].name, names[kind][i]);

            target.applied.clear();
            container.setParameterNormalValue (index, 0.5f, 0);
            ASSERT_EQ (target.applied.size(), 1u);
            EXPECT_STREQ (table[target.applied[0].first].name, names[kind][i]);
        }
    }
}

TEST (MultiReverb, EveryReverbGivesItsWetSignalOnly)
{
    MultiReverb container (MultiReverb::allAlgorithms, spyFactory);
    for (int kind : { MultiReverb::hall, MultiReverb::plate, MultiReverb::room, MultiReverb::inverse })
    {
        const auto& reverb = spy (container, kind);
        // Construction alone gives each reverb exactly two values, Wet 100 then Dry 0, so each
        // reverb's output is wet only.
        ASSERT_EQ (reverb.applied.size(), 2u) << kind;
        EXPECT_EQ (reverb.applied[0], std::make_pair (reverb.findParameter ("Wet"), 100.0f));
        EXPECT_EQ (reverb.applied[1], std::make_pair (reverb.findParameter ("Dry"), 0.0f));
    }
}

TEST (MultiReverb, RefusesIndicesAndMasksOutsideTheLiveRanges)
{
    MultiReverb container (MultiReverb::allAlgorithms, spyFactory);
    auto& hall = spy (container, MultiReverb::hall);
    hall.applied.clear();

    // Each index is refused by both setters with -1 and reaches no reverb.
    for (int index : { -1, (int) MultiReverb::numParameters, 121, 142, 100000 })
    {
        EXPECT_EQ (container.setParameterUserValue (index, 0.5f, 0), -1.0f) << index;
        EXPECT_EQ (container.setParameterNormalValue (index, 0.5f, 0), -1.0f) << index;
    }
    EXPECT_TRUE (hall.applied.empty());

    // Mask 0 enables nothing, and 16, 31 and -1 each set a bit above the four kinds; the factory
    // function returns null where the constructor throws invalid_argument.
    for (int mask : { 0, 16, -1, 31 })
    {
        EXPECT_EQ (createMultiReverb (mask), nullptr) << mask;
        EXPECT_THROW (MultiReverb (mask, spyFactory), std::invalid_argument) << mask;
    }
}

TEST (MultiReverb, InformationRecordReportsTheRowsThatExist)
{
    // Mask 4 enables the room alone.
    MultiReverb container (4, spyFactory);
    ParameterTableInfo info;
    const auto* table = container.getParameterInfo (&info);

    ASSERT_EQ (info.count, MultiReverb::numParameters);
    EXPECT_EQ (info.kind, 4);
    EXPECT_EQ (info.flag, 1);
    EXPECT_EQ (table, info.table);
    for (int i = 0; i < info.count; ++i)
        EXPECT_STREQ (table[i].name, MultiReverb::parameterRows[i].name);
    EXPECT_STREQ (table[MultiReverb::eqOpt].name, "EQ Opt");
    // The Algorithm row's maximum is the enabled count minus one, here 0.
    EXPECT_EQ (table[MultiReverb::algorithm].max, 0.0f);
}

TEST (MultiReverb, MaskBitsGiveTheEnabledListInItsOrder)
{
    // Slots follow ascending mask bits: mask 12 sets bits 2 and 3, so slot 0 is the room and slot
    // 1 the inverse.
    const struct { int mask; std::vector<int> kinds; } cases[] = {
        { 1, { MultiReverb::hall } },
        { 2, { MultiReverb::plate } },
        { 5, { MultiReverb::hall, MultiReverb::room } },
        { 12, { MultiReverb::room, MultiReverb::inverse } },
        { 15, { MultiReverb::hall, MultiReverb::plate, MultiReverb::room, MultiReverb::inverse } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mask);
        MultiReverb container (c.mask, spyFactory);
        ASSERT_EQ (container.getNumEnabled(), (int) c.kinds.size());
        for (int slot = 0; slot < (int) c.kinds.size(); ++slot)
            EXPECT_EQ (container.getEnabledKind (slot), c.kinds[(size_t) slot]);
        // Mask 5 enables two reverbs, so the maximum is 1.
        EXPECT_EQ (container.getParameterTable()[MultiReverb::algorithm].max, (float) c.kinds.size() - 1.0f);

        // The highest value selects the last enabled reverb; beyond it is clamped.
        selectAndSettle (container, 3);
        EXPECT_EQ (container.getCurrentKind(), c.kinds.back());
    }
}

TEST (MultiReverb, TwoInstancesKeepTheirOwnAlgorithmRange)
{
    // The second container's range must not widen the first one's: selecting
    // index 3 on a hall-only container stays with the hall.
    auto hallOnly = createMultiReverb (1);
    auto all = createMultiReverbAll();
    ASSERT_NE (hallOnly, nullptr);
    ASSERT_NE (all, nullptr);

    auto& container = static_cast<MultiReverb&> (*hallOnly);
    // The return is the normal value: 0 on the hall-only container, whose range is 0 to 0, and 1
    // on the four-reverb one, where 3 tops the range; the second call only queries.
    EXPECT_EQ (container.setParameterUserValue (MultiReverb::algorithm, 3.0f, 0), 0.0f);
    EXPECT_EQ (static_cast<MultiReverb&> (*all).setParameterUserValue (MultiReverb::algorithm, 3.0f, 1), 1.0f);

    Blocks blocks;
    blocks.in[0][0] = 1.0f;
    // 500 blocks exceed both fades, so a switch, if one had started, would have completed.
    blocks.run (container, 500);
    EXPECT_EQ (container.getCurrentKind(), MultiReverb::hall);
}

TEST (MultiReverb, EachRealReverbGivesAFiniteTailAtEveryReducedRate)
{
    for (float rate : { 44100.0f, 88200.0f, 176400.0f })
    {
        auto made = createMultiReverbAll();
        auto& container = static_cast<MultiReverb&> (*made);
        container.prepare (rate, 2, 2);
        // Dry at -1000 dB leaves only the wet path of the real reverbs; each slot is settled and
        // reset before a one-sample impulse on both channels.
        container.setParameterUserValue (MultiReverb::dryLevel, -1000.0f, 0);

        for (int slot = 0; slot < 4; ++slot)
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, slot " << slot);
            selectAndSettle (container, slot);
            container.reset();

            Blocks blocks;
            blocks.in[0][0] = blocks.in[1][0] = 1.0f;
            container.process (blocks.out, blocks.in, 0);
            blocks.fill (0.0f, 0.0f);

            double energy = 0.0;
            // The loop runs rate / 32 * 0.5 blocks: 689 at 44100 Hz.
            for (int b = 0; b < (int) (rate / 32.0f * 0.5f); ++b)
            {
                container.process (blocks.out, blocks.in, 0);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < AudioBlock::size; ++i)
                    {
                        // Stops the test at the first non-finite sample; the energy check then
                        // asks that the tail is not silent.
                        ASSERT_TRUE (std::isfinite (blocks.out[ch][i]));
                        energy += (double) blocks.out[ch][i] * blocks.out[ch][i];
                    }
            }
            EXPECT_GT (energy, 1.0e-6);
        }
    }
}

TEST (MultiReverb, SwitchFadesTwoHundredSevenBlocksEachWay)
{
    MultiReverb container (3, spyFactory); // hall and plate
    Blocks blocks;
    // Taken as a baseline, so only resets caused by the switch are counted.
    const int platesResets = spy (container, MultiReverb::plate).resets;

    container.setParameterUserValue (MultiReverb::algorithm, 1.0f, 0);
    EXPECT_EQ (spy (container, MultiReverb::plate).resets, platesResets); // restarted on the audio thread, not here

    int fadingOut = 0, fadingIn = 0;
    // Each block's state is read after it runs: 1 while fading out, 2 while fading in, 0 once
    // idle.
    for (int b = 0; b < 1000; ++b)
    {
        blocks.run (container, 1);
        if (container.getSwitchFadeState() == 1) ++fadingOut;
        if (container.getSwitchFadeState() == 2) ++fadingIn;
    }
    // The swap happens in the 207th block, which already fades in.
    EXPECT_EQ (fadingOut, 206);
    EXPECT_EQ (fadingIn, 207);
    EXPECT_EQ (container.getCurrentKind(), MultiReverb::plate);
    // The incoming plate is reset exactly once, at the swap.
    EXPECT_EQ (spy (container, MultiReverb::plate).resets, platesResets + 1);

    // Selecting the current reverb starts no fade and resets nothing.
    container.setParameterUserValue (MultiReverb::algorithm, 1.0f, 0);
    blocks.run (container, 1);
    EXPECT_EQ (container.getSwitchFadeState(), 0);
    EXPECT_EQ (spy (container, MultiReverb::plate).resets, platesResets + 1);
}

TEST (MultiReverb, LevelAndBalanceLaws)
{
    // The table fits left = min(1, 2(1 - p)) and right = min(1, 2p): at p = 0.25, left is 1 and
    // right 0.5.
    const struct { float position, left, right; } balances[] = {
        { 0.0f, 1.0f, 0.0f }, { 0.25f, 1.0f, 0.5f }, { 0.5f, 1.0f, 1.0f }, { 1.0f, 0.0f, 1.0f },
    };

    for (const auto& b : balances)
    {
        SCOPED_TRACE (b.position);
        MultiReverb container (1, spyFactory);
        container.setParameterUserValue (MultiReverb::wetLevel, -1000.0f, 0); // normal 0: silent
        container.setParameterUserValue (MultiReverb::dryLevel, -6.0f, 0);
        container.setParameterUserValue (MultiReverb::inLevel, 6.0f, 0);
        // The expected values below have the left input panned by position and the right input
        // held fully right by pan 1.
        container.setParameterUserValue (MultiReverb::dryLeftPan, b.position, 0);
        container.setParameterUserValue (MultiReverb::dryRightPan, 1.0f, 0);

        Blocks blocks;
        blocks.fill (0.5f, 0.25f);
        blocks.run (container, 500);

        // in and dry cancel to 1, so at p = 0.25 the expected left is 0.5 and right is 0.5 * 0.5 +
        // 0.25 = 0.5.
        const float in = std::pow (10.0f, 6.0f / 20.0f), dry = std::pow (10.0f, -6.0f / 20.0f);
        EXPECT_NEAR (blocks.out[0][5], dry * in * b.left * 0.5f, 1e-5f);
        EXPECT_NEAR (blocks.out[1][5], dry * in * (b.right * 0.5f + 0.25f), 1e-5f);

        // The law out of line gives what the mix applies.
        float left = -1.0f, right = -1.0f;
        // Both outputs start at -1, so a missed write shows.
        balanceGains (&left, &right, b.position);
        EXPECT_EQ (left, b.left);
        EXPECT_EQ (right, b.right);
    }

    // An input level at normal 0 silences everything.
    MultiReverb container (1, spyFactory);
    // -1000 dB maps to normal 0, the bottom of the input range.
    EXPECT_EQ (container.setParameterUserValue (MultiReverb::inLevel, -1000.0f, 0), 0.0f);
    Blocks blocks;
    blocks.fill (0.5f, 0.5f);
    blocks.run (container, 500);
    EXPECT_NEAR (blocks.out[0][3], 0.0f, 1e-30f);
    EXPECT_NEAR (blocks.out[1][3], 0.0f, 1e-30f);
}

TEST (MultiReverb, NoteLengthsSetTheSyncedGateTimes)
{
    const float rate = 44100.0f;
    for (int note = 0; note < numNoteLengths; ++note)
    {
        SCOPED_TRACE (note);
        for (float bpm : { 120.0f, 30.0f })
        {
            MultiReverb container (1, spyFactory);
            container.setTempo (bpm);
            container.setParameterUserValue (MultiReverb::releaseSync, 1.0f, 0);
            container.setParameterUserValue (MultiReverb::releaseNote, (float) note, 0);
            container.setParameterUserValue (MultiReverb::holdSync, 1.0f, 0);
            container.setParameterUserValue (MultiReverb::holdNote, (float) note, 0);
            container.setParameterUserValue (MultiReverb::attackTime, 0.01f, 0);

            // Example: note 0 is 0.125 beats; at 120 bpm that is 0.0625 s, giving a release step
            // of 32 / (44100 * 0.0625) ≈ 0.0116 and a hold of (0.01 + 0.0625) * 44100 = 3197
            // samples. At 30 bpm a 4-beat note is 8 s, clamped to a 2 s release and a 1 s hold.
            const float beats = noteLengthBeats[note];
            const float release = std::clamp (beats / bpm * 60.0f, 0.01f, 2.0f);
            const float hold = std::clamp (beats / bpm * 60.0f, 0.001f, 1.0f);
            EXPECT_FLOAT_EQ (container.getGate().getReleaseStep(), 32.0f / (rate * release));
            // The attack time set last still counts into the hold length.
            EXPECT_EQ (container.getGate().getHoldLength(), (int) ((0.01f + hold) * rate));
        }
    }
    EXPECT_FLOAT_EQ (noteLengthBeats[0], 0.125f);
    EXPECT_FLOAT_EQ (noteLengthBeats[10], 4.0f);
}

TEST (MultiReverb, TempoReachesAllFourReverbsOnlyWhenItChanges)
{
    // Mask 1 enables only the hall, yet all four spies exist and each is checked for the tempo.
    MultiReverb container (1, spyFactory);
    container.setTempo (120.0f); // the stored tempo
    container.setTempo (0.0f);   // no tempo from the host
    for (int kind = 0; kind < MultiReverb::numKinds; ++kind)
        EXPECT_TRUE (spy (container, kind).tempos.empty());

    // A new tempo reaches each reverb exactly once.
    container.setTempo (90.0f);
    for (int kind = 0; kind < MultiReverb::numKinds; ++kind)
        EXPECT_EQ (spy (container, kind).tempos, std::vector<float> { 90.0f });
}

TEST (MultiReverb, EnvelopeControlsAndTheirClamps)
{
    MultiReverb container (1, spyFactory);
    Blocks blocks;

    // Before "EQ Opt" is ever set the tilt is the fixed 0.74 shelf.
    blocks.fill (1.0f, 1.0f);
    blocks.run (container, 50);
    // No prepare call is made, and the expected shelf is designed at 44100 Hz to match the
    // container exactly.
    FirstOrderFilter expected {};
    expected.setSampleRate (44100.0f);
    expected.setHighShelf (2800.0f, 0.74f);
    EXPECT_EQ (container.getTilt (0).getB0(), expected.getB0());
    EXPECT_EQ (container.getTilt (1).getA1(), expected.getA1());

    // All three options at 100 turn level and decay tracking on and set the exponents and scales
    // checked below.
    container.setParameterUserValue (MultiReverb::levelOpt, 100.0f, 0);
    container.setParameterUserValue (MultiReverb::decayOpt, 100.0f, 0);
    container.setParameterUserValue (MultiReverb::eqOpt, 100.0f, 0);
    auto c = container.getEnvelopeControls();
    EXPECT_TRUE (c.levelOn && c.decayOn);
    EXPECT_FLOAT_EQ (c.levelExponent, 1.0f);
    EXPECT_NEAR (c.levelScale, 5.623f, 1e-3f);
    EXPECT_FLOAT_EQ (c.decayExponent, 0.36f);
    EXPECT_NEAR (c.decayScale, 2.818f, 1e-3f);
    EXPECT_FLOAT_EQ (c.eqExponent, 1.0f);
    EXPECT_FLOAT_EQ (c.eqScale, 10.0f);

    // A loud input pushes the tilt to its ceiling, silence to its floor.
    blocks.run (container, 200);
    expected.setHighShelf (2800.0f, 2.7f);
    EXPECT_EQ (container.getTilt (0).getB0(), expected.getB0());
    blocks.fill (0.0f, 0.0f);
    blocks.run (container, 10000); // the release's time constant is 551 blocks
    // The envelope stops at a floor of 1e-5 instead of reaching zero, and the tilt sits at its 0.2
    // floor.
    EXPECT_FLOAT_EQ (container.getEnvelope(), 1.0e-5f);
    expected.setHighShelf (2800.0f, 0.2f);
    EXPECT_EQ (container.getTilt (0).getB0(), expected.getB0());

    // Zero for both options turns level and decay tracking off.
    container.setParameterUserValue (MultiReverb::levelOpt, 0.0f, 0);
    container.setParameterUserValue (MultiReverb::decayOpt, 0.0f, 0);
    c = container.getEnvelopeControls();
    EXPECT_FALSE (c.levelOn || c.decayOn);
}

TEST (MultiReverb, EqBandsAreShelvesPassFiltersOrPeaksByQ)
{
    // Q picks the design: 0.2 gives shelves, 20 gives pass filters with Q 1.42, 2 gives a peak at
    // that Q; band 1 takes the low shelf or high pass, band 2 the high shelf or low pass.
    const struct { float q; int design; } cases[] = { { 0.2f, 0 }, { 20.0f, 1 }, { 2.0f, 2 } };

    for (const auto& c : cases)
        for (int band = 0; band < 2; ++band)
        {
            SCOPED_TRACE (::testing::Message() << "Q " << c.q << ", band " << band);
            MultiReverb container (1, spyFactory);
            container.setParameterUserValue (MultiReverb::eqOn, 1.0f, 0);
            const int base = band == 0 ? MultiReverb::band1Gain : MultiReverb::band2Gain;
            container.setParameterUserValue (base, 6.0f, 0);
            // Each band's parameters run gain, frequency, Q from its first index.
            container.setParameterUserValue (base + 1, 1000.0f, 0);
            container.setParameterUserValue (base + 2, c.q, 0);

            BiquadFilter expected {};
            expected.setSampleRate (44100.0f);
            if (c.design == 0 && band == 0) expected.setLowShelf (6.0f, 1000.0f, 0.7f, 0.7f);
            if (c.design == 0 && band == 1) expected.setHighShelf (6.0f, 1000.0f, 0.7f, 0.7f);
            if (c.design == 1 && band == 0) expected.setHighPass (1000.0f, 1.42f);
            if (c.design == 1 && band == 1) expected.setLowPass (1000.0f, 1.42f);
            if (c.design == 2) expected.setPeak (6.0f, 1000.0f, c.q);

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto got = container.getEqBand (band, ch).getCoefficients();
                const auto want = expected.getCoefficients();
                // Compared bit for bit, so both channels must hold exactly what a freshly set
                // filter computes.
                EXPECT_EQ (std::memcmp (&got, &want, sizeof got), 0) << "channel " << ch;
            }

            // With EQ off each band passes its input: b0 is 1 and the other coefficients are 0.
            container.setParameterUserValue (MultiReverb::eqOn, 0.0f, 0);
            const auto off = container.getEqBand (band, 1).getCoefficients();
            EXPECT_EQ (off.b0, 1.0f);
            EXPECT_EQ (off.b1 + off.b2 + off.a1 + off.a2, 0.0f);
        }
}

TEST (MultiReverb, RateFactorsAndTheReducedPathsDelay)
{
    // Expected wet-path delay in samples: the blocks gathered before the
    // reverb runs, the decimator's FIR and the interpolator's two input samples.
    const struct { float rate; int factor; double delay; } cases[] = {
        { 44100.0f, 1, 0.0 }, { 88199.0f, 1, 0.0 }, { 88200.0f, 2, 32.0 + 11.5 + 4.0 },
        { 96000.0f, 2, 32.0 + 11.5 + 4.0 }, { 176400.0f, 4, 96.0 + 31.5 + 8.0 }, { 192000.0f, 4, 96.0 + 31.5 + 8.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        MultiReverb container (1, spyFactory);
        container.prepare (c.rate, 2, 2);
        ASSERT_EQ (container.getRateFactor(), c.factor);
        // The reverb runs at the reduced rate, e.g. 88200 / 2 = 44100 Hz.
        EXPECT_EQ (spy (container, MultiReverb::hall).preparedRate, c.rate / (float) c.factor);

        container.setParameterUserValue (MultiReverb::dryLevel, -1000.0f, 0);
        selectAndSettle (container, 0);
        container.reset();

        // The spy passes its input through, so the wet path's impulse
        // response peaks at the path's own delay.
        Blocks blocks;
        std::vector<float> response;
        // 16 blocks of the left channel after a one-sample impulse; the peak must fall from one
        // sample before to three after the expected delay.
        for (int b = 0; b < 16; ++b)
        {
            blocks.fill (0.0f, 0.0f);
            if (b == 0)
                blocks.in[0][0] = 1.0f;
            container.process (blocks.out, blocks.in, 0);
            response.insert (response.end(), blocks.out[0].data(), blocks.out[0].data() + AudioBlock::size);
        }
        const int peak = (int) (std::max_element (response.begin(), response.end()) - response.begin());
        EXPECT_GE (peak, c.delay - 1.0);
        EXPECT_LE (peak, c.delay + 3.0);
    }
}

TEST (MultiReverb, OneInputFeedsBothSidesAndOneOutputWritesTheLeftOnly)
{
    MultiReverb container (1, spyFactory);
    // One input and one output channel.
    container.prepare (44100.0f, 1, 1);
    container.setParameterUserValue (MultiReverb::wetLevel, -1000.0f, 0);
    container.setParameterUserValue (MultiReverb::dryLeftPan, 0.0f, 0);
    container.setParameterUserValue (MultiReverb::dryRightPan, 0.0f, 0);

    Blocks blocks;
    blocks.fill (0.5f, 7.0f); // the right block is not an input
    for (int b = 0; b < 500; ++b)
    {
        // The right output is preset each block so any write to it would show.
        for (int i = 0; i < AudioBlock::size; ++i)
            blocks.out[1][i] = 123.0f;
        container.process (blocks.out, blocks.in, 0);
    }
    EXPECT_NEAR (blocks.out[0][7], 1.0f, 1e-5f); // left plus left
    EXPECT_EQ (blocks.out[1][7], 123.0f);
}

TEST (MultiReverbConcurrency, SelectionFromAnotherThreadIsTakenByTheAudioThread)
{
    MultiReverb container (MultiReverb::allAlgorithms, spyFactory);
    std::atomic<bool> done { false };
    constexpr int lastSlot = 2;

    // The chooser sweeps slots 0 to 3 while the audio thread keeps processing, then makes a last
    // selection through selectAlgorithm.
    std::thread chooser ([&] {
        for (int i = 0; i < 20000; ++i)
            container.setParameterUserValue (MultiReverb::algorithm, (float) (i % 4), 0);
        container.selectAlgorithm (lastSlot);
        done = true;
    });

    Blocks blocks;
    blocks.fill (0.1f, 0.1f);
    while (! done)
        blocks.run (container, 1);
    chooser.join();

    // 1000 more blocks let the last switch finish before the check.
    blocks.run (container, 1000);
    EXPECT_EQ (container.getSwitchFadeState(), 0);
    EXPECT_EQ (container.getCurrentKind(), container.getEnabledKind (lastSlot));
}
