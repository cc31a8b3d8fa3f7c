/*
 * Implements the driver's out-of-line parts: construction with resident FIFOs, reset, the switch
 * into FIFO mode and the bridged glide. reset puts the driver back in aligned mode with 32 zeroed
 * samples queued. enterFifoMode either keeps that queued silence or, for a bridged driver that has
 * already run aligned blocks, empties the queue and marks the whole last output block as leftover.
 * It then records that block's end value and slope. processFifo calls blendBridge for as long as
 * bridgeDone is below bridgeLength.
 */
#include "engine/dsp/HostBlockDriver.h"

#include <cmath>

HostBlockDriver::HostBlockDriver (FifoEntry entry) : fifoEntry (entry)
{
    // reset() below clears them.
    for (auto& buffer : fifo)
        buffer.allocate (fifoCapacity, false);
    reset();
}

void HostBlockDriver::reset() noexcept
{
    for (auto& block : blockSet.blocks)
        block.clear();

    for (auto& buffer : fifo)
        buffer.clear();
    // The 32 zeroed queued samples are the FIFO-mode latency.
    fifoCount = blockSize;
    leftover = 0;
    alignedMode.store (true, std::memory_order_relaxed);
    alignedBlocksRan = false;
    // bridgeDone equal to bridgeLength means no glide is pending, so processFifo skips
    // blendBridge.
    bridgeDone = bridgeLength;
}

void HostBlockDriver::enterFifoMode() noexcept
{
    alignedMode.store (false, std::memory_order_relaxed);
    // With silence entry, or before any aligned block, the reset state stays: 32 zeros queued and
    // leftover 0.
    if (fifoEntry != FifoEntry::bridged || ! alignedBlocksRan)
        return;

    // No queued silence: the last block handed out goes out once more.
    fifoCount = 0;
    // With leftover at 32, the next processFifo copies out the whole last block again before
    // processing new input.
    leftover = blockSize;

    const AudioBlock* out = blockSet.outputPair();
    for (int ch = 0; ch < 2; ++ch)
    {
        bridgeLast[ch] = out[ch][blockSize - 1];
        bridgeSlope[ch] = out[ch][blockSize - 1] - out[ch][blockSize - 2];
    }
    bridgeDone = 0;
}

void HostBlockDriver::blendBridge (float* const* outputs, int channelsOut, int offset, int numSamples) noexcept
{
    // A host call may cover only part of the glide; bridgeDone carries on into the next call.
    const int count = std::min (numSamples, bridgeLength - bridgeDone);
    for (int ch = 0; ch < channelsOut; ++ch)
    {
        float* y = outputs[ch] + offset;
        for (int i = 0; i < count; ++i)
        {
            // The carried-on stream levels off over a block, so it never runs away.
            const float k = (float) (bridgeDone + i + 1);
            // The overshoot from the last value tends to 32 times the slope: at k = 32 it is 32 (1
            // - e^-1), about 20.2 times the slope.
            const float carried = bridgeLast[ch] + bridgeSlope[ch] * blockSize * (1.0f - std::exp (-k / blockSize));
            // A raised cosine over 64 samples, from about 0.00015 at the first sample to about
            // 0.99985 at the last.
            const float w = 0.5f - 0.5f * std::cos (3.14159265f * ((float) (bridgeDone + i) + 0.5f) / (float) bridgeLength);
            y[i] = (1.0f - w) * carried + w * y[i];
        }
    }
    bridgeDone += count;
}

int HostBlockDriver::getLatencySamples (int hostBlockSize) const noexcept
{
    if (hostBlockSize < 0)
        hostBlockSize = blockSize;
    // Aligned with 64-sample host blocks gives 0; 48 gives 32; a negative size counts as 32.
    return isAlignedMode() && hostBlockSize % blockSize == 0 ? 0 : blockSize;
}
