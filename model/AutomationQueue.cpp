/*
 * Queues host parameter changes for the message thread. push fills a spin-locked array when it
 * gets the lock at once and there is room; otherwise it writes that index's atomic overflow word.
 * takeAll drains the array in order, then every non-empty overflow word. While the overflowing
 * flag is set, push skips the array, so a later change never sits behind an older queued one.
 */
#include "model/AutomationQueue.h"

#include <cstring>

namespace kq
{
namespace
{
    constexpr std::uint64_t presentBit = std::uint64_t (1) << 63;

    std::uint64_t pack (float value, int source) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        // Bit 63 marks presence, bits 32..62 hold the source with its top bit dropped, and bits
        // 0..31 hold the float's bits. A value of 0.0 with source 0 therefore still packs to a
        // non-zero word.
        return presentBit | (std::uint64_t ((std::uint32_t) source & 0x7fffffffu) << 32) | bits;
    }

    void unpack (std::uint64_t word, float& value, int& source) noexcept
    {
        const auto bits = (std::uint32_t) (word & 0xffffffffu);
        std::memcpy (&value, &bits, sizeof (value));
        source = (int) ((word >> 32) & 0x7fffffffu);
    }
}

AutomationQueue::AutomationQueue()
{
    for (auto& slot : overflow)
        slot.store (0, std::memory_order_relaxed);
}

void AutomationQueue::push (int index, float value, int source) noexcept
{
    if (index < 0 || index >= maxIndices)
        return;

    const juce::SpinLock::ScopedTryLockType tryLock (lock);

    // A failed try-lock means takeAll or another writer holds the lock; this writer goes to the
    // overflow slot instead of waiting.
    if (tryLock.isLocked() && ! overflowing.load (std::memory_order_acquire) && numEntries < capacity)
    {
        entries[(size_t) numEntries++] = { index, value, source };
        return;
    }

    pushToOverflow (index, value, source);
}

void AutomationQueue::pushToOverflow (int index, float value, int source) noexcept
{
    // The value first: a reader that sees the flag then finds it.
    overflow[(size_t) index].store (pack (value, source), std::memory_order_release);
    overflowing.store (true, std::memory_order_release);
}

std::vector<AutomationQueue::Entry> AutomationQueue::takeAll()
{
    std::vector<Entry> taken;
    taken.reserve ((size_t) capacity);

    const juce::SpinLock::ScopedLockType scopedLock (lock);

    taken.insert (taken.end(), entries.begin(), entries.begin() + numEntries);
    numEntries = 0;

    if (overflowing.exchange (false, std::memory_order_acq_rel))
    {
        for (int index = 0; index < maxIndices; ++index)
        {
            if (const auto word = overflow[(size_t) index].exchange (0, std::memory_order_acq_rel); word != 0)
            {
                Entry entry { index, 0.0f, 0 };
                unpack (word, entry.value, entry.source);
                taken.push_back (entry);
            }
        }
    }

    return taken;
}
} // namespace kq
