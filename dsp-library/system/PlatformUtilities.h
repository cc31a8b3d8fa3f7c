#pragma once

#include <cstddef>
#include <cstdint>

// Small platform services of the DSP library (POSIX here): a monotonic
// timer, zeroed heap blocks, the folder part of a path and the free
// physical memory.

// Seconds since start(), from the monotonic clock (nanosecond counts).
class PerformanceTimer
{
public:
    static constexpr double frequency = 1.0e9; // counts per second

    PerformanceTimer() noexcept { start(); }

    void start() noexcept { startCount = now(); }
    double getElapsedSeconds() const noexcept { return (double) (now() - startCount) / frequency; }

    static std::int64_t now() noexcept;

private:
    std::int64_t startCount = 0;
};

// A zeroed block from the process heap (null when there is none to give),
// and its release (null is allowed).
void* heapAllocZeroed (std::size_t bytes) noexcept;
void heapFree (void* pointer) noexcept;

// Copies source into destination (destinationSize bytes, terminator included)
// up to and including its last separator ('/' or '\\'); a path without one
// gives the empty string. Returns the length written, or -1 (destination
// empty when it has room for the terminator) when the result does not fit.
int directoryOfPath (char* destination, std::size_t destinationSize, const char* source) noexcept;

// Free physical memory in bytes (0 when the system does not say).
std::uint64_t availablePhysicalMemory() noexcept;
