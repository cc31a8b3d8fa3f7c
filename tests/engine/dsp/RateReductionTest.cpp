#include "engine/dsp/Decimator.h"
#include "engine/dsp/Interpolator.h"
#include "engine/dsp/ReducedRateRunner.h"
#include "engine/dsp/VectorKernels.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Amplitude and phase of the component at bin k of a window of n samples.
    std::complex<double> binOf (const std::vector<float>& x, size_t start, size_t n, size_t k)
    {
        std::complex<double> sum = 0;
        for (size_t j = 0; j < n; ++j)
            sum += double (x[start + j]) * std::polar (1.0, -2.0 * pi * double (k * j) / double (n));
        return sum * (2.0 / double (n));
    }

    // Streams a full-rate sine of the given cycles per sample through a fresh
    // decimator of the given factor; returns the decimated stream.
    std::vector<float> decimateSine (int factor, double cyclesPerSample, int calls)
    {
        Decimator decimator;
        decimator.reset();
        std::vector<float> out;
        std::vector<float> in (size_t (32 * factor));
        float block[32];
        long t = 0;
        for (int c = 0; c < calls; ++c)
        {
            for (auto& s : in)
                s = float (std::sin (2.0 * pi * cyclesPerSample * double (t++)));
            if (factor == 4)
                decimator.decimate4x (block, in.data());
            else
                decimator.decimate2x (block, in.data());
            out.insert (out.end(), block, block + 32);
        }
        return out;
    }

    constexpr size_t window = 4096; // decimated samples analysed
    constexpr int settle = 16;      // calls skipped before the window
    constexpr int calls = settle + int (window / 32);

    // Gain and delay (in full-rate samples) of the decimator for a tone at bin k.
    struct Passband { double gain, delay; };
    Passband passbandAt (int factor, size_t k)
    {
        const double f = double (k) / double (window) / factor;
        const auto out = decimateSine (factor, f, calls);
        const auto c = binOf (out, size_t (settle) * 32, window, k);
        // Output j of the window stands for input time factor * (settle * 32 + j) - delay,
        // so its phase is 2 pi f (factor * settle * 32 - delay) - pi / 2.
        const double lag = std::remainder (2 * pi * f * factor * settle * 32 - (std::arg (c) + pi / 2), 2 * pi);
        return { std::abs (c), lag / (2 * pi * f) };
    }

    // Level of the alias of a tone above the reduced Nyquist that folds to bin k.
    double aliasGainAt (int factor, size_t fullRateBin)
    {
        const double f = double (fullRateBin) / double (window) / factor;
        const auto out = decimateSine (factor, f, calls);
        // The decimated tone sits at factor * f cycles per sample, folded.
        double folded = std::fmod (factor * f, 1.0);
        if (folded > 0.5)
            folded = 1.0 - folded;
        const auto k = size_t (std::lround (folded * double (window)));
        return std::abs (binOf (out, size_t (settle) * 32, window, k));
    }

    // A reduced-rate sine at bin k of n samples through an interpolator; returns
    // the full-rate output of n inputs once the history holds the sine.
    std::vector<float> upsampleSine (int factor, size_t k, size_t n)
    {
        Interpolator interpolator;
        std::vector<float> out;
        float in[32], expanded[128];
        const int total = int (n / 32) + 4;
        for (int c = 0; c < total; ++c)
        {
            for (int i = 0; i < 32; ++i)
                in[i] = float (std::sin (2 * pi * double (k) * double (c * 32 + i) / double (n)));
            if (factor == 4)
                interpolator.upsample4x (expanded, in);
            else
                interpolator.upsample2x (expanded, in, 32);
            if (c >= 4)
                out.insert (out.end(), expanded, expanded + 32 * factor);
        }
        return out;
    }
}


TEST (Decimator, ConstantSettlesAtTwiceTheCoefficientSum)
{
    struct Case { int factor; float expected; };
    for (const auto c : { Case { 4, 0.999819f }, Case { 2, 0.976484f } })
    {
        SCOPED_TRACE (c.factor);
        Decimator decimator;
        decimator.reset();
        std::vector<float> ones (size_t (32 * c.factor), 1.0f);
        float out[32] = {};
        for (int call = 0; call < 20; ++call)
            c.factor == 4 ? decimator.decimate4x (out, ones.data()) : decimator.decimate2x (out, ones.data());
        for (float y : out)
            EXPECT_NEAR (y, c.expected, 2e-6f);
    }
}

