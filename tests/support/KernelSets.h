#pragma once

// The kernel sets a test runs in turn: a scope that switches every kernel
// table to one set and back, the sets this CPU runs with the tolerance each
// is held to against the plain loops (the baseline bit for bit), and the
// comparison that applies it.

#include "engine/dsp/VectorKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kernelsets
{
// The set for one scope; the previous one afterwards. ok is false (and
// nothing changes) where the CPU cannot run it.
struct KernelScope
{
    explicit KernelScope (KernelLevel level) : ok (setKernelLevel (level)) {}
    ~KernelScope() { setKernelLevel (previous); }
    const KernelLevel previous = activeKernelLevel();
    const bool ok;
};

struct KernelCase
{
    KernelLevel level;
    float tolerance;
};

inline std::vector<KernelCase> availableSets()
{
    std::vector<KernelCase> sets { { KernelLevel::baseline, 0.0f } };
    if (cpuHasAvx2Fma())
        sets.push_back ({ KernelLevel::avx2Fma, 1.0e-5f });
    return sets;
}

// Every sample within tolerance; a tolerance of 0 asks for the same bits.
inline void expectClose (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                         const char* what)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        if (tolerance == 0.0f)
            ASSERT_EQ (0, std::memcmp (&actual[i], &expected[i], sizeof (float)))
                << what << " sample " << i << ": " << actual[i] << " vs " << expected[i];
        else
            ASSERT_NEAR (actual[i], expected[i], tolerance) << what << " sample " << i;
    }
}
} // namespace kernelsets
