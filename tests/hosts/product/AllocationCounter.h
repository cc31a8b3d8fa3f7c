#pragma once

#include <atomic>

// Counts heap allocations made by threads that have switched counting on; the
// program's operator new is replaced for this (see AllocationCounter.cpp).
namespace allocationcounter
{
// Counting on or off for the calling thread.
void countOnThisThread (bool shouldCount) noexcept;

// Allocations counted so far, on all counting threads.
long total() noexcept;
} // namespace allocationcounter
