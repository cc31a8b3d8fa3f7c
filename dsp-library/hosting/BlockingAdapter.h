#pragma once

#include "engine/dsp/HostBlockDriver.h"
#include "engine/dsp/ReverbAlgorithm.h"

#include <memory>

// Lets a host-facing caller drive one ReverbAlgorithm with blocks of any
// length, through the engine's own block driver: no latency while every host
// block is a multiple of 32, 32 samples from the first one that is not until
// reset, and never a lost, repeated or reordered sample.
//
// BlockingAdapter owns its algorithm and offers the algorithm's operations
// under their own names; the algorithm's block-level process is offered as
// processBlock, beside the host-block process.
//
// Threads: prepare, reset, process, processBlock and the applying forms of
// the setters belong to the audio thread; getLatencySamples and the
// query-only and convert-only setters may be called from any thread.
// Nothing allocates after construction.
class BlockingAdapter
{
public:
    // Throws std::invalid_argument for a null algorithm.
    explicit BlockingAdapter (std::unique_ptr<ReverbAlgorithm> algorithm);

    BlockingAdapter (const BlockingAdapter&) = delete;
    BlockingAdapter& operator= (const BlockingAdapter&) = delete;

    // Stores the channel counts and prepares the algorithm with the same values.
    void prepare (float sampleRate, int numInputs, int numOutputs);

    // Resets the algorithm, empties the queue and re-arms aligned mode.
    void reset();

    int getLatencySamples (int hostBlockSize) const noexcept { return driver.getLatencySamples (hostBlockSize); }

    // One host block of the prepared channel counts (at most two are used).
    void process (float* const* outputs, const float* const* inputs, int numSamples);

    // The algorithm's own operations, passed straight through.
    const ParameterDescriptor* getParameterInfo (ParameterTableInfo* info);
    float setParameterNormalValue (int index, float normalValue, int convertOnly);
    float setParameterUserValue (int index, float userValue, int queryOnly);
    void setTempo (float bpm);
    void processBlock (AudioBlock* output, const AudioBlock* input, int flag);
    float getMeterLevel (int index);
    void setActive (int flag);
    const float* getDryMatrix() const noexcept;

    ReverbAlgorithm& getAlgorithm() noexcept { return *algorithm; }
    const HostBlockDriver& getDriver() const noexcept { return driver; }

private:
    std::unique_ptr<ReverbAlgorithm> algorithm;
    int numInputs = 2;
    int numOutputs = 2;
    HostBlockDriver driver;
};

// The same driving for an algorithm that someone else owns and prepares,
// always two channels in and out. Once input has queued it keeps the queued
// path, so a host that mixes aligned and unaligned blocks never loses a
// sample; reset empties the queue and re-arms the direct path (the algorithm
// itself is left alone).
class PlainBlockingAdapter
{
public:
    explicit PlainBlockingAdapter (ReverbAlgorithm& algorithm) noexcept : algorithm (algorithm) {}

    PlainBlockingAdapter (const PlainBlockingAdapter&) = delete;
    PlainBlockingAdapter& operator= (const PlainBlockingAdapter&) = delete;

    void reset() noexcept { driver.reset(); }
    int getLatencySamples (int hostBlockSize) const noexcept { return driver.getLatencySamples (hostBlockSize); }
    void process (float* const* outputs, const float* const* inputs, int numSamples);

    const HostBlockDriver& getDriver() const noexcept { return driver; }

private:
    ReverbAlgorithm& algorithm;
    HostBlockDriver driver;
};
