// The DSP library's units beside what they replace or compete with, in one
// run so that the ratios hold: four-lane filters beside four scalar sections,
// the FIR convolver beside a plain loop, the fractional resampler
// beside libsamplerate (speed only: the kernels are much shorter than
// libsamplerate's), and the WAV reader beside libsndfile.
// "samples_per_second" counts output samples (or frames read).
#include "dsp-library/convolution/FirConvolver.h"
#include "dsp-library/io/FractionalResampler.h"
#include "dsp-library/filters/QuadBiquadFilter.h"
#include "dsp-library/io/WavFile.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Each benchmark below handles one block of this many samples per iteration, so the rate
    // counters count 32 output samples per iteration.
    constexpr int blockSize = 32;

    // A fixed seed makes every call with the same count return the same values, so each pair of
    // compared benchmarks works on identical data; calls with different counts share the same
    // leading values.
    std::vector<float> noise (int count)
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        std::vector<float> v ((size_t) count);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

    // The scalar and the four-lane benchmarks both call this, so both run the same four designs at
    // 48 kHz.
    void designFour (BiquadFilter (&sections)[4])
    {
        for (auto& s : sections)
            s.setSampleRate (48000.0f);
        sections[0].setLowPass (12000.0f, 0.7f);
        sections[1].setPeak (4.0f, 900.0f, 1.5f);
        sections[2].setPeak (-3.0f, 3500.0f, 2.0f);
        sections[3].setHighShelf (-2.0f, 8000.0f, 0.7f, 0.7f);
    }

    // kIsRate divides the total by the elapsed time: 32 samples times 1,000,000 iterations in 0.5
    // s reports 64 million samples per second.
    void countSamples (benchmark::State& state, double perIteration)
    {
        state.counters["samples_per_second"] = benchmark::Counter (perIteration * (double) state.iterations(),
                                                                   benchmark::Counter::kIsRate);
    }
}

//==============================================================================
static void FourScalarBiquads (benchmark::State& state)
{
    BiquadFilter sections[4] {};
    designFour (sections);
    alignas (16) float block[blockSize];
    const auto in = noise (blockSize);
    for (auto _ : state)
    {
        // The block is refilled from the same noise each iteration so every pass filters the same
        // signal; the sections' state still carries over between passes.
        std::copy (in.begin(), in.end(), block);
        for (auto& s : sections)
            s.processInPlace (block);
        benchmark::DoNotOptimize (block);
    }
    countSamples (state, blockSize);
}
BENCHMARK (FourScalarBiquads);

static void QuadBiquad (benchmark::State& state)
{
    BiquadFilter sections[4] {};
    designFour (sections);
    QuadBiquadFilter quad;
    // Each lane receives one section's design, in the same order as the scalar cascade.
    for (int lane = 0; lane < 4; ++lane)
        quad.setLane (lane, sections[lane]);
    alignas (16) float block[blockSize];
    const auto in = noise (blockSize);
    for (auto _ : state)
    {
        std::copy (in.begin(), in.end(), block);
        quad.process (block, block);
        benchmark::DoNotOptimize (block);
    }
    countSamples (state, blockSize);
}
BENCHMARK (QuadBiquad);

//==============================================================================
static void FirDirectLoop (benchmark::State& state)
{
    const int taps = (int) state.range (0);
    const auto coefficients = noise (taps);
    const auto in = noise (blockSize);
    // History holds the taps - 1 previous samples followed by the current block: with 16 taps that
    // is 15 + 32 = 47 entries.
    std::vector<float> history ((size_t) (taps - 1 + blockSize), 0.0f);
    float out[blockSize];
    for (auto _ : state)
    {
        // The new block goes into the last 32 entries, behind the kept past samples.
        std::copy (in.begin(), in.end(), history.end() - blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            float sum = 0;
            for (int k = 0; k < taps; ++k)
                sum += coefficients[(size_t) k] * history[(size_t) (i + taps - 1 - k)];
            out[i] = sum;
        }
        // Shifting the last taps - 1 samples to the front leaves them as the past for the next
        // block.
        std::copy (history.begin() + blockSize, history.end(), history.begin());
        benchmark::DoNotOptimize (out);
    }
    countSamples (state, blockSize);
}
BENCHMARK (FirDirectLoop)->Arg (16)->Arg (32)->Arg (64)->Arg (128)->Arg (256);

static void FirConvolverTaps (benchmark::State& state)
{
    const int taps = (int) state.range (0);
    FirConvolver fir;
    fir.setTaps (taps, noise (taps).data());
    const auto in = noise (blockSize);
    alignas (16) float out[blockSize];
    for (auto _ : state)
    {
        fir.process (out, in.data());
        benchmark::DoNotOptimize (out);
    }
    countSamples (state, blockSize);
}
BENCHMARK (FirConvolverTaps)->Arg (16)->Arg (32)->Arg (64)->Arg (128)->Arg (256);

