#pragma once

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

// The engine's hot loops, chosen once per process for the CPU it runs on.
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

    //--------------------------------------------------------------------------
    // The plate's fused kernels: each does what the plain kernels above would
    // in turn, in one pass over the block.

    // count allpasses (as allpass) in series: out = the last one's output of
    // the first one fed with in. Safe in place.
    void (*allpassChain) (const LineBlock* lines, int count, const float* in, float* out);

    // modulatedAllpass fed with a + b x bGain.
    std::int32_t (*modulatedAllpassMix) (float* buffer, int mask, int read, int write, std::int32_t offset,
                                         std::int32_t step, float gain, const float* a, const float* b, float bGain,
                                         float* out);

    // For each of channels (1 or 2) outputs: outs[ch] = the sum of its count
    // taps (taps[ch count] on, as taps with overwrite) x wetGain + dry[ch] x
    // dryGain.
    void (*tapsWetDry) (float* const* outs, const TapRead* taps, int count, int channels, float wetGain,
                        const float* const* dry, float dryGain);

    // Two second-order sections side by side, each over its own block in
    // place (coefficients and state per section as biquad's), and then
    // tapsWetDry with at most eight taps per channel, in one pass.
    void (*shelvesAndTaps) (const float* const* coefficients, float* const* states, float* const* blocks,
                            float* const* outs, const TapRead* taps, int count, int channels, float wetGain,
                            const float* const* dry, float dryGain);

    // A first-order section (as firstOrder), then allpassChain, fed with a
    // comb (as comb) fed with the input's mono sum (left + right) x gain, or
    // left x gain where right is null.
    void (*monoCombFirstOrderAllpassChain) (const float* left, const float* right, float gain, const LineBlock& comb,
                                            const float* coefficients, float* state, const LineBlock* lines,
                                            int count, float* out);

    // The hall's kernels.

    // taps with gains that move: tap i's from taps[i].gain at the block's
    // first sample towards endGains[i] (a constant gain where the two are
    // equal; constant gains without endGains), as blockScaleRamp and
    // blockMultiplyAddRamp ramp. Like taps, out may be one of the taps.
    void (*rampedTaps) (float* out, const TapRead* taps, const float* endGains, int count, bool overwrite);

    // Taps on a few lines, over out: lines[l] reads line l's block last
    // written (its gain unused), and tap i the samples positions[i] further
    // back in line lineOf[i], at gains[i] (moving to endGains[i], as
    // rampedTaps, when endGains is given).
    void (*lineTaps) (float* out, const TapRead* lines, const int* lineOf, const int* positions, const float* gains,
                      const float* endGains, int count);

    // The engine's full-rate spine, one 32-sample block of a stereo pair -----

    // The input pass: out[ch] = (host[ch] + noise) x gain (host at any
    // alignment, out and noise 16-byte aligned), with each channel's peak
    // magnitude and sum of squares, reduced as blockPeak and
    // blockSumOfSquares reduce them in both sets (so the gate decides alike).
    // Returns a bit per channel (1 left, 2 right) that has a sample beyond
    // limit or not a number.
    int (*spineInput) (float* const* out, const float* const* host, const float* noise, float gain, float limit,
                       float* peaks, float* sumsOfSquares);

    // The stereo mix of gains that stay: with w the wet pair (scaled first by
    // wetGain when scaleWet) and d the dry pair,
    //     out[0] = w0 pan[0] + w1 pan[2] + d0 dry[0] + d1 dry[2],
    //     out[1] = w0 pan[1] + w1 pan[3] + d0 dry[1] + d1 dry[3],
    // summed in that order (the fast set fuses); peaks gets each output's
    // peak magnitude. Every block 16-byte aligned.
    void (*spineMix) (float* const* out, const float* const* wet, const float* const* dry, const float* pan,
                      const float* dry4, float wetGain, bool scaleWet, float* peaks);

    // The wet lanes (lanes.process on wet, both channels) and then the mix
    // above with the wet gain applied, in one pass where the lanes are a
    // stereo first-order section followed by unity ones (the wet shelf with
    // the EQ off); the wet pair is then left as it was. Otherwise the two in turn.
    void (*spineLanesAndMix) (FilterLanes& lanes, float* const* out, float* const* wet, const float* const* dry,
                              const float* pan, const float* dry4, float wetGain, float* peaks);
};

enum class KernelLevel
{
    baseline = 0,
    avx2Fma = 1
};

// The set in use. Reading it costs one relaxed atomic load.
const VectorKernels& vectorKernels() noexcept;

KernelLevel activeKernelLevel() noexcept;
bool cpuHasAvx2Fma() noexcept;
const char* kernelLevelName (KernelLevel level) noexcept;

// Switches the set for the whole process; false (and no change) when this
// CPU cannot run it. Only while no engine is processing.
bool setKernelLevel (KernelLevel level) noexcept;