TEST (Decimator, PassbandIsFlatAndLowFrequenciesArriveAfterTheFirDelay)
{
    struct Case { int factor; double flatUpToHz, toleranceDb, firDelay; };
    for (const auto c : { Case { 2, 18000, 0.5, 11.5 }, Case { 4, 10000, 0.2, 31.5 } })
    {
        SCOPED_TRACE (c.factor);
        for (double hz = 500; hz <= c.flatUpToHz; hz += 500)
        {
            const auto k = size_t (std::lround (hz / 44100.0 * double (window)));
            EXPECT_NEAR (20 * std::log10 (passbandAt (c.factor, k).gain), 0.0, c.toleranceDb) << hz;
        }

        // The low-pass in front adds a little group delay to the FIR's.
        const double delay = passbandAt (c.factor, 20).delay;
        EXPECT_GT (delay, c.firDelay);
        EXPECT_LT (delay, c.firDelay + 2.0);
    }
}

TEST (Decimator, RejectsToneAboveTheNewNyquistThatWouldFoldIntoTheBand)
{
    // Measured worst cases: 33.8 dB (2x, at 26 kHz) and 35.9 dB (4x, near 64 kHz).
    struct Case { int factor; double fullRate, rejectionDb; };
    for (const auto c : { Case { 2, 88200, 33.0 }, Case { 4, 176400, 35.0 } })
    {
        SCOPED_TRACE (c.factor);
        for (double hz = 26000; hz < c.fullRate / 2; hz += 1000)
        {
            const auto k = size_t (std::lround (hz / (c.fullRate / c.factor) * double (window)));
            EXPECT_LT (20 * std::log10 (aliasGainAt (c.factor, k)), -c.rejectionDb) << hz;
        }
    }
}

TEST (Decimator, ResetStartsAgainFromSilence)
{
    for (const int factor : { 2, 4 })
    {
        SCOPED_TRACE (factor);
        std::vector<float> impulse (size_t (32 * factor), 0.0f), noise (impulse.size());
        impulse[3] = 1.0f;
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = float ((i * 7919) % 101) / 50.0f - 1.0f;

        const auto run = [factor] (Decimator& d, const std::vector<float>& in, float* out) {
            factor == 4 ? d.decimate4x (out, in.data()) : d.decimate2x (out, in.data());
        };

        Decimator fresh, used;
        fresh.reset();
        used.reset();
        float expected[32], actual[32];
        for (int call = 0; call < 3; ++call)
            run (used, noise, actual);
        used.reset();

        for (int call = 0; call < 3; ++call)
        {
            run (fresh, call == 0 ? impulse : std::vector<float> (impulse.size(), 0.0f), expected);
            run (used, call == 0 ? impulse : std::vector<float> (impulse.size(), 0.0f), actual);
            for (int i = 0; i < 32; ++i)
                EXPECT_EQ (actual[i], expected[i]) << call << ", " << i;
        }
    }
}

TEST (Interpolator, TwoTimesReproducesConstantsAndRampsTwoInputsLate)
{
    // Chunks of varied length, shorter than the history included, must join
    // into one continuous stream.
    Interpolator interpolator;
    std::vector<float> out;
    float in[32], expanded[64];
    int t = 0;
    for (const int n : { 32, 2, 1, 7, 32, 32 })
    {
        for (int i = 0; i < n; ++i)
            in[i] = 0.25f * float (t++) + 3.0f;
        interpolator.upsample2x (expanded, in, n);
        out.insert (out.end(), expanded, expanded + 2 * n);
    }

    // Output m carries input time m / 2 - 2; a cubic through a line is the line.
    for (size_t m = 8; m < out.size(); ++m)
        EXPECT_FLOAT_EQ (out[m], 0.25f * (float (m) / 2.0f - 2.0f) + 3.0f) << m;

    Interpolator constant;
    for (auto& x : in)
        x = 0.7f;
    constant.upsample2x (expanded, in, 32);
    constant.upsample2x (expanded, in, 32);
    for (float y : expanded)
        EXPECT_FLOAT_EQ (y, 0.7f);
}

TEST (Interpolator, FourTimesHitsEveryInputExactlyAndRampsInQuarterSteps)
{
    Interpolator ramp, wild;
    float in[32], noisy[32], out[128], noisyOut[128];
    float previous[32] = {};
    for (int call = 0; call < 3; ++call)
    {
        for (int i = 0; i < 32; ++i)
        {
            in[i] = float (call * 32 + i);
            noisy[i] = float (((call * 32 + i) * 7919) % 211) / 100.0f - 1.0f;
        }
        ramp.upsample4x (out, in);
        wild.upsample4x (noisyOut, noisy);

        for (int j = 0; j < 128; ++j)
        {
            const float time = float (call * 32) + float (j) / 4.0f - 2.0f;
            // From time 1 on, all four points lie on the ramp.
            if (time >= 1)
            {
                EXPECT_NEAR (out[j], time, 1e-4f) << call << ", " << j;
            }
        }
        // Sample 4i is input i - 2, exactly, even for an irregular signal.
        for (int i = 0; i < 32; ++i)
        {
            const float expected = i >= 2 ? noisy[i - 2] : previous[30 + i];
            if (call > 0 || i >= 2)
            {
                EXPECT_EQ (noisyOut[4 * i], expected) << call << ", " << i;
            }
        }
        std::copy (noisy, noisy + 32, previous);
    }

    wild.reset();
    float silence[32] = {};
    wild.upsample4x (noisyOut, silence);
    for (float y : noisyOut)
        EXPECT_EQ (y, 0.0f);
}

