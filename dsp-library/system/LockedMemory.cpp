/*
 * Holds one anonymous mmap region: resize grows it by mapping, copying and releasing the old one,
 * and the lock state is tracked so that a grown region is locked again.
 */
#include "dsp-library/system/LockedMemory.h"

#include <cstring>
#include <sys/mman.h>

int LockedMemory::resize (std::size_t bytes) noexcept
{
    if (bytes <= size)
        return 0;

    // Anonymous pages start zeroed, so bytes past the old size read 0.
    void* const fresh = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED)
        return -1;

    const bool wasLocked = locked;
    if (data != nullptr)
        std::memcpy (fresh, data, size);
    release();

    data = fresh;
    size = bytes;
    // The relock's result is dropped: a refusal still returns 0 and shows only through isLocked.
    if (wasLocked)
        lock();
    return 0;
}

int LockedMemory::lock() noexcept
{
    if (data == nullptr)
        return 0;
    locked = mlock (data, size) == 0;
    return locked ? 0 : -1;
}

void LockedMemory::unlock() noexcept
{
    if (data != nullptr && locked)
        munlock (data, size);
    locked = false;
}

void LockedMemory::release() noexcept
{
    unlock();
    if (data != nullptr)
        munmap (data, size);
    data = nullptr;
    size = 0;
}
