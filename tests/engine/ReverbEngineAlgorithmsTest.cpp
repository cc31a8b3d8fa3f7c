#include "engine/AlgorithmSlots.h"
#include "tests/engine/ReverbEngineTestSupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string_view>

// Every registered algorithm, run through the whole engine at the host rates
// users run (including the rates that run the reverb at a half and a quarter),
// turns a burst into a finite, bounded tail that keeps sounding after the input
// has stopped.
TEST (ReverbEngineAlgorithms, EveryRegisteredAlgorithmReverberatesAtEveryRateFactor)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        for (int type = 0; type < numReverbTypes; ++type)
        {
            if (createReverbAlgorithm (type) == nullptr)
                continue;

            ReverbEngine engine;
            engine.prepare (rate, 2, 2);
            setWetPathOnly (engine);
            engine.selectReverbType (type);

            // The model pushes the catalog's values; mid-range ones stand in here.
            auto* algorithm = engine.getAlgorithm (type);
            for (int i = 0; i < algorithm->getNumParameters(); ++i)
            {
                const std::string_view name = algorithm->getParameterTable()[i].name;
                if (name != "Wet" && name != "Dry" && name.find ("Sync") == std::string_view::npos)
                    engine.setParameterNormalValue (solavin2::effectsections::ofReverbType (type)->engineSection, i, 0.5f, 0);
            }

            const int block = 512;
            const int fadeBlocks = (int) (rate * 0.4f) / block + 1;
            std::vector<float> inL (block), inR (block), outL (block), outR (block);
            float* outs[] = { outL.data(), outR.data() };
            const float* ins[] = { inL.data(), inR.data() };

            // Let the switch fade complete on silence.
            for (int i = 0; i < fadeBlocks; ++i)
                engine.process (outs, ins, block);

            const auto burstL = testsignals::noise (block, 11u + (unsigned) type, testNoiseLevel);
            const auto burstR = testsignals::noise (block, 71u + (unsigned) type, testNoiseLevel);
            for (int i = 0; i < block; ++i)
            {
                inL[(size_t) i] = 0.25f * burstL[(size_t) i];
                inR[(size_t) i] = 0.25f * burstR[(size_t) i];
            }
            engine.process (outs, ins, block);
            std::fill (inL.begin(), inL.end(), 0.0f);
            std::fill (inR.begin(), inR.end(), 0.0f);

            double tailEnergy = 0.0;
            float peak = 0.0f;
            bool finite = true;
            const int tailBlocks = (int) (rate * 0.5f) / block;
            for (int i = 0; i < tailBlocks; ++i)
            {
                engine.process (outs, ins, block);
                for (int s = 0; s < block; ++s)
                {
                    for (float v : { outL[(size_t) s], outR[(size_t) s] })
                    {
                        finite = finite && std::isfinite (v);
                        peak = std::max (peak, std::fabs (v));
                        tailEnergy += (double) v * v;
                    }
                }
            }

            EXPECT_TRUE (finite) << "type " << type << " at " << rate;
            EXPECT_LT (peak, 16.0f) << "type " << type << " at " << rate;
            EXPECT_GT (tailEnergy, 1e-6) << "type " << type << " at " << rate;
        }
    }
}

// The algorithms share one delay-line arena: the one that takes over after a
// switch must hear nothing of what the one before left in it, whichever of
// them uses more of the arena.
TEST (ReverbEngineAlgorithms, AnAlgorithmTakingOverTheArenaStartsFromSilence)
{
    const int pairs[][2] = { { hallReverb, plateReverb }, { plateReverb, hallReverb }, { sourceReverb, spacesSmallReverb },
                             { roomReverb, inverseReverb }, { spacesLargeReverb, roomReverb } };
    const int block = 512;
    const float rate = 48000.0f;

    for (const auto& pair : pairs)
    {
        ReverbEngine engine;
        engine.prepare (rate, 2, 2);
        setWetPathOnly (engine);
        engine.selectReverbType (pair[0]);

        std::vector<float> inL (block), inR (block), outL (block), outR (block);
        float* outs[] = { outL.data(), outR.data() };
        const float* ins[] = { inL.data(), inR.data() };

        // A second of loud noise fills the first algorithm's lines.
        for (int b = 0; b < (int) rate / block; ++b)
        {
            const auto noise = testsignals::noise (block, 5u + (unsigned) b, testNoiseLevel);
            std::copy (noise.begin(), noise.end(), inL.begin());
            std::copy (noise.rbegin(), noise.rend(), inR.begin());
            engine.process (outs, ins, block);
        }

        // Then silence: the switch fades the first one out (0.15 s) and the
        // second one in, from empty lines. Every other pair goes over as a
        // state load after the output has gone quiet, which takes over at
        // once, without a fade.
        std::fill (inL.begin(), inL.end(), 0.0f);
        std::fill (inR.begin(), inR.end(), 0.0f);
        const bool load = &pair - pairs == 1 || &pair - pairs == 3;
        if (load)
        {
            for (int b = 0; b < (int) (3.0f * rate) / block; ++b)
                engine.process (outs, ins, block);
            engine.beginLoad();
            engine.selectReverbType (pair[1]);
            engine.endLoad();
        }
        else
            engine.selectReverbType (pair[1]);
        float peakAfter = 0.0f;
        for (int b = 0; b < (int) (0.6f * rate) / block; ++b)
        {
            engine.process (outs, ins, block);
            if (b * block > (int) (0.2f * rate))
                for (int i = 0; i < block; ++i)
                    peakAfter = std::max ({ peakAfter, std::fabs (outL[(size_t) i]), std::fabs (outR[(size_t) i]) });
        }

        EXPECT_EQ (engine.getCurrentReverbType(), pair[1]);
        EXPECT_LT (peakAfter, 1.0e-6f) << pair[0] << " to " << pair[1];
    }
}
