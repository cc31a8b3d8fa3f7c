#pragma once

// Every unit of the library, at every rate from 16 to 192 kHz and with every
// parameter at its ends or at random points, stays finite under full-scale
// noise, sines and clicks, within the ceiling its own gains allow, and dies
// away afterwards rather than growing.

#include "tests/engine/ReverbMeasure.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

namespace unitstress
{
    inline constexpr float rates[] = { 16000.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f,
                                       96000.0f, 176400.0f, 192000.0f };

    // make() builds a fresh unit; ceiling is the largest output magnitude its
    // gains allow for a full-scale input.
    inline void expectFiniteAndBounded (const std::function<std::unique_ptr<ReverbAlgorithm>()>& make,
                                        float ceiling, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (float rate : rates)
        {
            for (int kind = 0; kind < 3; ++kind)
            {
                auto algorithm = make();
                algorithm->prepare (rate, 2, 2);
                for (int i = 0; i < algorithm->getNumParameters(); ++i)
                    algorithm->setParameterNormalValue (i, kind == 0 ? 0.0f : kind == 1 ? 1.0f : unit (random), 0);

                // A full-scale sine at 1 kHz, then noise bursts and clicks.
                const auto sine = reverbmeasure::render (*algorithm, (int) (0.3f * rate), [rate] (int n, float& l, float& r) {
                    l = r = (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * n / rate);
                });
                ASSERT_TRUE (reverbmeasure::allFinite (sine.left) && reverbmeasure::allFinite (sine.right));
                const float loud = std::max ({ std::max (reverbmeasure::peak (sine.left), reverbmeasure::peak (sine.right)),
                                               reverbmeasure::stressPeak (*algorithm, rate, 0.5f, random) });
                EXPECT_LT (loud, ceiling) << rate << " Hz, setting " << kind;

                // Silence: what rings on falls (the longest decays are 10 s).
                EXPECT_LE (reverbmeasure::tailPeak (*algorithm, rate, 1.5f), 0.7f * loud) << rate << " Hz, setting " << kind;
            }
        }
    }
}
