#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace kq
{
// Host parameter changes that arrive off the message thread wait here until
// the message thread applies them. Writers (the audio thread, or any other
// host thread) never block and never allocate: a writer that finds the queue
// busy or full stores its change in a slot of its own index instead, and
// every later change goes there too until the message thread has taken them,
// so the latest value of every index survives and a queued change never
// overtakes a newer one.
class AutomationQueue
{
public:
    struct Entry
    {
        int index = 0;
        float value = 0.0f;
        int source = 0;
    };

    static constexpr int capacity = 1024;
    // Indices the overflow slots cover; host parameter lists here are far smaller.
    static constexpr int maxIndices = 1024;

    AutomationQueue();

    // Any thread. Indices outside 0..maxIndices-1 are ignored.
    void push (int index, float value, int source) noexcept;

    // Message thread: the queued changes in order, then the overflowed ones
    // (the latest of each index).
    std::vector<Entry> takeAll();

private:
    void pushToOverflow (int index, float value, int source) noexcept;

    juce::SpinLock lock;
    std::array<Entry, capacity> entries;
    int numEntries = 0;

    std::atomic<bool> overflowing { false };
    // value bits, source and a presence bit in one word, so that a reader never
    // sees a value without its source; 0 is an empty slot.
    std::array<std::atomic<std::uint64_t>, maxIndices> overflow {};

    JUCE_DECLARE_NON_COPYABLE (AutomationQueue)
};
} // namespace kq
