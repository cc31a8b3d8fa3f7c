#pragma once

#include "engine/dsp/AlignedMemory.h"
#include "dsp-library/fft/RealFftPlan.h"
#include "dsp-library/convolution/ResponseSetExchange.h"

// One uniformly partitioned overlap-save convolver: partitions of a samples,
// transforms of 2a. When a equals the block size it answers within the block
// (no latency); otherwise it collects a samples over C = a / blockSize calls
// and spreads its transforms and spectral products evenly over the calls of
// the next period, so its part of the convolution arrives 2a samples late and
// no call does much more work than another:
// - a >= 2048: the forward transform runs in S steps at calls 0..S-1, the
//   inverse in S steps at calls C-S..C-1, and the products in between in
//   chunks of bins (kinds 3 and 4 below) sized to fill those calls;
// - a < 2048: whole transforms at calls 0 and C-1, and the N partition
//   products spread evenly over the calls.
//
// Thread contract: configure and reset run while nothing processes. A new
// response may be loaded on another thread while the audio thread processes:
// the stage keeps three sets of response spectra and hands them over through
// a ResponseSetExchange; the audio thread takes the newest at the start of its
// next call and never waits. One loading thread at a time. An owner that hands
// over several stages at once uses loadSet and useSet instead.
class ConvolverStage
{
public:
    ConvolverStage() noexcept = default;
    ConvolverStage (const ConvolverStage&) = delete;
    ConvolverStage& operator= (const ConvolverStage&) = delete;

    // Loading thread. Partition size a and block size are powers of two with
    // a a multiple of the block size; length (samples covered) at least 1.
    // False, and nothing changed, for a layout the stage cannot spread evenly
    // (too few calls for the steps, or more partitions than calls to share
    // them). Allocates; throws std::bad_alloc when memory runs out.
    bool configure (int partitionSize, int length, int blockSize);

    // Loading thread: length samples; the new response is used from the next
    // call of process on.
    void loadImpulse (const float* samples) noexcept;
    // Loading thread: the other stage's newest response, if it has the same
    // layout (and the other is not processing); used from the next call on.
    bool copyImpulseFrom (const ConvolverStage& other) noexcept;

    // For an owner's own hand-off: the first `available` samples (the rest
    // taken as zeros) into response set 0..2 (loading thread), or the other
    // stage's response set; and the set the audio thread uses.
    void loadSet (int set, const float* samples, int available) noexcept;
    void copySet (int set, const ConvolverStage& other, int otherSet) noexcept;
    void useSet (int set) noexcept { current = set; }

    // Audio thread: blockSize samples in, blockSize samples out (overwritten).
    void process (float* out, const float* in) noexcept;
    // Silence: clears the history, keeps the response.
    void reset() noexcept;

    enum class TaskKind { none = 0, forwardStep = 1, inverseStep = 2, partitionStart = 3, partitionRange = 4 };
    struct Task
    {
        TaskKind kind = TaskKind::none;
        int argument = 0; // step index, bin count, or product count (a < 2048)
        int offset = 0;   // first bin within the partition
    };

    // The layout, for owners and tests.
    int partitionSize() const noexcept { return a; }
    int partitionCount() const noexcept { return partitions; }
    int callsPerPartition() const noexcept { return calls; }
    int tailSamples() const noexcept { return tail; }
    int transformSteps() const noexcept { return steps; }
    const Task& task (int call) const noexcept { return tasks[call]; }

    // Partitions from this size on spread their transforms in steps.
    static constexpr int steppedPartitionSize = 2048;

private:
    bool planTasks() noexcept;
    float* slot (int index) noexcept { return accumulators.data() + (size_t) (index % partitions) * (size_t) (2 * a); }
    float* spectrum (int set, int partition) noexcept
    {
        return spectra[set].data() + (size_t) partition * (size_t) (2 * a);
    }

    RealFftPlan plan;
    AlignedBuffer<float> inputs[2];
    AlignedBuffer<float> output;
    int partitions = 0;
    int position = 0;
    int a = 0;
    int transformSize = 0;
    int inputIndex = 0;
    int calls = 0;
    int call = 0;
    int progress = 0;
    int steps = 0;
    AlignedBuffer<float> work;
    AlignedBuffer<float> accumulators;
    AlignedBuffer<float> spectra[ResponseSetExchange::setCount];
    int current = 0;
    AlignedBuffer<Task> tasks;
    int tail = 0;
    int length = 0;
    int blockSize = 0;
    ResponseSetExchange exchange;
};
