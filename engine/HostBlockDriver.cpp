/*
 * Gives each FIFO buffer its fixed capacity once and resets all buffering state, then reports
 * added latency, which is zero only in aligned mode when the host block is a whole multiple of
 * blockSize.
 */
#include "HostBlockDriver.h"

HostBlockDriver::HostBlockDriver()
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
    fifoCount = blockSize;
    leftover = 0;
    alignedMode.store (true, std::memory_order_relaxed);
}

int HostBlockDriver::getLatencySamples (int hostBlockSize) const noexcept
{
    // A negative size counts as one block, so aligned mode then reports zero.
    if (hostBlockSize < 0)
        hostBlockSize = blockSize;
    return isAlignedMode() && hostBlockSize % blockSize == 0 ? 0 : blockSize;
}
