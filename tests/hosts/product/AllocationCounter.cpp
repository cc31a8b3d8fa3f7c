/*
 * Replaces the program's global operator new and delete so that heap allocations on threads that
 * switched counting on are tallied in one shared atomic total, while every release goes straight
 * to free.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so threads that never opted in are not counted.
thread_local bool counting = false;
std::atomic<long> allocations { 0 };

void* allocate (std::size_t size)
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);

    // A zero-size request asks malloc for one byte, so operator new still returns a usable,
    // distinct pointer.
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}
} // namespace

namespace allocationcounter
{
void countOnThisThread (bool shouldCount) noexcept { counting = shouldCount; }
long total() noexcept { return allocations.load(); }
} // namespace allocationcounter

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
