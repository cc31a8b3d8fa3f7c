/*
 * Tests the adapters that let a host call with any number of samples while the algorithm processes
 * fixed blocks, and also the parameter cache. CountingAlgorithm copies its two inputs straight to
 * its outputs, so any difference between input and output comes from the adapter's buffering.
 * RampRun feeds a ramp whose values equal their sample index, so each output value shows which
 * input sample it came from. The tests expect 64-sample calls to pass through as two blocks
 * without delay, and other sizes to switch to a queued path that delays the stream by exactly 32
 * samples. BlockingAdapter owns its algorithm; PlainBlockingAdapter only refers to one.
 */
#include "dsp-library/hosting/BlockingAdapter.h"
#include "dsp-library/hosting/ParameterValueCache.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace
{
    // The conversion checks rely on these ranges: Time 0..10 maps user 5 to normal 0.5, and Wet
    // 0..100 maps normal 0.25 to 25. Bias has no unit text.
    const ParameterDescriptor fakeTable[] = {
        { ParameterDescriptor::Curve::linear, 0.0f, 10.0f, "Time", "Sec" },
        { ParameterDescriptor::Curve::linear, -1.0f, 1.0f, "Bias", nullptr },
        { ParameterDescriptor::Curve::linear, 0.0f, 100.0f, "Wet", "%" },
    };

    // Passes its input pair through and counts what it is asked to do.
    class CountingAlgorithm : public ReverbAlgorithm
    {
    public:
        // destroyed, when given, is set by the destructor, so a test can see when the owner
        // deletes the algorithm; withTable false leaves it without a parameter table.
        explicit CountingAlgorithm (bool* destroyed = nullptr, bool withTable = true) : destroyed (destroyed)
        {
            if (withTable)
                setParameterTable (fakeTable, 3);
        }
        ~CountingAlgorithm() override
        {
            if (destroyed != nullptr)
                *destroyed = true;
        }

        void reset() override { ++resets; }
        void prepare (float rate, int ins, int outs) override { preparedRate = rate; preparedIns = ins; preparedOuts = outs; }
        void setTempo (float bpm) override { tempo = bpm; }
        // Identity on channels 0 and 1 with the int argument unused, so output differs from input
        // only by what the adapter does.
        void process (AudioBlock* output, const AudioBlock* input, int) override
        {
            ++blocks;
            output[0].copyFrom (input[0]);
            output[1].copyFrom (input[1]);
        }

        // Counters and last-seen arguments, read back by the tests.
        int blocks = 0, resets = 0, preparedIns = 0, preparedOuts = 0;
        float preparedRate = 0, tempo = 0;
        bool* destroyed;
    };

    // A ramp, +t on the left and -t on the right, fed through in host blocks.
    struct RampRun
    {
        std::vector<float> outL, outR;

        template <typename Adapter>
        void feed (Adapter& adapter, int numSamples)
        {
            std::vector<float> inL ((size_t) numSamples), inR ((size_t) numSamples);
            for (int i = 0; i < numSamples; ++i)
            {
                // The ramp continues across calls through next, so sample values are absolute
                // indices.
                inL[(size_t) i] = (float) (next + i);
                inR[(size_t) i] = -(float) (next + i);
            }
            // Prefilled with 99, so any sample the adapter leaves unwritten stands out.
            std::vector<float> oL ((size_t) numSamples, 99.0f), oR ((size_t) numSamples, 99.0f);
            const float* ins[2] = { inL.data(), inR.data() };
            float* outs[2] = { oL.data(), oR.data() };
            adapter.process (outs, ins, numSamples);
            outL.insert (outL.end(), oL.begin(), oL.end());
            outR.insert (outR.end(), oR.begin(), oR.end());
            next += numSamples;
        }

        // Output sample t is input t - 32 (silence before the stream began),
        // from sample "from" on: nothing lost, repeated or reordered.
        void expectDelayedBy32From (int from) const
        {
            for (size_t t = (size_t) from; t < outL.size(); ++t)
            {
                // The first 32 outputs from from on are silence, and later output t must hold
                // input t - 32: with from 0, output 40 holds 8.
                const float expected = t < 32 + (size_t) from ? 0.0f : (float) ((int) t - 32);
                ASSERT_NEAR (outL[t], expected, 1e-6f) << "sample " << t;
                ASSERT_NEAR (outR[t], -expected, 1e-6f) << "sample " << t;
            }
        }

        void expectUndelayedUntil (int until) const
        {
            for (int t = 0; t < until; ++t)
                ASSERT_NEAR (outL[(size_t) t], (float) t, 1e-6f) << "sample " << t;
        }

        int next = 0;
    };
}

