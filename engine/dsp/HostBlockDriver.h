#pragma once

#include "engine/dsp/AlignedMemory.h"
#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/DenormalGuard.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Turns host blocks of any length into 32-sample blocks for one processing
// callback, the same way for the engine and for anything else that drives
// 32-sample blocks from a host.
//
// Aligned mode: while every host block is a multiple of 32 and nothing is left
// over, blocks go straight through with no latency. The first host block that
// is not a multiple of 32 switches to FIFO mode until reset: the input queues
// behind 32 samples of silence, so the stream is delayed by exactly 32 samples
// and no sample is ever lost, repeated or reordered. The FIFOs hold 4,096
// samples; longer host blocks go through in pieces, which give the same
// stream (every instance keeps the FIFOs resident, used or not, so they are
// no longer than the common host blocks need).
//
// A driver built with FifoEntry::bridged enters FIFO mode in mid-stream
// without those 32 samples of silence, which would be a dropout in the output
// and a gap in what the callback hears: the output repeats the block it handed
// out last (which the next processed block follows without a seam), and its
// first bridgeLength samples glide into that repeat from where the stream was
// heading, its last value carried on along its last slope. The callback then
// hears every input sample exactly once. Before any aligned block, the
// silence is only the latency and stays.
//
// Threads: process and reset belong to the audio thread; getLatencySamples
// may be asked from any thread. Allocates only in the constructor.
class HostBlockDriver
{
public:
    static constexpr int blockSize = AudioBlock::size;
    static constexpr int fifoCapacity = 4096;
    // Longest stretch the FIFOs take at once.
    static constexpr int maxFifoChunk = fifoCapacity - blockSize;

    enum class FifoEntry { silence, bridged };
    static constexpr int bridgeLength = 64;

    explicit HostBlockDriver (FifoEntry entry = FifoEntry::silence);

    HostBlockDriver (const HostBlockDriver&) = delete;
    HostBlockDriver& operator= (const HostBlockDriver&) = delete;

    // Zeroes the block set and the FIFOs, queues 32 samples of silence and
    // re-arms aligned mode.
    void reset() noexcept;

    // 0 while aligned mode is on and the block size (32 when negative) is a
    // multiple of 32; 32 otherwise.
    int getLatencySamples (int hostBlockSize) const noexcept;

    // FIFO mode from now on, as after a block that is not a multiple of 32
    // (before any block: behind the 32 samples of silence).
    void holdInFifoMode() noexcept
    {
        if (isAlignedMode())
            enterFifoMode();
    }

    bool isAlignedMode() const noexcept { return alignedMode.load (std::memory_order_relaxed); }
    int getQueuedSamples() const noexcept { return fifoCount; }
    int getLeftover() const noexcept { return leftover; }

    // The blocks the callback sees: 0-1 output pair, 2-3 input pair, 4-5 spare.
    AudioBlockSet& getBlockSet() noexcept { return blockSet; }

    // One host block. The first min (numInputs, 2) input channels are read and
    // the first min (numOutputs, 2) output channels written; in and out may be
    // the same buffers. For each 32-sample block the input pair receives the
    // samples plus the noise floor, then processBlock (AudioBlock* outputPair,
    // const AudioBlock* inputPair) runs, and the output pair is handed out.
    template <typename ProcessBlock>
    void process (float* const* outputs, const float* const* inputs, int numInputs, int numOutputs,
                  int numSamples, ProcessBlock&& processBlock)
    {
        run<false> (outputs, inputs, numInputs, numOutputs, numSamples, processBlock);
    }

    // The same for a callback that reads each block's input where it lies
    // and adds the noise floor itself, saving a pass over the samples:
    // processBlock (AudioBlock* outputPair, const float* const* inputs,
    // const float* noise), inputs two pointers to 32 samples at any
    // alignment. A channel the host does not send reads as silence, and with
    // no input channel at all the noise is silence too.
    template <typename ProcessBlock>
    void processWhereInputLies (float* const* outputs, const float* const* inputs, int numInputs, int numOutputs,
                                int numSamples, ProcessBlock&& processBlock)
    {
        run<true> (outputs, inputs, numInputs, numOutputs, numSamples, processBlock);
    }

private:
    template <bool InputWhereItLies, typename ProcessBlock>
    void run (float* const* outputs, const float* const* inputs, int numInputs, int numOutputs,
              int numSamples, ProcessBlock& processBlock)
    {
        if (numSamples <= 0)
            return;

        const DenormalGuard noDenormals;
        const int channelsIn = std::clamp (numInputs, 0, 2);
        const int channelsOut = std::clamp (numOutputs, 0, 2);

        if (isAlignedMode() && numSamples % blockSize == 0)
        {
            processAligned<InputWhereItLies> (outputs, inputs, channelsIn, channelsOut, numSamples, processBlock);
            return;
        }

        if (isAlignedMode())
            enterFifoMode();

        // Pieces give the same stream as a host that had sent smaller blocks.
        for (int offset = 0; offset < numSamples; offset += maxFifoChunk)
            processFifo<InputWhereItLies> (outputs, inputs, channelsIn, channelsOut, offset,
                         std::min (maxFifoChunk, numSamples - offset), processBlock);
    }

