/*
 * Thin wrappers over the C library and Linux: a monotonic clock, zeroed heap memory, a path's
 * directory part and the free RAM.
 */
#include "dsp-library/system/PlatformUtilities.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/sysinfo.h>

std::int64_t PerformanceTimer::now() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (std::int64_t) t.tv_sec * 1000000000 + t.tv_nsec;
}

void* heapAllocZeroed (std::size_t bytes) noexcept
{
    // Size 0 asks for one byte, since calloc may return null for a zero size.
    return std::calloc (1, bytes == 0 ? 1 : bytes);
}

void heapFree (void* pointer) noexcept
{
    std::free (pointer);
}

int directoryOfPath (char* destination, std::size_t destinationSize, const char* source) noexcept
{
    if (destination == nullptr || destinationSize == 0)
        return -1;

    destination[0] = '\0';
    if (source == nullptr)
        return 0;

    // length ends one past the last slash or backslash: "a/b/c.wav" gives 4 and "a/b/", and no
    // separator gives 0.
    std::size_t length = 0;
    for (std::size_t i = 0; source[i] != '\0'; ++i)
        if (source[i] == '/' || source[i] == '\\')
            length = i + 1;

    if (length + 1 > destinationSize)
        return -1;

    std::memcpy (destination, source, length);
    destination[length] = '\0';
    return (int) length;
}

std::uint64_t availablePhysicalMemory() noexcept
{
    struct sysinfo info {};
    if (sysinfo (&info) != 0)
        return 0;
    return (std::uint64_t) info.freeram * (std::uint64_t) info.mem_unit;
}
