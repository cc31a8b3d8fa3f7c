#pragma once

#include <atomic>
#include <cstdint>

struct FilterLanes;

// One block of a delay line as the fused kernels take it: the buffer, its
// mask (size - 1), the positions of the block's first sample and the gain.
struct LineBlock
{
    float* buffer;
    int mask;
    int read;
    int write;
    float gain;
};

// One tap of a multi-tap read: 32 samples from start in a line's buffer
// (wrapping by mask), scaled by gain.
struct TapRead
{
    const float* buffer;
    int mask;
    int start;
    float gain;
};

// A stereo pair's second- or first-order section in the form the fast
// kernels run it, kept by the section's owner so that it is derived once per
// design, not at every call. An owner that changes the design sets kind back
// to notDerived.
struct PairStepCache
{
    enum Kind : int { notDerived = 0, derived = 1, runsPlain = 2, factored = 3 };
    static constexpr int rows = 11;

    alignas (32) float form[rows][8] {};
    int kind = notDerived;
};

// The engine's hot loops, chosen once per process for the CPU it runs on:
// the building blocks of the filters, delay lines and rate changes. Fused
// passes that one caller alone uses live beside it, in tables of their own
// built the same way (PlateKernels.h, HallKernels.h, SpineKernels.h), and
// follow the same choice.
//
// Two sets exist. The baseline set runs on any x86-64 (SSE2, four lanes) and
// computes every sample with the same operations in the same order as a
// plain sample-by-sample loop, so its output is bit-identical to it. The
// AVX2/FMA set (eight lanes, fused multiply-adds, recursions reordered for a
// shorter dependency chain) is faster and differs from the baseline by
// rounding only, about 1e-6 of the signal.
//
// The set is picked when the library loads: AVX2/FMA where the CPU has both,
// unless the environment variable SOLAVIN2_KERNELS is "baseline". Tests and
// benchmarks may switch it with setKernelLevel while no engine processes.
//
// Every kernel works on one 32-sample block. Delay-line kernels take the
// line's buffer, its mask (size - 1) and the positions of the block's first
// sample; they wrap by masking and need no alignment.

struct VectorKernels
{
    // Per sample: y = line - gain x; line = gain y + x; out = y. Safe in place.
    void (*allpass) (float* buffer, int mask, int read, int write, float gain, const float* in, float* out);

    // count allpasses in turn (each as allpass on its line's block), in to
    // out, a vector of samples through all of them at a time where the
    // lines allow. Safe in place; the lines' positions are left for the
    // caller to move on.
    void (*allpassChain) (const LineBlock* lines, int count, const float* in, float* out);

    // Per sample: y = line; line = y gain + x; out = y. Safe in place.
    void (*comb) (float* buffer, int mask, int read, int write, float gain, const float* in, float* out);

    // out += gain x the 32 samples from start (wrapping); with overwrite, out = instead.
    void (*tap) (float* out, const float* buffer, int mask, int start, float gain, bool overwrite);

    // Sums count taps in their order into out (over out with overwrite, the
    // first tap then giving the starting value), as count single taps would.
    // Every tap is read before out is written: out may be one of the taps.
    void (*taps) (float* out, const TapRead* taps, int count, bool overwrite);

    // The allpass with a delay offset (16.16, relative to read) that moves by
    // step per sample from offset, read with the Catmull-Rom cubic. Returns
    // the offset after the block.
    std::int32_t (*modulatedAllpass) (float* buffer, int mask, int read, int write, std::int32_t offset,
                                      std::int32_t step, float gain, const float* in, float* out);

    // out += gain x the cubic read (position in 16.16 behind base + k, moving
    // by step per sample from start). Returns the position after the block.
    std::int32_t (*modulatedTap) (float* out, const float* buffer, int mask, int base, std::int32_t start,
                                  std::int32_t step, float gain);

    // One second-order section (coefficients b0 b1 b2 a1 a2, a's stored
    // negated; state x1 x2 y1 y2) over a block; output may equal input.
    void (*biquad) (const float* coefficients, float* state, const float* in, float* out);

    // One first-order section (b0 b1 a1; state x1 y1) over a block in place.
    void (*firstOrder) (const float* coefficients, float* state, float* io);

    // Two second-order sections side by side (a stereo pair), coefficients
    // and state per lane as biquad's, over count samples (a multiple of 4)
    // of each lane; out may equal in. cache may be null.
    void (*biquadPair) (const float* const* coefficients, float* const* states, const float* const* in,
                        float* const* out, int count, PairStepCache* cache);

    // Every lane's chain over its own block, in place.
    void (*filterLanes) (FilterLanes& lanes, float* const* blocks);

    // The symmetric FIRs of the decimators: 32 outputs (4x) or count, a
    // multiple of 4 (2x), from the history buffer.
    void (*decimate4xFir) (float* out, const float* history, const float* halfCoefficients);
    void (*decimate2xFir) (float* out, const float* history, const float* halfCoefficients, int count);

    // The interpolator's 128 outputs from 35 inputs (three of history, then
    // the block): Catmull-Rom at quarter steps from each input to the next.
    void (*upsample4x) (float* out128, const float* in35);
};

enum class KernelLevel
{
    baseline = 0,
    avx2Fma = 1
};

namespace kernellevel
{
    // The one choice every table of kernels follows; setKernelLevel writes it.
    extern std::atomic<KernelLevel> active;
}

inline KernelLevel activeKernelLevel() noexcept
{
    return kernellevel::active.load (std::memory_order_relaxed);
}

// A table of kernels (one per set) for the level in use: one relaxed load,
// so that every table switches with the level.
template <typename Kernels>
const Kernels& kernelsForActiveLevel (const Kernels& baseline, const Kernels& avx2Fma) noexcept
{
    return activeKernelLevel() == KernelLevel::avx2Fma ? avx2Fma : baseline;
}

namespace solavin2::baselineKernels { extern const VectorKernels kernelSet; }
namespace solavin2::avx2FmaKernels { extern const VectorKernels kernelSet; }

// The set in use.
inline const VectorKernels& vectorKernels() noexcept
{
    return kernelsForActiveLevel (solavin2::baselineKernels::kernelSet, solavin2::avx2FmaKernels::kernelSet);
}

bool cpuHasAvx2Fma() noexcept;
const char* kernelLevelName (KernelLevel level) noexcept;

// Switches the set for the whole process; false (and no change) when this
// CPU cannot run it. Only while no engine is processing.
bool setKernelLevel (KernelLevel level) noexcept;
