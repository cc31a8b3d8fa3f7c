// Bit-identity of the engine's sound: every algorithm, with its default
// settings, rendered through the whole engine at the common host rates (the
// reverb at the full, half and quarter rate) with the wet-path EQ and gate off
// and on. Each render's float output is hashed and compared with the hashes
// committed in golden-renders.txt beside this file.
//
// A change that alters the sound on purpose regenerates the references:
//
//     SOLAVIN2_UPDATE_GOLDEN_RENDERS=1 build/release/tests/engine/engine_tests --gtest_filter='GoldenRenders.*'
//
// and its commit says which entries changed and why. Any other change
// (optimisation, refactoring) must leave every entry as it is.
//
// The hashes are rendered with the baseline kernels, whatever the CPU. On a
// CPU with AVX2 and FMA the faster kernels render every case again and must
// stay within rounding of the baseline.

#include "tests/support/KernelSets.h"
#include "engine/ReverbEngine.h"
#include "engine/dsp/VectorKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    const char* const referencePath = SOLAVIN2_SOURCE_DIR "/tests/engine/golden-renders.txt";

    const char* const algorithmNames[numReverbTypes] = { "hall", "plate", "room", "inverse",
                                                         "spaces-small", "spaces-large", "source" };

    constexpr float rates[] = { 44100.0f, 48000.0f, 96000.0f, 192000.0f };

    // FNV-1a over the bytes of the samples: any change of any bit shows.
    struct Hash
    {
        std::uint64_t value = 14695981039346656037ull;

        void add (const float* samples, int count)
        {
            const auto* bytes = reinterpret_cast<const unsigned char*> (samples);
            for (size_t i = 0; i < sizeof (float) * (size_t) count; ++i)
                value = (value ^ bytes[i]) * 1099511628211ull;
        }
    };

    // A generator of our own, so that the input is the same with every
    // standard library.
    struct Noise
    {
        std::uint32_t seed;
        float next()
        {
            seed = seed * 1664525u + 1013904223u;
            return (float) (seed >> 8) * (1.0f / 8388608.0f) - 1.0f;
        }
    };

    using kernelsets::KernelScope;

    // The wet path as a fresh engine has it, or with the EQ and the gate on.
    enum WetPath { eqAndGateOff, eqAndGateOn };

    // Silence while the switch fade runs (0.3 s), an impulse, 50 ms of
    // noise, then the tail, in host blocks of 256 samples. Both channels of
    // every block go into output.
    void render (int reverbType, float rate, WetPath wetPath, std::vector<float>& output)
    {
        setNoiseSeed (1u);
        ReverbEngine engine;
        engine.prepare (rate, 2, 2);
        engine.selectReverbType (reverbType);
        if (wetPath == eqAndGateOn)
        {
            engine.setParameterUserValue (Eq, EqParam::on, 1.0f, 0);
            engine.setParameterUserValue (Gate, GateParam::on, 1.0f, 0);
        }

        const int block = 256;
        const int start = (int) (0.3f * rate) / block * block;
        const int burst = (int) (0.05f * rate);
        const int total = start + (int) (1.2f * rate) / block * block;

        Noise noise { 12345u };
        output.clear();
        std::vector<float> inL ((size_t) block), inR ((size_t) block), outL ((size_t) block), outR ((size_t) block);
        const float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };

        for (int pos = 0; pos < total; pos += block)
        {
            for (int i = 0; i < block; ++i)
            {
                const int n = pos + i - start;
                const bool inBurst = n >= 0 && n < burst;
                inL[(size_t) i] = n == 0 ? 1.0f : inBurst ? 0.5f * noise.next() : 0.0f;
                inR[(size_t) i] = n == 0 ? -0.5f : inBurst ? 0.5f * noise.next() : 0.0f;
            }
            engine.process (outs, ins, block);
            output.insert (output.end(), outL.begin(), outL.end());
            output.insert (output.end(), outR.begin(), outR.end());
        }
    }

    std::uint64_t hashOf (const std::vector<float>& samples)
    {
        Hash hash;
        for (size_t pos = 0; pos < samples.size(); pos += 256)
            hash.add (samples.data() + pos, 256);
        return hash.value;
    }

    std::string keyOf (int reverbType, float rate, WetPath wetPath)
    {
        std::ostringstream key;
        key << algorithmNames[reverbType] << ' ' << (int) rate << ' ' << (wetPath == eqAndGateOn ? "eq+gate" : "plain");
        return key.str();
    }

    std::map<std::string, std::string> readReferences()
    {
        std::map<std::string, std::string> references;
        std::ifstream file (referencePath);
        std::string line;
        while (std::getline (file, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            const auto split = line.rfind (' ');
            if (split != std::string::npos)
                references[line.substr (0, split)] = line.substr (split + 1);
        }
        return references;
    }
}

