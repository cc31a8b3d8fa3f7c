#include "tests/engine/ReverbEngineTestSupport.h"
#include "tests/engine/ReverbMeasure.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace
{
    // Energy of a signal in one octave band, through a second-order band-pass
    // run twice (so the band edges fall off at 24 dB per octave).
    double bandEnergy (const std::vector<float>& x, double rate, double centre)
    {
        using namespace reverbmeasure;
        const auto band = bandPass (bandPass (x, rate, centre, 1.41), rate, centre, 1.41);
        return energy (band) / rate; // per second, so different rates compare
    }

    // The hall's wet output for two seconds of the same noise (resampled by
    // holding each sample of a 44.1/48 kHz sequence), left channel.
    std::vector<float> hallResponse (float rate, float baseRate)
    {
        ReverbEngine engine;
        engine.prepare (rate, 2, 2);
        setWetPathOnly (engine);
        engine.selectReverbType (hallReverb);

        const int block = 512, total = (int) (2.5f * rate) / block * block;
        const int factor = (int) std::lround (rate / baseRate);
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-0.25f, 0.25f);

        std::vector<float> inL (block), inR (block), outL (block), outR (block), result;
        const float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        float held = 0.0f;
        for (int start = 0, n = 0; start < total; start += block)
        {
            for (int i = 0; i < block; ++i, ++n)
            {
                if (n % factor == 0)
                    held = n > (int) (0.4f * rate) ? noise (random) : 0.0f;
                inL[(size_t) i] = inR[(size_t) i] = held;
            }
            engine.process (outs, ins, block);
            if (start > (int) (0.5f * rate))
                result.insert (result.end(), outL.begin(), outL.end());
        }
        return result;
    }
}

// At 88.2 kHz and above the reverb runs at a half or a quarter of the rate;
// below 16 kHz the result must sound like the same reverb at the base rate.
TEST (ReverbEngineHighRates, ReducedRateReverbMatchesTheBaseRateSpectrum)
{
    for (auto [base, high] : { std::pair { 44100.0f, 88200.0f }, { 48000.0f, 96000.0f }, { 44100.0f, 176400.0f }, { 48000.0f, 192000.0f } })
    {
        const auto reference = hallResponse (base, base);
        const auto reduced = hallResponse (high, base);

        for (double centre : { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
        {
            const double ratioDb = 10.0 * std::log10 (bandEnergy (reduced, high, centre) / bandEnergy (reference, base, centre));
            EXPECT_NEAR (ratioDb, 0.0, 1.0) << centre << " Hz, " << high << " against " << base;
        }
    }
}
