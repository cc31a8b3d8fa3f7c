/*
 * Writers store a value, then set its section's dirty bit and the section bit, both with release
 * ordering; selections are a type plus a flag, and the audio thread claims that flag once per
 * take.
 */
#include "engine/ParameterMailbox.h"


static_assert (std::atomic<float>::is_always_lock_free, "values must cross without locks");
static_assert (std::atomic<std::uint32_t>::is_always_lock_free, "dirty bits must cross without locks");

ParameterMailbox::ParameterMailbox() noexcept
{
    clear();
}

bool ParameterMailbox::post (int sectionId, int index, float userValue) noexcept
{
    const int slot = slotOfSection (sectionId);
    if (slot < 0 || index < 0 || index >= maxParameters)
        return false;

    auto& section = sections[slot];
    section.values[index].store (userValue, std::memory_order_relaxed);
    // Index 37, for example, sets bit 5 of word 1.
    section.dirty[index / bitsPerWord].fetch_or (1u << (index % bitsPerWord), std::memory_order_release);
    // After the section's bit: a drain that sees this bit also sees the one above.
    dirtySections.fetch_or (1u << slot, std::memory_order_release);
    return true;
}

void ParameterMailbox::postSelection (int reverbType) noexcept
{
    // An invalid type leaves the earlier request in place but still raises the flag below.
    if (reverbType >= 0 && reverbType < numReverbTypes)
        requestedType.store (reverbType, std::memory_order_relaxed);
    selectionPosted.store (true, std::memory_order_release);
}

bool ParameterMailbox::takeSelection (int& reverbType) noexcept
{
    // The cheap relaxed load lets an idle call skip the read-modify-write; the exchange then
    // claims the post, so only one take returns it.
    if (! selectionPosted.load (std::memory_order_relaxed))
        return false;
    if (! selectionPosted.exchange (false, std::memory_order_acquire))
        return false;

    // The acquire exchange above makes the type stored before the release flag visible here.
    reverbType = requestedType.load (std::memory_order_relaxed);
    return true;
}

void ParameterMailbox::clear() noexcept
{
    for (auto& section : sections)
    {
        for (auto& v : section.values)
            v.store (0.0f, std::memory_order_relaxed);
        for (auto& d : section.dirty)
            d.store (0, std::memory_order_relaxed);
    }
    dirtySections.store (0, std::memory_order_relaxed);
    selectionPosted.store (false, std::memory_order_relaxed);
}
