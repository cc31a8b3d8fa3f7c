#pragma once

// Test signals shared by the DSP and engine tests: seeded white noise, the
// same sequence for the same seed in every program.

#include <random>
#include <vector>

namespace testsignals
{
// count samples of uniform white noise in [-amplitude, amplitude).
inline std::vector<float> noise (int count, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> x ((size_t) count);
    for (auto& v : x)
        v = uniform (generator);
    return x;
}
} // namespace testsignals
