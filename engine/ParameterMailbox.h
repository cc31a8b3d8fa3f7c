#pragma once

#include "engine/EffectSections.h"

#include <atomic>
#include <cstdint>

// Carries parameter values and reverb selections from the threads that set
// them to the audio thread, without locks, waits or allocation.
//
// Every (section, index) has one atomic slot for its latest user value and one
// dirty bit. A writer stores the value, then sets the bit with release
// ordering; the audio thread exchanges the bit words with zero (acquire) and
// reads the values whose bits were set. Nothing can overflow: a value written
// twice before the audio thread looks is simply taken once, the latest one.
// Any number of writer threads may post; only the audio thread drains.
class ParameterMailbox
{
public:
    static constexpr int numSections = solavin2::effectsections::numSlots; // one per section, in slot order
    static constexpr int maxParameters = 64;   // per section; the largest table has 32 rows

    ParameterMailbox() noexcept;
    ParameterMailbox (const ParameterMailbox&) = delete;
    ParameterMailbox& operator= (const ParameterMailbox&) = delete;

    // Slot 0..9 of an engine section id, or -1 for any other id, and back.
    static int slotOfSection (int sectionId) noexcept { return solavin2::effectsections::slotOfEngineSection (sectionId); }
    static int sectionOfSlot (int slot) noexcept { return solavin2::effectsections::engineSectionOfSlot (slot); }

    // Any thread. False (and nothing posted) for an unknown section or index.
    bool post (int sectionId, int index, float userValue) noexcept;

    // Any thread. A reverb type outside 0..6 asks only for the selection rule
    // to run again with the type already requested, so only valid types are
    // kept: applying the latest valid type once has the same effect as
    // applying every request in turn.
    void postSelection (int reverbType) noexcept;

    // Audio thread. Calls apply (sectionId, index, userValue) for every value
    // posted since the last drain, in section and index order.
    template <typename Apply>
    void drainValues (Apply&& apply) noexcept;

    // Audio thread. True when a selection was posted since the last call; type
    // is then the latest valid type requested, or -1 when none ever was.
    bool takeSelection (int& reverbType) noexcept;

    // Audio thread. True when nothing was posted since the last drain and
    // selection: both would find nothing.
    bool isIdle() const noexcept
    {
        return dirtySections.load (std::memory_order_relaxed) == 0 && ! selectionPosted.load (std::memory_order_relaxed);
    }

private:
    void clear() noexcept;

    static constexpr int bitsPerWord = 32;
    static constexpr int wordsPerSection = maxParameters / bitsPerWord;

    struct Section
    {
        std::atomic<float> values[maxParameters];
        std::atomic<std::uint32_t> dirty[wordsPerSection];
    };

    Section sections[numSections];
    std::atomic<std::uint32_t> dirtySections { 0 }; // bit per section: lets an idle drain cost one load

    std::atomic<int> requestedType { -1 };
    std::atomic<bool> selectionPosted { false };
};

template <typename Apply>
void ParameterMailbox::drainValues (Apply&& apply) noexcept
{
    if (dirtySections.load (std::memory_order_relaxed) == 0)
        return;

    std::uint32_t sectionBits = dirtySections.exchange (0, std::memory_order_acquire);

    for (int slot = 0; slot < numSections; ++slot)
    {
        if ((sectionBits & (1u << slot)) == 0)
            continue;

        auto& section = sections[slot];
        const int sectionId = sectionOfSlot (slot);

        for (int w = 0; w < wordsPerSection; ++w)
        {
            std::uint32_t bits = section.dirty[w].exchange (0, std::memory_order_acquire);

            while (bits != 0)
            {
                const int bit = __builtin_ctz (bits);
                bits &= bits - 1;
                const int index = w * bitsPerWord + bit;
                apply (sectionId, index, section.values[index].load (std::memory_order_relaxed));
            }
        }
    }
}
