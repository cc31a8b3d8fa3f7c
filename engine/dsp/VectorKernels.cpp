/*
 * Picks the kernel set at load: AVX2/FMA when the CPU supports both and the environment does not
 * ask for the baseline, otherwise the baseline; setKernelLevel refuses a set the CPU cannot run.
 */
#include "engine/dsp/VectorKernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// Constant-initialised to the baseline, so that nothing running before this
// file's initialiser ever finds no set; the CPU's set follows.
std::atomic<KernelLevel> kernellevel::active { KernelLevel::baseline };

namespace
{
    bool environmentAsksForBaseline() noexcept
    {
        const char* value = std::getenv ("SOLAVIN2_KERNELS");
        return value != nullptr && std::strcmp (value, "baseline") == 0;
    }

    KernelLevel initialLevel() noexcept
    {
        return cpuHasAvx2Fma() && ! environmentAsksForBaseline() ? KernelLevel::avx2Fma : KernelLevel::baseline;
    }

    [[maybe_unused]] const bool chosenAtLoad = setKernelLevel (initialLevel());
}

bool cpuHasAvx2Fma() noexcept
{
    // Fills the CPU feature data that __builtin_cpu_supports reads, which is needed when this runs
    // during static initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

const char* kernelLevelName (KernelLevel l) noexcept
{
    return l == KernelLevel::avx2Fma ? "avx2-fma" : "baseline";
}

bool setKernelLevel (KernelLevel newLevel) noexcept
{
    if (newLevel == KernelLevel::avx2Fma && ! cpuHasAvx2Fma())
        return false;

    // Relaxed order is enough because the level changes only while no engine processes.
    kernellevel::active.store (newLevel, std::memory_order_relaxed);
    return true;
}