TEST (BlockingAdapter, LatencyFollowsTheHostBlocks)
{
    BlockingAdapter adapter (std::make_unique<CountingAlgorithm>());
    // A block size of -1 means unknown and reports no latency; 64 is a whole number of blocks and
    // 48 is not, so 48 reports 32.
    EXPECT_EQ (adapter.getLatencySamples (-1), 0);
    EXPECT_EQ (adapter.getLatencySamples (64), 0);
    EXPECT_EQ (adapter.getLatencySamples (48), 32);

    RampRun run;
    run.feed (adapter, 64);
    // The 64-sample call went straight through. The 10-sample call after it moves to the queued
    // path, which then reports 32 even for 64-sample calls, until reset.
    EXPECT_EQ (adapter.getLatencySamples (64), 0);
    run.feed (adapter, 10);
    EXPECT_EQ (adapter.getLatencySamples (64), 32);

    adapter.reset();
    EXPECT_EQ (adapter.getLatencySamples (64), 0);
}

TEST (BlockingAdapter, StreamIsDelayedByExactly32ForAnyBlockSizes)
{
    struct Case
    {
        const char* name;
        std::vector<int> blocks;
    };
    std::mt19937 rng (27);
    // 200 random call sizes from the fixed seed 27.
    std::uniform_int_distribution<int> size (1, 1000);
    std::vector<int> random;
    for (int i = 0; i < 200; ++i)
        random.push_back (size (rng));

    const Case cases[] = {
        { "random 1..1000", random },
        { "10, 22, 64", { 10, 22, 64, 64, 10, 22, 64 } },
        { "longer than the FIFO", { 7, 50000, 24545, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto algorithm = std::make_unique<CountingAlgorithm>();
        BlockingAdapter adapter (std::move (algorithm));
        RampRun run;
        for (int n : c.blocks)
            run.feed (adapter, n);
        run.expectDelayedBy32From (0);
    }
}

TEST (BlockingAdapter, LeftoverCoveringTheBlockIsHandedOutWithoutProcessing)
{
    auto owned = std::make_unique<CountingAlgorithm>();
    CountingAlgorithm& algorithm = *owned;
    BlockingAdapter adapter (std::move (owned));

    RampRun run;
    run.feed (adapter, 10); // 32 queued silent samples become one block; 22 are left over
    ASSERT_EQ (adapter.getDriver().getLeftover(), 22);
    const int blocksBefore = algorithm.blocks;

    run.feed (adapter, 10);
    // The second call is served from the leftover, 22 - 10 = 12, with no new block processed.
    EXPECT_EQ (adapter.getDriver().getLeftover(), 12);
    EXPECT_EQ (algorithm.blocks, blocksBefore);
    // The input of that call still queued: nothing is lost later.
    EXPECT_EQ (adapter.getDriver().getQueuedSamples(), 20);
    run.feed (adapter, 100);
    run.expectDelayedBy32From (0);
}

TEST (BlockingAdapter, SwitchFromAlignedToQueuedInsertsSilenceOnce)
{
    BlockingAdapter adapter (std::make_unique<CountingAlgorithm>());
    RampRun run;
    run.feed (adapter, 64);
    run.feed (adapter, 96);
    run.expectUndelayedUntil (160);

    // From here on the stream continues 32 samples late, with 32 samples of silence between.
    run.feed (adapter, 100);
    run.feed (adapter, 64);
    // The switch at the 100-sample call puts 32 zeros at outputs 160..191; after that, output t
    // holds input t - 32.
    for (int t = 160; t < 192; ++t)
        EXPECT_NEAR (run.outL[(size_t) t], 0.0f, 1e-6f) << t;
    for (int t = 192; t < (int) run.outL.size(); ++t)
        ASSERT_NEAR (run.outL[(size_t) t], (float) (t - 32), 1e-6f) << t;
}

TEST (PlainBlockingAdapter, SixtyFourTenSixtyFour)
{
    CountingAlgorithm algorithm;
    // Refers to an algorithm on the stack rather than owning it.
    PlainBlockingAdapter adapter (algorithm);
    RampRun run;

    run.feed (adapter, 64); // straight through: two blocks, no latency
    EXPECT_EQ (algorithm.blocks, 2);
    run.expectUndelayedUntil (64);

    run.feed (adapter, 10);
    // One 32-sample block processed for a 10-sample call leaves 22.
    EXPECT_EQ (adapter.getDriver().getLeftover(), 22);

    run.feed (adapter, 64); // through the FIFOs
    EXPECT_EQ (adapter.getLatencySamples (64), 32);
    // Input 64 appears at output 96, after 32 silent outputs.
    for (int t = 64; t < 96; ++t)
        EXPECT_NEAR (run.outL[(size_t) t], 0.0f, 1e-6f) << t;
    for (int t = 96; t < 138; ++t)
        ASSERT_NEAR (run.outL[(size_t) t], (float) (t - 32), 1e-6f) << t;
}

TEST (PlainBlockingAdapter, KeepsTheQueuedPathOnceInputWaits)
{
    // After 10 and 22 samples nothing is left over but 32 input samples wait
    // in the queue; an aligned block must not overtake them.
    CountingAlgorithm algorithm;
    PlainBlockingAdapter adapter (algorithm);
    RampRun run;
    for (int n : { 10, 22, 64, 64, 32, 5, 27, 128 })
        run.feed (adapter, n);
    run.expectDelayedBy32From (0);

    // After reset, the latency reports 0 again.
    adapter.reset();
    EXPECT_EQ (adapter.getLatencySamples (64), 0);
}

TEST (BlockingAdapter, PassesTheAlgorithmsOperationsThrough)
{
    bool destroyed = false;
    {
        auto owned = std::make_unique<CountingAlgorithm> (&destroyed);
        CountingAlgorithm& algorithm = *owned;
        BlockingAdapter adapter (std::move (owned));

        // prepare reaches the algorithm with its arguments unchanged.
        adapter.prepare (48000.0f, 1, 2);
        EXPECT_EQ (algorithm.preparedRate, 48000.0f);
        EXPECT_EQ (algorithm.preparedIns, 1);
        EXPECT_EQ (algorithm.preparedOuts, 2);

        ParameterTableInfo info;
        // The table pointer itself is returned, with the count filled into info.
        EXPECT_EQ (adapter.getParameterInfo (&info), fakeTable);
        EXPECT_EQ (info.count, 3);
        EXPECT_FLOAT_EQ (adapter.setParameterUserValue (0, 5.0f, 1), 0.5f);
        EXPECT_FLOAT_EQ (adapter.setParameterNormalValue (2, 0.25f, 1), 25.0f);
        adapter.setTempo (97.0f);
        EXPECT_EQ (algorithm.tempo, 97.0f);

        AudioBlock in[2], out[2];
        in[0].fill (1);
        // processBlock hands whole blocks straight to the algorithm, so output appears without
        // delay.
        adapter.processBlock (out, in, 0);
        EXPECT_EQ (out[0][5], 1.0f);

        adapter.setActive (0);
        EXPECT_EQ (algorithm.isActive(), 0);
        const int resets = algorithm.resets;
        adapter.reset();
        EXPECT_EQ (algorithm.resets, resets + 1);
        EXPECT_EQ (adapter.getDryMatrix(), nullptr);
        EXPECT_EQ (adapter.getMeterLevel (0), 0.0f);
        // Still owned by the adapter inside the scope; leaving the scope destroys it.
        EXPECT_FALSE (destroyed);
    }
    EXPECT_TRUE (destroyed);

    // A null algorithm is refused at construction.
    EXPECT_THROW (BlockingAdapter (nullptr), std::invalid_argument);
}

TEST (BlockingAdapter, MonoWritesOneOutputChannel)
{
    BlockingAdapter adapter (std::make_unique<CountingAlgorithm>());
    // One input and one output channel, and only one output pointer is passed.
    adapter.prepare (44100.0f, 1, 1);

    std::vector<float> in (50, 0.5f), out (50, 9.0f);
    const float* ins[1] = { in.data() };
    float* outs[1] = { out.data() };
    adapter.process (outs, ins, 50);
    adapter.process (outs, ins, 50);
    // 100 samples in two calls with 32 samples of delay: out[49] of the second call is overall
    // output 99, which holds input 67, so it is 0.5.
    EXPECT_NEAR (out[49], 0.5f, 1e-6f);
}

TEST (ParameterValueCache, OneUnknownValuePerRowAndNoLeakOnRebuild)
{
    CountingAlgorithm algorithm;
    ParameterValueCache cache;
    // One row per parameter, each starting at -1 as the value not yet known.
    ASSERT_EQ (cache.build (algorithm), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (cache[i], -1.0f);
    cache[0] = 4.0f;

    // A second build starts afresh (the vector owns the storage, so nothing leaks).
    ASSERT_EQ (cache.build (algorithm), 3);
    // The row written before the rebuild is -1 again.
    EXPECT_EQ (cache[0], -1.0f);

    CountingAlgorithm withoutTable (nullptr, false);
    // No table gives no rows, and data() returns null.
    EXPECT_EQ (cache.build (withoutTable), 0);
    EXPECT_EQ (cache.data(), nullptr);
}
