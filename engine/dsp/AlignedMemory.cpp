#include "engine/dsp/AlignedMemory.h"

#include <cstdlib>
#include <mutex>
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

namespace
{
// The arena last given back, kept for the next one of its size. Constant
// initialised and never destroyed, so engines destroyed late in the
// process's exit still find it; the keeper below gives its pages back when
// the library is unloaded, after which arenas go straight back to the system.
struct SpareArena
{
    float* memory = nullptr;
    std::size_t count = 0;
    std::size_t written = 0;
    bool closed = false;
};

std::mutex spareLock;
SpareArena spare;

struct SpareKeeper
{
    ~SpareKeeper()
    {
        const std::lock_guard<std::mutex> lock (spareLock);
        if (spare.memory != nullptr)
            munmap (spare.memory, spare.count * sizeof (float));
        spare = {};
        spare.closed = true;
    }
} spareKeeper;
} // namespace

SharedArena::~SharedArena()
{
    release();
}

void SharedArena::release() noexcept
{
    if (memory == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (spareLock);
        if (spare.memory == nullptr && ! spare.closed)
        {
            spare.memory = memory;
            spare.count = count;
            spare.written = written;
            memory = nullptr;
        }
    }

    if (memory != nullptr)
        munmap (memory, count * sizeof (float));
    memory = nullptr;
    count = written = 0;
}

void SharedArena::allocate (std::size_t floats)
{
    release();
    if (floats == 0)
        return;

    {
        const std::lock_guard<std::mutex> lock (spareLock);
        if (spare.memory != nullptr && spare.count == floats)
        {
            memory = spare.memory;
            written = spare.written;
            spare.memory = nullptr;
        }
    }

    if (memory != nullptr)
    {
        // What the last owner may have written is zeroed here, not on the
        // audio thread's first take.
        std::memset (memory, 0, written * sizeof (float));
        count = floats;
        written = 0;
        return;
    }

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
