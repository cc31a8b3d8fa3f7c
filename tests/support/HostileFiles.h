#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// What anyone may leave at a path the product reads: the makers that every
// reader's table of hostile files shares, a fingerprint that shows whether a
// file was left as it was, and a guard for reads that might never return.
namespace testsupport::hostile
{
// A named way to put something at a path; false when it could not be made.
struct HostileFile
{
    const char* what;
    std::function<bool (const juce::File&)> make;
};

inline bool makeFifo (const juce::File& file)
{
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0;
}

inline bool linkTo (const juce::File& file, const char* target)
{
    return ::symlink (target, file.getFullPathName().toRawUTF8()) == 0;
}

// A sparse file of the given size that starts with the text: what a reader
// that reads it whole would spend its size in memory and time on.
inline bool makeHuge (const juce::File& file, const juce::String& start, juce::int64 size)
{
    return file.replaceWithText (start, false, false, nullptr)
        && ::truncate (file.getFullPathName().toRawUTF8(), (off_t) size) == 0;
}

// The things at a path that are no file to read: a FIFO that nobody writes
// (an open waits for a writer for ever), a link to a device that never ends,
// a folder, and a file of 300 MB that begins like a real one.
inline std::vector<HostileFile> thingsThatAreNoFile (const juce::String& realStart)
{
    return {
        { "a FIFO", makeFifo },
        { "a link to /dev/zero", [] (const juce::File& f) { return linkTo (f, "/dev/zero"); } },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "300 MB", [realStart] (const juce::File& f) { return makeHuge (f, realStart, 300 * 1024 * 1024); } },
    };
}

// What is at the path: its kind, its size or link target, and for a small
// regular file its bytes.
inline juce::String fingerprint (const juce::File& file)
{
    struct stat status {};
    const auto path = file.getFullPathName();

    if (::lstat (path.toRawUTF8(), &status) != 0)
        return "nothing";

    if (S_ISLNK (status.st_mode))
        return "link to " + file.getLinkedTarget().getFullPathName();
    if (S_ISFIFO (status.st_mode))
        return "FIFO";
    if (S_ISDIR (status.st_mode))
        return "folder";

    juce::String print ("file of " + juce::String ((juce::int64) status.st_size) + " bytes");
    if (status.st_size <= 1024 * 1024)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        juce::uint64 hash = 14695981039346656037ull; // FNV-1a
        for (size_t i = 0; i < bytes.getSize(); ++i)
            hash = (hash ^ (juce::uint8) bytes[i]) * 1099511628211ull;
        print << ", bytes " << juce::String::toHexString ((juce::int64) hash);
    }
    return print;
}

// Runs the call on this thread. A call that has not returned after the
// limit ends the program with a message, since it would otherwise stall the
// whole run: a guard against hangs, generous, not a measure of speed.
inline void returnsWithin (int seconds, const juce::String& what, const std::function<void()>& call)
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;

    std::thread guard ([&]
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (! returned.wait_for (lock, std::chrono::seconds (seconds), [&] { return done; }))
        {
            std::fprintf (stderr, "HANG: %s did not return within %d s\n", what.toRawUTF8(), seconds);
            std::fflush (stderr);
            std::_Exit (1);
        }
    });

    call();

    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    returned.notify_one();
    guard.join();
}

// The limit the tables use: far beyond any read of a real file.
constexpr int hangLimitSeconds = 20;
} // namespace testsupport::hostile