    // Hands one block's input to the callback: copied into the input pair
    // with the noise floor, or where it lies.
    template <bool InputWhereItLies, typename ProcessBlock>
    void processOneBlock (const float* const* blockInputs, int channelsIn, const float* noise, ProcessBlock& processBlock)
    {
        AudioBlock* in = blockSet.inputPair();
        AudioBlock* out = blockSet.outputPair();
        if constexpr (InputWhereItLies)
        {
            const float* const silence = silentInput.data();
            const float* pointers[2] = { channelsIn > 0 ? blockInputs[0] : silence,
                                         channelsIn > 1 ? blockInputs[1] : silence };
            processBlock (out, static_cast<const float* const*> (pointers), channelsIn > 0 ? noise : silence);
        }
        else
        {
            for (int ch = 0; ch < channelsIn; ++ch)
                blockAddUnaligned (in[ch].data(), blockInputs[ch], noise);
            processBlock (out, static_cast<const AudioBlock*> (in));
        }
    }

    template <bool InputWhereItLies, typename ProcessBlock>
    void processAligned (float* const* outputs, const float* const* inputs, int channelsIn, int channelsOut,
                         int numSamples, ProcessBlock& processBlock)
    {
        AudioBlock* out = blockSet.outputPair();
        const float* const noise = noiseFloorBlock().data();
        alignedBlocksRan = true;

        for (int pos = 0; pos < numSamples; pos += blockSize)
        {
            const float* blockInputs[2] = { channelsIn > 0 ? inputs[0] + pos : nullptr,
                                            channelsIn > 1 ? inputs[1] + pos : nullptr };
            processOneBlock<InputWhereItLies> (blockInputs, channelsIn, noise, processBlock);

            for (int ch = 0; ch < channelsOut; ++ch)
                std::memcpy (outputs[ch] + pos, out[ch].data(), sizeof (float) * blockSize);
        }
    }

    template <bool InputWhereItLies, typename ProcessBlock>
    void processFifo (float* const* outputs, const float* const* inputs, int channelsIn, int channelsOut,
                      int offset, int numSamples, ProcessBlock& processBlock)
    {
        AudioBlock* out = blockSet.outputPair();
        const float* const noise = noiseFloorBlock().data();

        // The input always queues, also when the leftover alone covers this call.
        for (int ch = 0; ch < channelsIn; ++ch)
            std::memcpy (fifo[ch].data() + fifoCount, inputs[ch] + offset, sizeof (float) * (size_t) numSamples);
        fifoCount += numSamples;

        // First the tail of the block processed last time.
        int written = 0;
        if (leftover > 0)
        {
            written = std::min (leftover, numSamples);
            for (int ch = 0; ch < channelsOut; ++ch)
                std::memcpy (outputs[ch] + offset, out[ch].data() + (blockSize - leftover),
                             sizeof (float) * (size_t) written);
        }

        int consumed = 0;
        const bool loopRuns = written < numSamples;

        while (written < numSamples)
        {
            const float* blockInputs[2] = { fifo[0].data() + consumed, fifo[1].data() + consumed };
            consumed += blockSize;
            processOneBlock<InputWhereItLies> (blockInputs, channelsIn, noise, processBlock);

            const int count = std::min (numSamples - written, blockSize);
            for (int ch = 0; ch < channelsOut; ++ch)
                std::memcpy (outputs[ch] + offset + written, out[ch].data(), sizeof (float) * (size_t) count);
            written += blockSize;
        }

        leftover = loopRuns ? written - numSamples : leftover - numSamples;

        if (bridgeDone < bridgeLength)
            blendBridge (outputs, channelsOut, offset, numSamples);

        fifoCount -= consumed;
        if (consumed > 0)
            for (int ch = 0; ch < channelsIn; ++ch)
                std::memmove (fifo[ch].data(), fifo[ch].data() + consumed, sizeof (float) * (size_t) fifoCount);
    }

    void enterFifoMode() noexcept;
    void blendBridge (float* const* outputs, int channelsOut, int offset, int numSamples) noexcept;

    const FifoEntry fifoEntry;
    bool alignedBlocksRan = false; // since the last reset
    int bridgeDone = bridgeLength;
    float bridgeLast[2] = {};
    float bridgeSlope[2] = {};

    int fifoCount = blockSize;
    int leftover = 0;
    AlignedBuffer<float> fifo[2];
    AudioBlockSet blockSet;
    const AudioBlock silentInput; // what a channel the host does not send reads as
    std::atomic<bool> alignedMode { true };
};
