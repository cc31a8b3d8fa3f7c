// The multi-algorithm container per reverb and rate beside the bare reverb it
// runs (how many times faster than real time, stereo), with its envelope
// controls off and on (on, the reverb's decay and the wet tilt are designed
// again every block); and the morphing filters' cost per position beside a
// direct biquad design.
#include "engine/dsp/BiquadFilter.h"
#include "dsp-library/filters/MorphingFilters.h"
#include "dsp-library/reverbs/MultiReverb.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>

namespace
{
    struct Blocks
    {
        AudioBlock in[2], out[2];

        Blocks()
        {
            std::mt19937 rng (1);
            std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < AudioBlock::size; ++i)
                    in[ch][i] = dist (rng);
        }
    };

    void reportRealtime (benchmark::State& state, float sampleRate)
    {
        state.counters["x_realtime"] = benchmark::Counter ((double) AudioBlock::size / sampleRate,
                                                           benchmark::Counter::kIsIterationInvariantRate);
    }

    const char* const kindNames[MultiReverb::numKinds] = { "hall", "plate", "room", "inverse" };
}

// args: reverb kind, sample rate, envelope controls (0 off, 1 all three at 50 %)
static void MultiReverbContainer (benchmark::State& state)
{
    const int kind = (int) state.range (0);
    const float rate = (float) state.range (1);
    MultiReverb container (MultiReverb::allAlgorithms);
    container.prepare (rate, 2, 2);
    container.setParameterUserValue (MultiReverb::dryLevel, -6.0f, 0);
    container.setParameterUserValue (MultiReverb::wetLevel, -6.0f, 0);
    if (state.range (2) != 0)
        for (int option : { MultiReverb::levelOpt, MultiReverb::decayOpt, MultiReverb::eqOpt })
            container.setParameterUserValue (option, 50.0f, 0);
    container.setParameterUserValue (MultiReverb::algorithm, (float) kind, 0);

    // The input's level moves from block to block, as music does, so that
    // the envelope controls have something to follow.
    Blocks blocks;
    AudioBlock levelled[2];
    float phase = 0.0f;
    const auto next = [&] {
        phase = phase > 6.2831853f ? 0.0f : phase + 0.05f;
        const float level = 0.5f + 0.45f * std::sin (phase);
        blockScale (levelled[0].data(), blocks.in[0].data(), level);
        blockScale (levelled[1].data(), blocks.in[1].data(), level);
        container.process (blocks.out, levelled, 0);
    };
    for (int i = 0; i < 2000; ++i)
        next();

    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (blocks.out[0].data());
        benchmark::ClobberMemory();
    }
    reportRealtime (state, rate);
    state.SetLabel (kindNames[kind]);
}
BENCHMARK (MultiReverbContainer)->ArgsProduct ({ { 0, 1, 2, 3 }, { 44100, 88200, 176400 }, { 0, 1 } });

// The same reverb alone at the rate it runs inside the container, per
// container block (a half or a quarter of a reverb block at the reduced rates).
static void BareReverb (benchmark::State& state)
{
    const int kind = (int) state.range (0);
    const float rate = (float) state.range (1);
    const int factor = rate >= 176400.0f ? 4 : rate >= 88200.0f ? 2 : 1;
    auto reverb = MultiReverb::createAlgorithm (kind);
    reverb->prepare (rate / (float) factor, 2, 2);
    reverb->setParameterUserValue (reverb->findParameter ("Dry"), 0.0f, 0);

    Blocks blocks;
    int n = 0;
    for (auto _ : state)
    {
        if (++n >= factor)
        {
            n = 0;
            reverb->process (blocks.out, blocks.in, 0);
        }
        benchmark::DoNotOptimize (blocks.out[0].data());
        benchmark::ClobberMemory();
    }
    reportRealtime (state, rate);
    state.SetLabel (kindNames[kind]);
}
BENCHMARK (BareReverb)->ArgsProduct ({ { 0, 1, 2, 3 }, { 44100, 88200, 176400 } });

// arg: 0 polar path (complex poles), 1 two first-order sections
static void MorphingBiquadPosition (benchmark::State& state)
{
    MorphingBiquad morph;
    BiquadFilter target {};
    morph.setTargets (&target, nullptr, nullptr, nullptr, nullptr);
    if (state.range (0) == 0)
        morph.setEnds ({ 0.2f, 0.1f, 0.05f, 1.6f, -0.8f }, { 1.0f, -1.2f, 0.5f, 0.9f, -0.5f });
    else
        morph.setEnds ({ 0.5f, 0.35f, -0.09f, 0.5f, 0.24f }, { 2.0f, 1.4f, 0.12f, -0.45f, 0.475f });
    float x = 0.0f;
    for (auto _ : state)
    {
        x = x >= 0.99f ? 0.01f : x + 0.01f;
        morph.setPosition (x);
        benchmark::DoNotOptimize (target);
    }
}
BENCHMARK (MorphingBiquadPosition)->Arg (0)->Arg (1);

static void MorphingFirstOrderPosition (benchmark::State& state)
{
    MorphingFirstOrder morph;
    FirstOrderFilter target {};
    morph.setTargets (&target, nullptr, nullptr, nullptr, nullptr);
    morph.setEnds ({ 1.0f, 0.0f, 0.0f }, { 0.3f, -0.2f, 0.95f });
    float x = 0.0f;
    for (auto _ : state)
    {
        x = x >= 0.99f ? 0.01f : x + 0.01f;
        morph.setPosition (x);
        benchmark::DoNotOptimize (target);
    }
}
BENCHMARK (MorphingFirstOrderPosition);

// The peer: designing a peak biquad directly from its gain and frequency.
static void BiquadPeakDesign (benchmark::State& state)
{
    BiquadFilter target {};
    target.setSampleRate (48000.0f);
    float gain = -12.0f;
    for (auto _ : state)
    {
        gain = gain >= 12.0f ? -12.0f : gain + 0.24f;
        target.setPeak (gain, 1000.0f, 0.7f);
        benchmark::DoNotOptimize (target);
    }
}
BENCHMARK (BiquadPeakDesign);
