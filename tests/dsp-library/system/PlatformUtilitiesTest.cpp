/*
 * Exercises the locked-memory region and the path, heap, timer and memory helpers through their
 * visible results. The LockedMemory tests take one region through resize, lock, unlock and
 * release. A new region reads zero, a smaller or equal size changes nothing, and growing keeps the
 * old bytes and zero-fills the rest. A request that cannot be met returns -1 and leaves the old
 * region in place. directoryOfPath is driven from a table of sources and room sizes, with a
 * sentinel byte that catches writes past the room.
 */
#include "dsp-library/system/LockedMemory.h"
#include "dsp-library/system/PlatformUtilities.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

TEST (LockedMemory, ResizeKeepsTheContents)
{
    LockedMemory memory;
    EXPECT_EQ (memory.getData(), nullptr);
    // A return of 0 means success, and the fresh region must read zero throughout.
    ASSERT_EQ (memory.resize (4096), 0);
    auto* bytes = static_cast<unsigned char*> (memory.getData());
    ASSERT_NE (bytes, nullptr);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (bytes[i], 0);
    // A marker byte lets the growth step below show which bytes were carried over.
    std::memset (bytes, 0x5a, 4096);

    // Smaller or the same: nothing changes.
    EXPECT_EQ (memory.resize (100), 0);
    EXPECT_EQ (memory.resize (4096), 0);
    // The pointer stays put and the size stays at 4096, so asking for less never shrinks or moves
    // the region.
    EXPECT_EQ (memory.getData(), bytes);
    EXPECT_EQ (memory.getSize(), 4096u);

    // Larger: the old contents come along, the rest is zero.
    ASSERT_EQ (memory.resize (3 * 4096), 0);
    auto* grown = static_cast<unsigned char*> (memory.getData());
    EXPECT_EQ (grown[0], 0x5a);
    EXPECT_EQ (grown[4095], 0x5a);
    EXPECT_EQ (grown[4096], 0);
    EXPECT_EQ (grown[3 * 4096 - 1], 0);

    // No region to give: -1, and the old one is untouched.
    EXPECT_EQ (memory.resize ((std::size_t) 1 << 62), -1);
    EXPECT_EQ (memory.getData(), grown);
    EXPECT_EQ (grown[10], 0x5a);

    memory.release();
    EXPECT_EQ (memory.getData(), nullptr);
    EXPECT_EQ (memory.getSize(), 0u);
}

TEST (LockedMemory, LockingIsReportedNotFatal)
{
    LockedMemory memory;
    EXPECT_EQ (memory.lock(), 0); // nothing to lock
    ASSERT_EQ (memory.resize (8192), 0);
    const int result = memory.lock();
    // The system may refuse to lock; either answer passes, but isLocked must agree with it.
    EXPECT_TRUE (result == 0 || result == -1);
    EXPECT_EQ (memory.isLocked(), result == 0);

    // Whether or not the system agreed, the region works, and keeps its lock across a resize.
    static_cast<char*> (memory.getData())[8191] = 7;
    ASSERT_EQ (memory.resize (16384), 0);
    EXPECT_EQ (static_cast<char*> (memory.getData())[8191], 7);
    EXPECT_EQ (memory.isLocked(), result == 0);
    memory.unlock();
    EXPECT_FALSE (memory.isLocked());
}

TEST (PlatformUtilities, DirectoryOfPath)
{
    // The expected result is the directory length including its last separator, e.g. "/home/user/"
    // is 11, which needs 12 bytes with the terminator, so a room of 11 gives -1 and an empty
    // string.
    const struct
    {
        const char* source;
        std::size_t room;
        int result;
        const char* expected;
    } cases[] = {
        { "/home/user/impulse.wav", 64, 11, "/home/user/" },
        { "C:\\Samples\\hall.wav", 64, 11, "C:\\Samples\\" },
        { "mixed/dir\\file", 64, 10, "mixed/dir\\" },
        { "file.wav", 64, 0, "" },
        { "/", 64, 1, "/" },
        { "/home/user/impulse.wav", 12, 11, "/home/user/" }, // exactly enough room
        { "/home/user/impulse.wav", 11, -1, "" },            // one byte short
    };

    for (const auto& c : cases)
    {
        char destination[64];
        // Filling with 'x' lets the byte at index room show whether anything was written beyond
        // the allowed space.
        std::memset (destination, 'x', sizeof destination);
        EXPECT_EQ (directoryOfPath (destination, c.room, c.source), c.result) << c.source;
        EXPECT_STREQ (destination, c.expected) << c.source;
        if (c.room < sizeof destination)
        {
            EXPECT_EQ (destination[c.room], 'x') << "wrote past the destination for " << c.source;
        }
    }

    EXPECT_EQ (directoryOfPath (nullptr, 10, "/a/b"), -1);
}

TEST (PlatformUtilities, HeapTimerAndMemory)
{
    // heapAllocZeroed must hand back zeroed bytes, and heapFree must accept null.
    auto* block = static_cast<unsigned char*> (heapAllocZeroed (1000));
    ASSERT_NE (block, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (block[i], 0);
    heapFree (block);
    heapFree (nullptr);

    PerformanceTimer timer;
    // Two reads in a row must be non-negative, non-decreasing and well under 10 s.
    const double first = timer.getElapsedSeconds();
    const double second = timer.getElapsedSeconds();
    EXPECT_GE (first, 0.0);
    EXPECT_GE (second, first);
    EXPECT_LT (second, 10.0);

    EXPECT_GT (availablePhysicalMemory(), 0u);
}
