// The spring reverb, its engine and the small reverb in stereo, as the figure
// a user would quote: how many times faster than real time they run
// ("x_realtime", one core). Beside them the spring's parts, each for both
// channels at the rate the spring runs them (half the host rate at 96 kHz),
// so that the cost splits between the convolvers, the plates, the echo
// lines, the engine's EQ and, at 96 kHz, the rate reduction: a part's share
// of the whole is the whole's x_realtime over the part's.
#include "dsp-library/convolution/ConvolverChannel.h"
#include "dsp-library/delays/EchoTapLine.h"
#include "engine/PlateReverb.h"
#include "engine/dsp/ReducedRateRunner.h"
#include "dsp-library/small-reverb/SmallReverb.h"
#include "dsp-library/convolution/SpringResponses.h"
#include "dsp-library/reverbs/SpringReverb.h"
#include "dsp-library/reverbs/SpringReverbEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr int blockSize = AudioBlock::size;
    constexpr int noiseBlocks = 64;

    // Pairs of noise blocks to cycle through, so that nothing settles to silence.
    struct NoiseInput
    {
        NoiseInput()
        {
            std::mt19937 random (1);
            std::uniform_real_distribution<float> d (-0.5f, 0.5f);
            for (auto& pair : blocks)
                for (auto& block : pair)
                    for (int i = 0; i < blockSize; ++i)
                        block[i] = d (random);
        }

        const AudioBlock* pair (int i) const { return blocks[i % noiseBlocks]; }

        AudioBlock blocks[noiseBlocks][2];
    };

    const NoiseInput& noise()
    {
        static const NoiseInput input;
        return input;
    }

    void countRealTime (benchmark::State& state, double sampleRate)
    {
        state.counters["x_realtime"] = benchmark::Counter ((double) blockSize / sampleRate,
                                                           benchmark::Counter::kIsIterationInvariantRate);
    }

    template <typename Algorithm>
    void runAlgorithm (benchmark::State& state, Algorithm& algorithm, float rate)
    {
        AudioBlock out[2];
        int i = 0;
        for (auto _ : state)
        {
            algorithm.process (out, noise().pair (i++), 0);
            benchmark::DoNotOptimize (out[0][0]);
        }
        countRealTime (state, rate);
    }

    float innerRate (float rate)
    {
        return rate / (float) ReducedRateRunner::factorForRate (rate);
    }
}

static void SpringEngine (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    SpringReverbEngine engine;
    engine.prepare (rate, 2, 2);
    engine.setParameterUserValue (SpringReverbEngine::dryLevel, 0.0f, 0);
    engine.setParameterUserValue (SpringReverbEngine::wetLevel, -3.0f, 0);
    engine.setParameterUserValue (SpringReverbEngine::eqOn, 1.0f, 0);
    engine.setParameterUserValue (SpringReverbEngine::band1Gain, 3.0f, 0);
    engine.setParameterUserValue (SpringReverbEngine::band2Gain, -4.0f, 0);
    runAlgorithm (state, engine, rate);
}
BENCHMARK (SpringEngine)->ArgNames ({ "rate" })->Arg (44100)->Arg (48000)->Arg (96000);

static void SpringReverbAlone (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    SpringReverb spring (0);
    spring.prepare (rate, 2, 2);
    runAlgorithm (state, spring, rate);
}
BENCHMARK (SpringReverbAlone)->ArgNames ({ "rate" })->Arg (44100)->Arg (48000)->Arg (96000);

// The spring's two convolvers (8192-sample responses).
static void PartConvolvers (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    ConvolverChannel channels[2];
    for (auto& channel : channels)
    {
        channel.setSampleRate (innerRate (rate));
        channel.loadImpulse (springResponse (0), springResponseLength, 1.0f, SpringReverb::responseMaxLength);
    }
    alignas (16) float out[blockSize];
    int i = 0;
    for (auto _ : state)
    {
        const AudioBlock* in = noise().pair (i++);
        for (int ch = 0; ch < 2; ++ch)
            channels[ch].process (out, in[ch].data());
        benchmark::DoNotOptimize (out[0]);
    }
    countRealTime (state, innerRate (rate));
}
BENCHMARK (PartConvolvers)->ArgNames ({ "rate" })->Arg (44100)->Arg (48000)->Arg (96000);

