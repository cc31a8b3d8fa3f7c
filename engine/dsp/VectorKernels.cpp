#include "engine/dsp/VectorKernels.h"

#include <atomic>
#include <cpuid.h>
#include <cstdlib>
#include <cstring>

// Constant-initialised to the baseline, so that nothing running before this
// file's initialiser ever finds no set; the CPU's set follows.
std::atomic<KernelLevel> kernellevel::active { KernelLevel::baseline };

namespace
{
    // Each set's name in SOLAVIN2_KERNELS and in reports, widest last.
    struct LevelNames
    {
        KernelLevel level;
        const char* environment;
        const char* report;
    };

    constexpr LevelNames levelNames[] = { { KernelLevel::baseline, "baseline", "baseline" },
                                          { KernelLevel::avx2Fma, "avx2", "avx2-fma" },
                                          { KernelLevel::avx512, "avx512", "avx512" } };

    // The widest set this CPU runs, or the one the environment names where
    // the CPU runs it.
    KernelLevel initialLevel() noexcept
    {
        if (const char* value = std::getenv ("SOLAVIN2_KERNELS"); value != nullptr)
            for (const auto& names : levelNames)
                if (std::strcmp (value, names.environment) == 0 && cpuRuns (names.level))
                    return names.level;

        KernelLevel widest = KernelLevel::baseline;
        for (const auto& names : levelNames)
            if (cpuRuns (names.level))
                widest = names.level;
        return widest;
    }

    // The CPU may have the instructions while the system does not save their
    // registers on a switch; XCR0 tells which state it saves.
    bool systemSavesZmmState() noexcept
    {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (__get_cpuid (1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0)
            return false;
        unsigned low = 0, high = 0;
        asm volatile ("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        // SSE, AVX, the opmask registers and both halves of ZMM state.
        constexpr unsigned zmmState = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7);
        return (low & zmmState) == zmmState;
    }

    [[maybe_unused]] const bool chosenAtLoad = setKernelLevel (initialLevel());
}

bool cpuHasAvx2Fma() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

bool cpuHasAvx512() noexcept
{
    __builtin_cpu_init();
    return cpuHasAvx2Fma() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
           && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw") && systemSavesZmmState();
}

bool cpuRuns (KernelLevel level) noexcept
{
    switch (level)
    {
        case KernelLevel::avx2Fma: return cpuHasAvx2Fma();
        case KernelLevel::avx512: return cpuHasAvx512();
        case KernelLevel::baseline: break;
    }
    return true;
}

const char* kernelLevelName (KernelLevel l) noexcept
{
    for (const auto& names : levelNames)
        if (names.level == l)
            return names.report;
    return levelNames[0].report;
}

bool setKernelLevel (KernelLevel newLevel) noexcept
{
    if (! cpuRuns (newLevel))
        return false;

    kernellevel::active.store (newLevel, std::memory_order_relaxed);
    return true;
}
