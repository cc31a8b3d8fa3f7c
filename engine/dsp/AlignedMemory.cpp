#include "engine/dsp/AlignedMemory.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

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

SharedArena::~SharedArena()
{
    if (memory != nullptr)
        munmap (memory, count * sizeof (float));
}

void SharedArena::allocate (std::size_t floats)
{
    if (memory != nullptr)
        munmap (memory, count * sizeof (float));
    memory = nullptr;
    count = written = 0;
    if (floats == 0)
        return;

    // Anonymous pages arrive zeroed; populating them now keeps the first
    // touch off the audio thread.
    void* p = mmap (nullptr, floats * sizeof (float), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        throwBadAlloc();

    memory = static_cast<float*> (p);
    count = floats;
}

float* SharedArena::takeZeroed (std::size_t floats) noexcept
{
    if (memory == nullptr)
        return nullptr;

    floats = floats < count ? floats : count;
    const std::size_t dirty = written < floats ? written : floats;
    std::memset (memory, 0, dirty * sizeof (float));
    written = written > floats ? written : floats;
    return memory;
}
