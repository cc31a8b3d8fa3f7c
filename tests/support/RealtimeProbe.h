#pragma once

#include <array>
#include <string>
#include <vector>

// Counts what a real-time thread must never do, on the threads that switch
// counting on: heap allocations and releases, mutex and read-write lock
// acquisitions, condition-variable and semaphore calls, and sleeps or yields.
//
// The program that links RealtimeProbe.cpp replaces the C library's entry
// points for these (malloc and its relatives, pthread_mutex_lock, ...) with
// counting ones that forward to the originals. Linked with the export list
// RealtimeProbe.exports, the replacements also catch calls made by libraries
// the program loads later (a plug-in). Under AddressSanitizer or
// ThreadSanitizer, whose runtimes replace the same functions, nothing is
// replaced and isAvailable() is false.
namespace realtimeprobe
{
enum class Call
{
    allocation,
    release,
    lock,
    conditionVariable,
    sleep
};

constexpr int numCalls = 5;

const char* nameOf (Call call);

bool isAvailable() noexcept;

// Counting on or off for the calling thread. Switching on also prepares the
// stack walker, which allocates on its first use.
void countOnThisThread (bool shouldCount);

// Calls counted so far on every counting thread, by kind.
struct Counts
{
    std::array<long, numCalls> calls {};

    long operator[] (Call call) const noexcept { return calls[(size_t) call]; }
    long total() const noexcept;
};

Counts counts() noexcept;

// One counted call with the return addresses of its stack, innermost first.
struct Event
{
    Call call;
    std::vector<void*> frames;
};

// The counted calls recorded since the last reset (the first 16,384).
std::vector<Event> events();

// Forgets counts and recorded calls.
void reset() noexcept;

// Where a counted call was made: its stack as "function (file)" lines,
// innermost first, from the caller of the replaced function on.
std::vector<std::string> describe (const Event& event);

// The first few recorded calls, for a failure message.
std::string describeFirst (const std::vector<Event>& recorded, size_t howMany = 3);
} // namespace realtimeprobe