TEST (Interpolator, ImagesOfTheReducedRateStayWellBelowTheSignal)
{
    // Measured at a reduced rate of 44.1 kHz: the cubic's gain and its worst
    // image for both factors.
    struct Case { double hz, minGain, imageDb; };
    const Case cases[] = { { 1000, 0.9995, -90 }, { 5000, 0.996, -47 }, { 10000, 0.95, -26 } };
    for (const int factor : { 2, 4 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << factor << "x at " << c.hz << " Hz");
            const size_t n = window;
            const auto k = size_t (std::lround (c.hz / 44100.0 * double (n)));
            const auto out = upsampleSine (factor, k, n);
            const size_t m = n * size_t (factor);
            const double signal = std::abs (binOf (out, 0, m, k));
            double image = 0;
            for (size_t b = n - k; b <= m / 2; b += n)
                image = std::max (image, std::abs (binOf (out, 0, m, b)));
            for (size_t b = n + k; b <= m / 2; b += n)
                image = std::max (image, std::abs (binOf (out, 0, m, b)));

            EXPECT_GT (signal, c.minGain);
            EXPECT_LE (signal, 1.0 + 1e-4);
            EXPECT_LT (20 * std::log10 (image / signal), c.imageDb);
        }
}

namespace
{
    // Streams blocks of a stereo noise through runner with a process that
    // passes its reduced-rate input on; returns each output channel.
    struct RunnerOutput { std::vector<float> left, right; };
    RunnerOutput runPassThrough (ReducedRateRunner& runner, int inputs, int blocks, unsigned seed)
    {
        RunnerOutput result;
        AudioBlock in[2], out[2];
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < AudioBlock::size; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                in[0].data()[i] = float (seed >> 8) / 8388608.0f - 1.0f;
                in[1].data()[i] = -0.5f * in[0].data()[i];
            }
            runner.process (out, in, inputs, inputs, [inputs] (AudioBlock* o, const AudioBlock* i) {
                for (int ch = 0; ch < inputs; ++ch)
                    o[ch].copyFrom (i[ch]);
            });
            result.left.insert (result.left.end(), out[0].data(), out[0].data() + AudioBlock::size);
            if (inputs == 2)
                result.right.insert (result.right.end(), out[1].data(), out[1].data() + AudioBlock::size);
        }
        return result;
    }
}

// The stereo pair decimates side by side, which must give each channel's
// samples as a channel of its own would have them: exactly with the baseline
// kernels, within their rounding with the fast ones.
TEST (ReducedRateRunner, StereoPairGivesEachChannelAsAlone)
{
    const bool baseline = activeKernelLevel() == KernelLevel::baseline;
    const float tolerance = baseline ? 0.0f : 1.0e-5f;
    for (int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        ReducedRateRunner stereo, mono;
        stereo.setFactor (factor);
        mono.setFactor (factor);
        const auto pair = runPassThrough (stereo, 2, 64, 7u);
        const auto alone = runPassThrough (mono, 1, 64, 7u);

        // The right channel is the left one scaled by -0.5, which the filters scale alike.
        for (size_t i = 0; i < alone.left.size(); ++i)
        {
            ASSERT_NEAR (pair.left[i], alone.left[i], tolerance) << i;
            ASSERT_NEAR (pair.right[i], -0.5f * alone.left[i], tolerance) << i;
        }
        EXPECT_GT (*std::max_element (pair.left.begin(), pair.left.end()), 0.1f);
    }
}

// A new factor (the host changed its rate) starts from silence: nothing
// gathered or interpolated before is handed out again.
TEST (ReducedRateRunner, NewFactorHandsOutNothingFromBefore)
{
    for (int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        ReducedRateRunner runner;
        runner.setFactor (factor == 2 ? 4 : 2);
        runPassThrough (runner, 2, 16, 3u);
        runner.setFactor (factor);

        AudioBlock silence[2], out[2];
        for (int b = 0; b < factor; ++b)
        {
            runner.process (out, silence, 2, 2, [] (AudioBlock* o, const AudioBlock* i) {
                o[0].copyFrom (i[0]);
                o[1].copyFrom (i[1]);
            });
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < AudioBlock::size; ++i)
                    ASSERT_EQ (out[ch].data()[i], 0.0f) << "block " << b;
        }
    }
}
