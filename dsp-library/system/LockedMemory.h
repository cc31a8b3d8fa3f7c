#pragma once

#include <cstddef>

// A page-aligned, zeroed region from the system (mmap) that can be locked
// into RAM (mlock) so that the audio thread never waits for it to be paged
// in. Locking is a request: a process limit (ulimit -l) may refuse it, which
// lock() reports and the region works on unlocked.
//
// Threads: resize, lock, unlock and release map or unmap pages; call them
// where that is allowed, never on the audio thread.
class LockedMemory
{
public:
    LockedMemory() noexcept = default;
    ~LockedMemory() { release(); }

    LockedMemory (const LockedMemory&) = delete;
    LockedMemory& operator= (const LockedMemory&) = delete;

    // A size below or equal to the present one changes nothing and returns 0.
    // A larger one maps a new region, copies the contents over (the rest is
    // zero), keeps it locked when the old one was (as far as the system
    // allows), releases the old region and returns 0; when the system has no
    // region to give it returns -1 and the old region stays as it was.
    int resize (std::size_t bytes) noexcept;

    // 0 when the region is locked (or empty), -1 when the system refused.
    int lock() noexcept;
    void unlock() noexcept;

    // Unlocks and unmaps; pointer and size become 0.
    void release() noexcept;

    void* getData() const noexcept { return data; }
    std::size_t getSize() const noexcept { return size; }
    bool isLocked() const noexcept { return locked; }

private:
    void* data = nullptr;
    std::size_t size = 0;
    bool locked = false;
};