//==============================================================================
// Ratios: 44.1 -> 48 kHz (cubic), 48 -> 28.2 kHz (smoothed), 96 -> 44.1 kHz (halving).
namespace
{
    constexpr int resampledOutputs = 4096;
    // Each step is input samples per output sample: 44100 / 48000 is below one (more outputs than
    // inputs), 96000 / 44100 is about 2.18.
    const double resampleSteps[] = { 44100.0 / 48000.0, 1.7, 96000.0 / 44100.0 };
}

static void Resampler (benchmark::State& state)
{
    const double step = resampleSteps[state.range (0)];
    // Enough input for every output plus a margin of 8 samples for the kernel's reach: with step
    // 1.7 that is 6963 + 8 = 6971 samples.
    const auto in = noise ((int) (resampledOutputs * step) + 8);
    std::vector<float> out (resampledOutputs);
    FractionalResampler r;
    r.setStep ((float) step);
    for (auto _ : state)
    {
        // Rewinding to the start makes each iteration produce the same 4096 outputs from the same
        // input.
        r.setPosition (0.0f);
        r.process (out.data(), resampledOutputs, in.data(), (int) in.size());
        benchmark::DoNotOptimize (out.data());
    }
    countSamples (state, resampledOutputs);
}
BENCHMARK (Resampler)->DenseRange (0, 2);

static void Libsamplerate (benchmark::State& state, int converter)
{
    const double step = resampleSteps[state.range (0)];
    const auto in = noise ((int) (resampledOutputs * step) + 8);
    std::vector<float> out (resampledOutputs);
    int error = 0;
    SRC_STATE* src = src_new (converter, 1, &error);
    for (auto _ : state)
    {
        // Clearing the converter each iteration matches the rewind in the resampler benchmark, so
        // both start from an empty history.
        src_reset (src);
        SRC_DATA data {};
        data.data_in = in.data();
        data.input_frames = (long) in.size();
        data.data_out = out.data();
        data.output_frames = resampledOutputs;
        // libsamplerate's ratio is output over input, the inverse of the step: for step 1.7 it is
        // about 0.588.
        data.src_ratio = 1.0 / step;
        data.end_of_input = 1;
        src_process (src, &data);
        benchmark::DoNotOptimize (out.data());
    }
    src_delete (src);
    countSamples (state, resampledOutputs);
}
BENCHMARK_CAPTURE (Libsamplerate, linear, SRC_LINEAR)->DenseRange (0, 2);
BENCHMARK_CAPTURE (Libsamplerate, sinc_fastest, SRC_SINC_FASTEST)->DenseRange (0, 2);

//==============================================================================
namespace
{
    // Ten seconds at 48 kHz: 480,000 frames.
    constexpr int wavFrames = 48000 * 10;

    // Ten seconds of 24-bit stereo at 48 kHz, written once.
    const std::string& benchWav()
    {
        // The static is initialised once, on the first call, so the file is written only once and
        // both reader benchmarks read the same file.
        static const std::string path = []
        {
            std::string p = std::string (SOLAVIN2_BINARY_DIR) + "/bench-read.wav";
            const auto samples = noise (wavFrames * 2);
            WavFile wav;
            wav.openForWriting (p.c_str(), 48000, 2, 3);
            wav.writeFloat (samples.data(), wavFrames);
            wav.close();
            return p;
        }();
        return path;
    }
}

static void WavReadFloat (benchmark::State& state)
{
    const auto& path = benchWav();
    std::vector<float> buffer (4096 * 2);
    for (auto _ : state)
    {
        // Opening inside the loop puts opening and header parsing into every iteration, as in the
        // libsndfile benchmark.
        WavFile wav;
        wav.openForReading (path.c_str());
        // Reads 4096 stereo frames (8192 floats) at a time until the reader returns no more
        // frames.
        while (wav.readFloat (buffer.data(), 4096) > 0)
            benchmark::DoNotOptimize (buffer.data());
    }
    // The count is frames, not samples: 480,000 per pass over the file.
    countSamples (state, wavFrames);
}
// Each iteration reads the whole file, so times are shown in milliseconds.
BENCHMARK (WavReadFloat)->Unit (benchmark::kMillisecond);

static void LibsndfileReadFloat (benchmark::State& state)
{
    const auto& path = benchWav();
    std::vector<float> buffer (4096 * 2);
    for (auto _ : state)
    {
        SF_INFO info {};
        // Zeroed info is what libsndfile expects when opening for reading; it fills in the format
        // from the file's header.
        SNDFILE* sf = sf_open (path.c_str(), SFM_READ, &info);
        while (sf_readf_float (sf, buffer.data(), 4096) > 0)
            benchmark::DoNotOptimize (buffer.data());
        sf_close (sf);
    }
    countSamples (state, wavFrames);
}
BENCHMARK (LibsndfileReadFloat)->Unit (benchmark::kMillisecond);
