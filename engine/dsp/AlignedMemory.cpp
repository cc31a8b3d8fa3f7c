#include "AlignedMemory.h"

#include <cstdlib>
#include <new>

void* alignedMalloc (int sizeInBytes, int alignment) noexcept
{
    if (sizeInBytes < 0 || alignment <= 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;

    // posix_memalign wants at least the size of a pointer.
    const std::size_t align = (std::size_t) alignment < sizeof (void*) ? sizeof (void*) : (std::size_t) alignment;
    void* result = nullptr;
    if (posix_memalign (&result, align, sizeInBytes > 0 ? (std::size_t) sizeInBytes : 1) != 0)
        return nullptr;
    return result;
}

void alignedFree (void* pointer) noexcept
{
    std::free (pointer);
}

void throwBadAlloc()
{
    throw std::bad_alloc();
}