// The spring's two plates, one channel each, at its settings.
static void PartPlates (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    PlateReverb plates[2];
    for (auto& plate : plates)
    {
        plate.prepare (innerRate (rate), 1, 1);
        for (const auto& setting : SpringReverb::plateSettings)
            plate.setParameterUserValue (plate.findParameter (setting.name), setting.value, 0);
    }
    AudioBlock out[2];
    int i = 0;
    for (auto _ : state)
    {
        const AudioBlock* in = noise().pair (i++);
        for (int ch = 0; ch < 2; ++ch)
            plates[ch].process (out + ch, in + ch, 0);
        benchmark::DoNotOptimize (out[0][0]);
    }
    countRealTime (state, innerRate (rate));
}
BENCHMARK (PartPlates)->ArgNames ({ "rate" })->Arg (44100)->Arg (48000)->Arg (96000);

// The spring's two echo lines with both tap sets (ten of them sounding).
static void PartEchoLines (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    std::unique_ptr<EchoTapLine> lines[2];
    int delays[20];
    float gains[20];
    for (int t = 0; t < 20; ++t)
    {
        delays[t] = (int) (innerRate (rate) * SpringReverb::echoSeconds[t / 10][t % 10]);
        gains[t] = t < 10 ? 0.3f / (float) (t + 1) : 0.0f;
    }
    for (auto& line : lines)
    {
        line = std::make_unique<EchoTapLine> (SpringReverb::echoLineSize);
        line->clear();
        line->setTaps (20, delays, gains);
    }
    alignas (16) float out[blockSize];
    int i = 0;
    for (auto _ : state)
    {
        const AudioBlock* in = noise().pair (i++);
        for (int ch = 0; ch < 2; ++ch)
            lines[ch]->process (out, in[ch].data());
        benchmark::DoNotOptimize (out[0]);
    }
    countRealTime (state, innerRate (rate));
}
BENCHMARK (PartEchoLines)->ArgNames ({ "rate" })->Arg (44100)->Arg (48000)->Arg (96000);

// The engine's EQ: two bands on both channels, at the host rate.
static void PartEq (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    BiquadFilter bands[2][2] {};
    for (auto& band : bands)
        for (auto& filter : band)
            filter.setSampleRate (rate);
    bands[0][0].setPeak (3.0f, 400.0f, 1.0f);
    bands[1][0].setPeak (-4.0f, 4000.0f, 1.0f);
    bands[0][1].copyCoefficientsFrom (bands[0][0]);
    bands[1][1].copyCoefficientsFrom (bands[1][0]);
    AudioBlock work[2];
    int i = 0;
    for (auto _ : state)
    {
        const AudioBlock* in = noise().pair (i++);
        for (int ch = 0; ch < 2; ++ch)
        {
            bands[0][ch].process (work[ch].data(), in[ch].data());
            bands[1][ch].processInPlace (work[ch].data());
        }
        benchmark::DoNotOptimize (work[0][0]);
    }
    countRealTime (state, rate);
}
BENCHMARK (PartEq)->ArgNames ({ "rate" })->Arg (44100)->Arg (48000)->Arg (96000);

// Decimating and interpolating both channels around an empty process.
static void PartRateReduction (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    ReducedRateRunner runner;
    runner.setFactor (ReducedRateRunner::factorForRate (rate));
    AudioBlock out[2];
    int i = 0;
    for (auto _ : state)
    {
        runner.process (out, noise().pair (i++), 2, 2, [] (AudioBlock* o, const AudioBlock* in) {
            o[0].copyFrom (in[0]);
            o[1].copyFrom (in[1]);
        });
        benchmark::DoNotOptimize (out[0][0]);
    }
    countRealTime (state, rate);
}
BENCHMARK (PartRateReduction)->ArgNames ({ "rate" })->Arg (96000);

static void SmallReverbStereo (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    SmallReverb reverb;
    reverb.prepare (rate, 2, 2);
    reverb.setParameterUserValue (SmallReverb::mix, 50.0f, 0);
    runAlgorithm (state, reverb, rate);
}
BENCHMARK (SmallReverbStereo)->ArgNames ({ "rate" })->Arg (44100)->Arg (48000)->Arg (96000);

BENCHMARK_MAIN();
