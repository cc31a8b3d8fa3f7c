#pragma once

#include "dsp-library/convolution/ConvolverStage.h"
#include "dsp-library/convolution/ResponseSetExchange.h"

#include <memory>

// Zero-latency convolution of blocks of 16 or 32 samples with a long response:
// a chain of uniformly partitioned stages with growing partition sizes. The
// first stage (partitions of one block) answers within the block; every later
// stage of partition size a lies at response offset 2a, exactly its own delay,
// so the stages add up to the whole response without a gap.
//
// Layout, for base size b, multipliers m and length L: stage 0 covers
// D = 2 m[0] b samples when b is the block size (else (2 m[0] - 2) b); stage i
// has size m[i-1] times the size before it and covers (2 m[i] - 2) partitions,
// the last one everything up to the end of the response, rounded up to a
// whole partition (the zero-pad count). A response not longer than D takes
// one stage. Example: b = 32, m = {4, 4, 4}, L = 8192 gives 32 x 8 (0..255),
// 128 x 6 (256..1023), 512 x 14 (1024..8191).
//
// Thread contract: configure and reset while nothing processes. loadImpulse
// may run on one other thread while the audio thread processes: every stage
// loads the loader's response set, and the whole response is handed over at
// once through a ResponseSetExchange that process takes at the start of a
// block, so no block ever mixes stages of two responses. Neither side waits.
class PartitionedConvolver
{
public:
    static constexpr int maxStages = 8;
    static constexpr int maxBlockSize = 32;

    PartitionedConvolver() noexcept = default;
    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    // Loading thread. multipliers holds stageCount - 1 entries (powers of two,
    // at least 2), or one when stageCount is 1. False, with the previous
    // configuration left as it was, for a layout that cannot be built.
    // Allocates; throws std::bad_alloc when memory runs out.
    bool configure (int baseSize, int stageCount, const int* multipliers, int length, int blockSize);

    // Loading thread: length samples, used from the next block on.
    void loadImpulse (const float* samples) noexcept;
    // Loading thread: the other convolver's newest response, when the layouts
    // match (and the other is not processing).
    bool copyImpulseFrom (const PartitionedConvolver& other) noexcept;

    // Audio thread: one block in, one block out (out may be in). Before the
    // first configure the block is empty and nothing is written.
    void process (float* out, const float* in) noexcept;
    void reset() noexcept;

    int stageCount() const noexcept { return count; }
    int blockSize() const noexcept { return block; }
    int length() const noexcept { return responseLength; }
    int zeroPadCount() const noexcept { return zeroPad; }
    int stageSize (int i) const noexcept { return sizes[i]; }
    int stageOffset (int i) const noexcept { return offsets[i]; }
    const ConvolverStage& stage (int i) const noexcept { return *stages[i]; }

private:
    alignas (16) float scratch[maxBlockSize] = {};
    int count = 0;
    int block = 0;
    int responseLength = 0;
    int zeroPad = 0;
    int sizes[maxStages] = {};
    int offsets[maxStages] = {};
    std::unique_ptr<ConvolverStage> stages[maxStages];
    ResponseSetExchange exchange;
};