TEST (GoldenRenders, EveryAlgorithmSoundsBitIdenticalToItsReference)
{
    const KernelScope baseline (KernelLevel::baseline);
    ASSERT_TRUE (baseline.ok);

    std::vector<std::pair<std::string, std::string>> rendered;
    std::vector<float> output;
    for (int type = 0; type < numReverbTypes; ++type)
        for (float rate : rates)
            for (WetPath wetPath : { eqAndGateOff, eqAndGateOn })
            {
                render (type, rate, wetPath, output);
                char hex[17];
                std::snprintf (hex, sizeof hex, "%016llx", (unsigned long long) hashOf (output));
                rendered.emplace_back (keyOf (type, rate, wetPath), hex);
            }

    if (const char* update = std::getenv ("SOLAVIN2_UPDATE_GOLDEN_RENDERS"); update != nullptr && *update == '1')
    {
        std::ofstream file (referencePath);
        file << "# FNV-1a hashes of the engine's float output: algorithm, host rate, wet-path EQ and gate.\n"
                "# Regenerate with SOLAVIN2_UPDATE_GOLDEN_RENDERS=1 (see GoldenRenderTest.cpp).\n";
        for (const auto& [key, hash] : rendered)
            file << key << ' ' << hash << '\n';
        ASSERT_TRUE (file.good()) << referencePath;
        GTEST_SKIP() << "references written to " << referencePath;
    }

    const auto references = readReferences();
    ASSERT_FALSE (references.empty()) << "no references in " << referencePath;
    for (const auto& [key, hash] : rendered)
    {
        const auto found = references.find (key);
        ASSERT_NE (found, references.end()) << key << " has no reference";
        EXPECT_EQ (found->second, hash) << key;
    }
}

// Fused multiply-adds and shorter recursions round differently: every case
// stays within -100 dB of its peak (measured: -125 dB at worst).
TEST (GoldenRenders, FastKernelsStayWithinRoundingOfTheBaseline)
{
    if (! cpuHasAvx2Fma())
        GTEST_SKIP() << "this CPU has no AVX2 and FMA";

    std::vector<float> plain, fast;
    for (int type = 0; type < numReverbTypes; ++type)
        for (float rate : rates)
            for (WetPath wetPath : { eqAndGateOff, eqAndGateOn })
            {
                {
                    const KernelScope baseline (KernelLevel::baseline);
                    render (type, rate, wetPath, plain);
                }
                {
                    const KernelScope avx2 (KernelLevel::avx2Fma);
                    ASSERT_TRUE (avx2.ok);
                    render (type, rate, wetPath, fast);
                }

                ASSERT_EQ (plain.size(), fast.size());
                double peak = 0.0, largest = 0.0;
                for (size_t i = 0; i < plain.size(); ++i)
                {
                    peak = std::max (peak, (double) std::fabs (plain[i]));
                    largest = std::max (largest, std::fabs ((double) plain[i] - (double) fast[i]));
                }
                EXPECT_GT (peak, 0.01) << keyOf (type, rate, wetPath);
                EXPECT_LE (largest, 1.0e-5 * peak) << keyOf (type, rate, wetPath);
            }
}
